#include "qm_picture.h"

namespace sorvane {

namespace {

constexpr int64_t kMsPerDay = 86400000;

void SplitTimeOfDay(int64_t ms, PictureValue& v)
{
    v.Hour = int(ms / 3600000);
    v.Minute = int(ms / 60000 % 60);
    v.Second = int(ms / 1000 % 60);
    v.Millisecond = int(ms % 1000);
}

QString Two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The length of the run of one letter (case-insensitive) from at.
int Run(const QString& p, int at, QChar letter)
{
    int n = 0;
    while (at + n < p.size() && p[at + n].toLower() == letter)
        ++n;
    return n;
}

bool StartsAt(const QString& p, int at, QLatin1StringView word)
{
    return p.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// The length of an am/pm element at at, 0 when there is none.
int MarkerAt(const QString& p, int at)
{
    for (QLatin1StringView word : {QLatin1StringView("am/pm"), QLatin1StringView("ampm"), QLatin1StringView("a/p")})
        if (StartsAt(p, at, word))
            return int(word.size());
    return 0;
}

bool MarkerFollows(const QString& p, int from)
{
    for (int at = from; at < p.size(); ++at)
        if (MarkerAt(p, at))
            return true;
    return false;
}

} // namespace

PictureValue PictureValue::Moment(const QDateTime& moment)
{
    PictureValue v;
    const QDate d = moment.date();
    const QTime t = moment.time();
    v.Year = d.year();
    v.Month = d.month();
    v.Day = d.day();
    v.DayOfWeek = d.dayOfWeek();
    v.Hour = t.hour();
    v.Minute = t.minute();
    v.Second = t.second();
    v.Millisecond = t.msec();
    return v;
}

PictureValue PictureValue::Elapsed(int64_t ms)
{
    PictureValue v;
    ms = std::max<int64_t>(ms, 0);
    const QDate date = QDate(1, 1, 1).addDays(ms / kMsPerDay);
    v.Year = date.year() - 1;
    v.Month = date.month() - 1;
    v.Day = date.day() - 1;
    SplitTimeOfDay(ms % kMsPerDay, v);
    return v;
}

PictureValue PictureValue::Left(int64_t ms)
{
    PictureValue v;
    ms = std::max<int64_t>(ms, 0);
    v.Day = int(ms / kMsPerDay);
    SplitTimeOfDay(ms % kMsPerDay, v);
    return v;
}

bool FormatPicture(const QString& p, const PictureValue& v, QString& out, const QLocale& locale)
{
    out.clear();
    const auto date = [&] { return QDate(std::max(v.Year, 1), std::max(v.Month, 1), std::max(v.Day, 1)); };
    const auto time = [&] { return QTime(v.Hour % 24, v.Minute, v.Second, v.Millisecond); };
    bool afterHour = false;  // an "m" right after an hour element is a minute
    for (int at = 0; at < p.size();) {
        const QChar c = p[at];
        const QChar lower = c.toLower();
        if (c == u'"' || c == u'\'') {
            const int end = int(p.indexOf(c, at + 1));
            if (end < 0)
                return false;
            out += p.mid(at + 1, end - at - 1);
            at = end + 1;
            continue;
        }
        if (const int marker = MarkerAt(p, at)) {
            const bool pm = v.Hour % 24 >= 12;
            const QString word = p.mid(at, marker);
            if (marker == 3)  // a/p: the letter in the case written
                out += pm ? word[2] : word[0];
            else if (marker == 5)
                out += pm ? word.mid(3, 2) : word.mid(0, 2);
            else
                out += pm ? locale.pmText() : locale.amText();
            at += marker;
            continue;
        }
        int n = 1;
        bool hour = false;
        switch (lower.unicode()) {
        case u'd':
            n = std::min(Run(p, at, u'd'), 6);
            if (n <= 2)
                out += n == 1 ? QString::number(v.Day) : Two(v.Day);
            else if (n <= 4)
                out += v.DayOfWeek ? locale.dayName(v.DayOfWeek, n == 3 ? QLocale::ShortFormat : QLocale::LongFormat) : QString();
            else
                out += locale.toString(date(), n == 5 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'm':
            n = std::min(Run(p, at, u'm'), 4);
            if (n <= 2 && afterHour)
                out += n == 1 ? QString::number(v.Minute) : Two(v.Minute);
            else if (n <= 2)
                out += n == 1 ? QString::number(v.Month) : Two(v.Month);
            else
                out += v.Month >= 1 ? locale.monthName(v.Month, n == 3 ? QLocale::ShortFormat : QLocale::LongFormat) : QString();
            break;
        case u'y':
            n = std::min(Run(p, at, u'y'), 4);
            out += n <= 2 ? Two(v.Year % 100) : QStringLiteral("%1").arg(v.Year, 4, 10, QLatin1Char('0'));
            break;
        case u'h': {
            n = std::min(Run(p, at, u'h'), 2);
            int h = v.Hour;
            if (MarkerFollows(p, at + n))
                h = h % 12 == 0 ? 12 : h % 12;
            out += n == 1 ? QString::number(h) : Two(h);
            hour = true;
            break;
        }
        case u'n':
            n = std::min(Run(p, at, u'n'), 2);
            out += n == 1 ? QString::number(v.Minute) : Two(v.Minute);
            break;
        case u's':
            n = std::min(Run(p, at, u's'), 2);
            out += n == 1 ? QString::number(v.Second) : Two(v.Second);
            break;
        case u'z':
            n = Run(p, at, u'z') >= 3 ? 3 : 1;
            out += n == 1 ? QString::number(v.Millisecond) : QStringLiteral("%1").arg(v.Millisecond, 3, 10, QLatin1Char('0'));
            break;
        case u't':
            n = std::min(Run(p, at, u't'), 2);
            out += locale.toString(time(), n == 1 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'c':
            out += locale.toString(date(), QLocale::ShortFormat) + u' ' + locale.toString(time(), QLocale::LongFormat);
            break;
        default:
            out += c;
            // Separators and blanks keep an hour element's hold on "m".
            at += 1;
            if (c != u':' && c != u' ')
                afterHour = false;
            continue;
        }
        afterHour = hour;
        at += n;
    }
    return true;
}

} // namespace sorvane
