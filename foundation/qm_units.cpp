/*
 * Turns numbers into texts with a unit, picking the largest unit whose scale the value reaches and
 * falling back to grouped whole digits below the smallest. The words come from one shared set,
 * which each formatter copies under the lock.
 */
#include "qm_units.h"

#include "qm_format.h"

#include <cmath>
#include <mutex>

namespace sorvane {

namespace {
std::mutex g_unitLock;
UnitWords g_units = DefaultUnitWords();

UnitWords Units()
{
    // Returning a copy releases the lock before any formatting, so FormatSize can call
    // FormatBytes, which locks again.
    std::lock_guard lock(g_unitLock);
    return g_units;
}

// Digits of the rounded value with "." between groups of three.
QString GroupedDigits(double n)
{
    const double rounded = std::nearbyint(n);
    const bool negative = rounded < 0;
    QString digits = FixedText(std::fabs(rounded), 0);
    // Works from the right: "1234567" gets a dot at 4, then at 1, giving "1.234.567". The sign is
    // added afterwards so it is not counted as a digit.
    for (qsizetype pos = digits.size() - 3; pos > 0; pos -= 3)
        digits.insert(pos, u'.');
    return negative ? u'-' + digits : digits;
}
} // namespace

UnitWords DefaultUnitWords()
{
    return {QStringLiteral(" bytes"), QStringLiteral("P"),    QStringLiteral("T"),    QStringLiteral("G"),
            QStringLiteral("M"),      QStringLiteral("K"),    QStringLiteral(" bps"), QStringLiteral("Pbps"),
            QStringLiteral("Tbps"),   QStringLiteral("Gbps"), QStringLiteral("Mbps"), QStringLiteral("Kbps")};
}

void SetUnitWords(const UnitWords& words)
{
    std::lock_guard lock(g_unitLock);
    g_units = words;
}

QString FormatBytes(double n) { return GroupedDigits(n) + Units()[0]; }

QString FormatBitRate(double n) { return GroupedDigits(n) + Units()[6]; }

QString FormatSize(double n)
{
    const UnitWords units = Units();
    for (int power = 5; power >= 1; --power) {
        const double scale = std::ldexp(1.0, 10 * power);
        // Power 5 picks word 1 and power 1 word 5: 1536 / 1024 gives "1.50 K".
        if (n >= scale)
            return Format(u"%.2f %s", n / scale, units[size_t(6 - power)].left(2));
    }
    return FormatBytes(n);
}

QString FormatRate(double n)
{
    const UnitWords units = Units();
    for (int power = 5; power >= 1; --power) {
        const double scale = std::pow(10.0, 3 * power);
        // Rates step by 1000 and use words 7 to 11: 1500 gives "1.50 Kbps".
        if (n >= scale)
            return Format(u"%.2f %s", n / scale, units[size_t(12 - power)].left(5));
    }
    return FormatBitRate(n);
}

QString FormatMhz(double f) { return Format(u"%.1f Mhz", f); }

} // namespace sorvane
