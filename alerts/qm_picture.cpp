/*
 * Turns a moment or a length of time into text by a picture such as "hh:nn:ss". The factory
 * methods fill a PictureValue with plain fields, and FormatPicture walks the picture once from
 * left to right, appending one element at a time. A duration may hold zero for year, month or day,
 * so the formatter guards the places where a real date is needed.
 */
#include "qm_picture.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>

namespace sorvane {

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Expects 0 to 86399999, less than one day: 3723004 gives 1 hour, 2 minutes, 3 seconds and 4
// milliseconds.
void SplitTimeOfDay(int64_t ms, PictureValue& v)
{
    v.Hour = int(ms / 3600000);
    v.Minute = int(ms / 60000 % 60);
    v.Second = int(ms / 1000 % 60);
    v.Millisecond = int(ms % 1000);
}

// The decimal digits of n, zero-filled to width characters (the sign
// counted), appended without making a string of their own.
void AppendNumber(QString& out, int64_t n, int width = 1)
{
    // The largest uint64_t has 20 digits, so the buffer always suffices. Digits are gathered
    // lowest first and read back in reverse.
    char16_t digits[20];
    int count = 0;
    // Negating as unsigned also works for the smallest int64_t, whose positive value does not fit
    // the type.
    uint64_t rest = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    do {
        digits[count++] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    if (n < 0)
        out += u'-';
    // The sign takes one place of the width: -5 at width 3 becomes "-05".
    for (int pad = width - count - (n < 0 ? 1 : 0); pad > 0; --pad)
        out += u'0';
    while (count > 0)
        out += QChar(digits[--count]);
}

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
    return QStringView(p).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// The length of an am/pm element at at, 0 when there is none.
int MarkerAt(const QString& p, int at)
{
    // The three lengths differ (5, 4 and 3), and FormatPicture tells the kinds apart by length
    // alone.
    for (QLatin1StringView word : {QLatin1StringView("am/pm"), QLatin1StringView("ampm"), QLatin1StringView("a/p")})
        if (StartsAt(p, at, word))
            return int(word.size());
    return 0;
}

// Looks through to the end of the picture, so one marker turns all hour elements before it to the
// 12-hour clock.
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

PictureValue PictureValue::Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The zone is read again (tzset: a stat of /etc/localtime and a copy of
    // the zone's name) when TZ changes and otherwise once a minute, so a new
    // system zone shows within a minute and a tick reads no file.
    thread_local std::string zone;
    thread_local bool zoneSet = false;
    thread_local time_t zoneReadUntil = 0;
    const char* tz = std::getenv("TZ");
    // zoneSet tells an unset TZ from an empty one, since zone is empty for both.
    if ((tz != nullptr) != zoneSet || (tz && zone != tz) || now.tv_sec >= zoneReadUntil) {
        tzset();
        zoneSet = tz != nullptr;
        zone = tz ? tz : "";
        // The start of the next minute: at second 125 this is 125 - 5 + 60 = 180.
        zoneReadUntil = now.tv_sec - now.tv_sec % 60 + 60;
    }
    tm local{};
    localtime_r(&now.tv_sec, &local);
    PictureValue v;
    v.Year = local.tm_year + 1900;
    v.Month = local.tm_mon + 1;
    v.Day = local.tm_mday;
    // tm counts from Sunday as 0, while Qt's day names go from Monday as 1 to Sunday as 7.
    v.DayOfWeek = local.tm_wday == 0 ? 7 : local.tm_wday;
    v.Hour = local.tm_hour;
    v.Minute = local.tm_min;
    v.Second = std::min(local.tm_sec, 59);  // a leap second reads as :59, as QTime has it
    v.Millisecond = int(now.tv_nsec / 1000000);
    return v;
}

PictureValue PictureValue::Elapsed(int64_t ms)
{
    PictureValue v;
    ms = std::max<int64_t>(ms, 0);
    // The days are laid on the calendar from 1 January of year 1, and the ones are taken off
    // again. 36 days reach 6 February, which gives 0 years, 1 month and 5 days; months thus have
    // their calendar lengths. A negative time counts as 0.
    const QDate date = QDate(1, 1, 1).addDays(ms / kMsPerDay);
    v.Year = date.year() - 1;
    v.Month = date.month() - 1;
    v.Day = date.day() - 1;
    SplitTimeOfDay(ms % kMsPerDay, v);
    return v;
}

// Unlike Elapsed, keeps all whole days in Day and never carries into months: 40 days stay 40.
PictureValue PictureValue::Left(int64_t ms)
{
    PictureValue v;
    ms = std::max<int64_t>(ms, 0);
    v.Day = int(ms / kMsPerDay);
    SplitTimeOfDay(ms % kMsPerDay, v);
    return v;
}

// Answers false only for a quote that is not closed, and out then holds the text made up to that
// point.
bool FormatPicture(const QString& p, const PictureValue& v, QString& out, const QLocale& locale)
{
    // Kept buffers are reused: an unshared text is refilled in place.
    out.resize(0);
    out.reserve(p.size() + 16);
    // Zero fields are raised to 1, because QDate has no year, month or day 0.
    const auto date = [&] { return QDate(std::max(v.Year, 1), std::max(v.Month, 1), std::max(v.Day, 1)); };
    const auto time = [&] { return QTime(v.Hour % 24, v.Minute, v.Second, v.Millisecond); };
    bool afterHour = false;  // an "m" right after an hour element is a minute
    for (int at = 0; at < p.size();) {
        const QChar c = p[at];
        const QChar lower = c.toLower();
        // Text in quotes is copied unread and ends at the same kind of quote, so the other kind
        // can stand inside. It leaves afterHour alone: "h'h'mm" at 9:05 gives "9h05".
        if (c == u'"' || c == u'\'') {
            const int end = int(p.indexOf(c, at + 1));
            if (end < 0)
                return false;
            out += QStringView(p).mid(at + 1, end - at - 1);
            at = end + 1;
            continue;
        }
        // Tested before the letters, or the "m" in "am/pm" would be taken for a month or minute.
        if (const int marker = MarkerAt(p, at)) {
            const bool pm = v.Hour % 24 >= 12;
            const QStringView word = QStringView(p).mid(at, marker);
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
            // Runs are cut at the longest known element, and what is left starts a new one: seven
            // "d" give the long date and then the day number.
            n = std::min(Run(p, at, u'd'), 6);
            if (n <= 2)
                AppendNumber(out, v.Day, n);
            else if (n <= 4)
                out += v.DayOfWeek ? locale.dayName(v.DayOfWeek, n == 3 ? QLocale::ShortFormat : QLocale::LongFormat) : QString();
            else
                out += locale.toString(date(), n == 5 ? QLocale::ShortFormat : QLocale::LongFormat);
            break;
        case u'm':
            n = std::min(Run(p, at, u'm'), 4);
            // At 14:05 in March "hh:mm" gives "14:05", while "dd/mm" ends in "03".
            if (n <= 2 && afterHour)
                AppendNumber(out, v.Minute, n);
            else if (n <= 2)
                AppendNumber(out, v.Month, n);
            else
                out += v.Month >= 1 ? locale.monthName(v.Month, n == 3 ? QLocale::ShortFormat : QLocale::LongFormat) : QString();
            break;
        case u'y':
            n = std::min(Run(p, at, u'y'), 4);
            // One or two letters give two digits, three or more give four: 2024 becomes "24" or
            // "2024".
            if (n <= 2)
                AppendNumber(out, v.Year % 100, 2);
            else
                AppendNumber(out, v.Year, 4);
            break;
        case u'h': {
            n = std::min(Run(p, at, u'h'), 2);
            int h = v.Hour;
            // Hours 0 and 12 both read 12, and 13 reads 1.
            if (MarkerFollows(p, at + n))
                h = h % 12 == 0 ? 12 : h % 12;
            AppendNumber(out, h, n);
            hour = true;
            break;
        }
        case u'n':
            n = std::min(Run(p, at, u'n'), 2);
            AppendNumber(out, v.Minute, n);
            break;
        case u's':
            n = std::min(Run(p, at, u's'), 2);
            AppendNumber(out, v.Second, n);
            break;
        case u'z':
            // 7 milliseconds read "007" for "zzz" and "7" for "z". In "zz" each letter is an
            // element of its own.
            n = Run(p, at, u'z') >= 3 ? 3 : 1;
            AppendNumber(out, v.Millisecond, n);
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
            // A slash or other character ends the hold, so "hh/mm" shows the month.
            if (c != u':' && c != u' ')
                afterHour = false;
            continue;
        }
        // True only straight after an hour element; any other element handled by the switch clears
        // it.
        afterHour = hour;
        at += n;
    }
    return true;
}

} // namespace sorvane
