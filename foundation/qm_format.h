// The one printf-like formatter of the system.
//
// Format strings partly come from language files, so the formatter takes a
// typed argument list and never reads a missing argument: a directive without
// a fitting argument stays in the text as written and a trace line reports it.
// Directives: %d %i %u %x %X %p %s %c %e %f %g %% with the flags "-", "0",
// "+", " ", a width and a precision (%.2f). Hexadecimal prints upper case (as
// does %x); %f without precision prints two decimals; floating-point text
// always uses "." whatever the locale.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sorvane {

class FormatArg {
public:
    enum Kind { Integer, Unsigned, Float, String, Pointer, Character };

    FormatArg(int v) : kind(Integer), i(v), bits(32) {}
    FormatArg(long v) : kind(Integer), i(v), bits(sizeof(long) * 8) {}
    FormatArg(long long v) : kind(Integer), i(v), bits(64) {}
    FormatArg(unsigned v) : kind(Unsigned), u(v), bits(32) {}
    FormatArg(unsigned long v) : kind(Unsigned), u(v), bits(sizeof(long) * 8) {}
    FormatArg(unsigned long long v) : kind(Unsigned), u(v), bits(64) {}
    FormatArg(bool v) : kind(Integer), i(v ? 1 : 0), bits(32) {}
    FormatArg(double v) : kind(Float), f(v) {}
    FormatArg(float v) : kind(Float), f(v) {}
    FormatArg(char v) : kind(Character), s(QChar::fromLatin1(v)) {}
    FormatArg(QChar v) : kind(Character), s(v) {}
    FormatArg(const char* v) : kind(String), s(QString::fromUtf8(v)) {}
    FormatArg(const std::string& v) : kind(String), s(QString::fromStdString(v)) {}
    FormatArg(std::string_view v) : kind(String), s(QString::fromUtf8(v.data(), qsizetype(v.size()))) {}
    FormatArg(const QString& v) : kind(String), s(v) {}
    FormatArg(QStringView v) : kind(String), s(v.toString()) {}
    FormatArg(const void* v) : kind(Pointer), p(v) {}

    Kind kind;
    int64_t i = 0;
    uint64_t u = 0;
    double f = 0;
    QString s;
    const void* p = nullptr;
    int bits = 64;
};

QString FormatList(QStringView format, std::span<const FormatArg> args);

template <class... A>
QString Format(QStringView format, const A&... args)
{
    if constexpr (sizeof...(A) == 0) {
        return FormatList(format, {});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return FormatList(format, list);
    }
}

// A double as fixed-point text with the given decimals, "." as separator.
QString FixedText(double value, int decimals);

} // namespace sorvane
