/*
 * Expands printf-like format strings from a typed argument list. FormatList scans the text,
 * collects flags, width and precision in a Directive, lets ArgumentText convert the next argument
 * and has Pad add sign, zeros and blanks. A null string from ArgumentText is the signal for "does
 * not fit", so a valid conversion must not return one, even for empty text. Number conversion does
 * not depend on the locale.
 */
#include "qm_format.h"

#include "qm_trace.h"

#include <charconv>
#include <cmath>

namespace sorvane {

namespace {

struct Directive {
    bool left = false, zero = false, plus = false, space = false;
    // -1 means not given, which differs from 0: "%.0f" prints no decimals, while "%f" falls back
    // to the default precision.
    int width = -1;
    int precision = -1;
    QChar conversion;
};

QString FloatText(double value, QChar conversion, int precision)
{
    // These are handled first so that their spelling is the same for all conversions, upper case
    // even for "%f".
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // The largest double has 309 digits before the point, so usual precisions fit. Asking for 100
    // decimals of 1e308 needs 410 characters, which makes to_chars report an error and gives "?".
    char buffer[400];
    std::to_chars_result r;
    const char c = char(conversion.toLower().unicode());
    if (c == 'f')
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision < 0 ? 2 : precision);
    else if (c == 'e')
        r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, precision < 0 ? 6 : precision);
    else
        r = precision < 0 ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general)
                          : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    if (r.ec != std::errc())
        return QStringLiteral("?");
    QString text = QString::fromLatin1(buffer, r.ptr - buffer);
    return conversion.isUpper() ? text.toUpper() : text;
}

QString HexText(uint64_t value, int bits)
{
    // A negative int was sign-extended to 64 bits; the mask cuts it back to its own width, so -1
    // with 32 bits prints FFFFFFFF and not sixteen Fs. 64 bits must skip the mask, since shifting
    // by the full width is undefined.
    if (bits < 64)
        value &= (uint64_t(1) << bits) - 1;
    return QString::number(value, 16).toUpper();
}

// The argument's text for a directive, or a null string when they do not fit.
QString ArgumentText(const Directive& d, const FormatArg& a)
{
    switch (d.conversion.unicode()) {
    case 'd':
    case 'i':
        if (a.kind == FormatArg::Integer)
            return QString::number(a.i);
        if (a.kind == FormatArg::Unsigned)
            return QString::number(a.u);
        return {};
    case 'u':
        if (a.kind == FormatArg::Unsigned)
            return QString::number(a.u);
        // As in HexText, a signed value is reduced to its original width first: an int of -1
        // prints 4294967295.
        if (a.kind == FormatArg::Integer)
            return QString::number(a.bits < 64 ? uint64_t(a.i) & ((uint64_t(1) << a.bits) - 1) : uint64_t(a.i));
        return {};
    case 'x':
    case 'X':
        if (a.kind == FormatArg::Integer)
            return HexText(uint64_t(a.i), a.bits);
        if (a.kind == FormatArg::Unsigned)
            return HexText(a.u, a.bits);
        return {};
    case 'p':
        // Pointers are zero-filled to two digits per byte, 16 digits where a pointer has 8 bytes.
        if (a.kind == FormatArg::Pointer)
            return QStringLiteral("%1").arg(quintptr(a.p), int(sizeof(void*) * 2), 16, QLatin1Char('0')).toUpper();
        return {};
    case 's':
        if (a.kind == FormatArg::String || a.kind == FormatArg::Character) {
            // A null string is an empty text, not a missing argument.
            const QString text = a.s.isNull() ? QStringLiteral("") : a.s;
            // For strings the precision is a maximum length: "%.2s" with "abc" gives "ab".
            return d.precision >= 0 ? text.left(d.precision) : text;
        }
        return {};
    case 'c':
        if (a.kind == FormatArg::Character)
            return a.s;
        // An integer is taken as one UTF-16 code unit; higher bits are dropped by the cast.
        if (a.kind == FormatArg::Integer || a.kind == FormatArg::Unsigned)
            return QString(QChar(char16_t(a.kind == FormatArg::Integer ? a.i : int64_t(a.u))));
        return {};
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
        if (a.kind == FormatArg::Float)
            return FloatText(a.f, d.conversion, d.precision);
        return {};
    default:
        return {};
    }
}

// The order matters: the sign comes first, then the digits demanded by the precision, then the
// width, which counts both.
QString Pad(QString text, const Directive& d)
{
    const bool numeric = QStringLiteral("diufFeEgGxX").contains(d.conversion);
    if (numeric && !text.startsWith(u'-') && (d.conversion == u'd' || d.conversion == u'i' || d.conversion.toLower() == u'f'
                                              || d.conversion.toLower() == u'e' || d.conversion.toLower() == u'g')) {
        if (d.plus)
            text.prepend(u'+');
        else if (d.space)
            text.prepend(u' ');
    }
    // For integers the precision is a minimum number of digits, not counting the sign: "%.3d" with
    // -7 gives "-007".
    if (numeric && d.precision >= 0 && QStringLiteral("diuxX").contains(d.conversion)) {
        const bool sign = text.startsWith(u'-') || text.startsWith(u'+') || text.startsWith(u' ');
        const qsizetype digits = text.size() - (sign ? 1 : 0);
        if (digits < d.precision)
            text.insert(sign ? 1 : 0, QString(d.precision - digits, u'0'));
    }
    if (d.width > text.size()) {
        const qsizetype fill = d.width - text.size();
        // Left alignment wins over the zero flag, as zeros after a number would change its value.
        if (d.left)
            text.append(QString(fill, u' '));
        else if (d.zero && numeric) {
            // Zeros go between sign and digits: "%06d" with -42 has a fill of 3 and gives
            // "-00042".
            const bool sign = text.startsWith(u'-') || text.startsWith(u'+') || text.startsWith(u' ');
            text.insert(sign ? 1 : 0, QString(fill, u'0'));
        } else
            text.prepend(QString(fill, u' '));
    }
    return text;
}

} // namespace

QString FormatList(QStringView format, std::span<const FormatArg> args)
{
    QString out;
    out.reserve(format.size() + 16);
    size_t next = 0;
    QString mismatch;
    const qsizetype n = format.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar c = format[k];
        if (c != u'%') {
            out.append(c);
            continue;
        }
        const qsizetype start = k;
        if (k + 1 < n && format[k + 1] == u'%') {
            out.append(u'%');
            ++k;
            continue;
        }
        // A '0' directly after '%' or another flag is read as a flag, so in "%05d" the width is 5
        // and zero is set.
        Directive d;
        qsizetype j = k + 1;
        for (; j < n; ++j) {
            const QChar f = format[j];
            if (f == u'-') d.left = true;
            else if (f == u'0') d.zero = true;
            else if (f == u'+') d.plus = true;
            else if (f == u' ') d.space = true;
            else break;
        }
        for (; j < n && format[j].isDigit(); ++j)
            d.width = (d.width < 0 ? 0 : d.width) * 10 + format[j].digitValue();
        if (j < n && format[j] == u'.') {
            d.precision = 0;
            for (++j; j < n && format[j].isDigit(); ++j)
                d.precision = d.precision * 10 + format[j].digitValue();
        }
        // Length modifiers of C format strings are accepted and ignored.
        while (j < n && (format[j] == u'l' || format[j] == u'h' || format[j] == u'z'))
            ++j;
        // The text ended inside a directive, as in "50%". The rest is copied as it stands and the
        // scan ends.
        if (j >= n) {
            out.append(format.mid(start));
            mismatch = format.mid(start).toString();
            break;
        }
        d.conversion = format[j];
        // Continuing from the conversion character makes the loop resume right behind the
        // directive.
        k = j;
        QString text;
        if (next < args.size())
            text = ArgumentText(d, args[next]);
        if (text.isNull()) {
            // Unknown directive, a missing argument or one of the wrong type:
            // the directive stays as text.
            out.append(format.mid(start, j - start + 1));
            if (mismatch.isEmpty())
                mismatch = format.mid(start, j - start + 1).toString();
            // A refused directive still uses up its argument, so later ones keep theirs: "%q %d"
            // with 1 and 2 gives "%q 2".
            if (next < args.size())
                ++next;
            continue;
        }
        ++next;
        out.append(Pad(text, d));
    }
    // However many directives failed, one trace line is written per call.
    if (!mismatch.isEmpty())
        Trace(2, u"Format: no argument for \"%s\" in \"%s\"", mismatch, format.toString());
    return out;
}

QString FixedText(double value, int decimals)
{
    return FloatText(value, u'f', decimals);
}

} // namespace sorvane
