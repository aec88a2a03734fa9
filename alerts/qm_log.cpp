/*
 * Appends text lines to a locked file whose name is expanded from a date-time pattern, and moves
 * to a new file when the current one is too old or too large. Log writes under lock_, asks
 * LimitReached, and for a rollover runs CloseFile and then OpenFile, which refuses while a
 * descriptor is open. logging_ and fd_ are separate states: a log that is switched on but could
 * not open its file keeps logging_ set with fd_ at -1, and Log answers _ERROR. The multiplexer
 * lists logs by pointer and loses an entry through the log's notification list.
 */
#include "qm_log.h"

#include "qm_error.h"
#include "qm_lair_table.h"
#include "qm_trace.h"

#include <QFileInfo>
#include <QTimer>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

bool IsHourCode(QChar c) { return c == u'H' || c == u'k' || c == u'I' || c == u'l'; }

// The first character of a locale format that is no field letter: its
// date or time separator.
QString Separator(const QString& format, const QString& fallback)
{
    // The quote is skipped because it encloses literal text in Qt formats: "dd.MM.yy" gives "."
    // and "h:mm AP" gives ":".
    for (QChar c : format)
        if (!c.isLetter() && c != u'\'')
            return QString(c);
    return fallback;
}

QString Two(int n) { return QString::number(n).rightJustified(2, u'0'); }

// The first name from the pattern's name that is not taken: name, then
// "<stem>-1<ext>", "<stem>-2<ext>"…
QString FreeName(const QString& name)
{
    if (!QFileInfo::exists(name))
        return name;
    const qsizetype slash = name.lastIndexOf(u'/');
    qsizetype dot = name.lastIndexOf(u'.');
    // A dot in a directory name or at the start of the file name begins no extension. For
    // "logs/.log" the slash is at 4 and the dot at 5, so the number goes to the end:
    // "logs/.log-1".
    if (dot <= slash + 1)
        dot = name.size();
    for (int n = 1;; ++n) {
        const QString candidate = name.left(dot) + u'-' + QString::number(n) + name.mid(dot);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

} // namespace

QString ExpandLogFileName(const QString& pattern, const QDateTime& time, const QLocale& locale)
{
    const QDate d = time.date();
    const QTime t = time.time();
    const QString dateSep = Separator(locale.dateFormat(QLocale::ShortFormat), QStringLiteral("/"));
    const QString timeSep = Separator(locale.timeFormat(QLocale::ShortFormat), QStringLiteral(":"));
    QString out;
    bool afterHour = false;  // an hour code came last, with only plain text since
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u'%') {
            out += pattern[i];
            continue;
        }
        if (++i >= pattern.size())
            break;  // a lone "%" at the end stands for nothing
        const QChar code = pattern[i];
        switch (code.unicode()) {
        case u'%': out += u'%'; break;
        case u'a': out += locale.dayName(d.dayOfWeek(), QLocale::ShortFormat); break;
        case u'A': out += locale.dayName(d.dayOfWeek(), QLocale::LongFormat); break;
        case u'b':
        case u'h': out += locale.monthName(d.month(), QLocale::ShortFormat); break;
        case u'B': out += locale.monthName(d.month(), QLocale::LongFormat); break;
        case u'c': out += locale.toString(d, QLocale::ShortFormat); break;
        case u'C': out += locale.toString(d, QLocale::LongFormat); break;
        case u'd': out += Two(d.day()); break;
        case u'e': out += u' ' + QString::number(d.day()); break;
        case u'D': out += Two(d.month()) + dateSep + Two(d.day()) + dateSep + Two(d.year() % 100); break;
        case u'x': out += QString::number(d.month()) + dateSep + Two(d.day()) + dateSep + Two(d.year() % 100); break;
        case u'g':
        case u'y': out += Two(d.year() % 100); break;
        case u'G':
        case u'Y': out += QString::number(d.year()).rightJustified(4, u'0'); break;
        case u'H': out += Two(t.hour()); break;
        case u'k': out += u' ' + QString::number(t.hour()); break;
        case u'I': out += u'a' + Two(t.hour()); break;
        case u'l': out += QStringLiteral(" a") + QString::number(t.hour()); break;
        case u'M': out += Two(t.minute()); break;
        // At 14:05 on 3 March "%H-%m" gives "14-05", but "%d-%m" gives "03-03".
        case u'm': out += afterHour ? Two(t.minute()) : Two(d.month()); break;
        case u'R': out += Two(t.hour()) + timeSep + Two(t.minute()); break;
        case u'S': out += Two(t.second()); break;
        case u'T':
        case u'X': out += Two(t.hour()) + timeSep + Two(t.minute()) + timeSep + Two(t.second()); break;
        case u'n': out += QChar(13); break;
        case u'p':
        case u'r': out += u'p'; break;
        case u't': out += QChar(8); break;
        default: break;  // an unknown code stands for nothing
        }
        // Plain text never gets here and so leaves the mark alone, while each further code sets it
        // anew: in "%H%S%m" the last code is the month.
        afterHour = IsHourCode(code);
    }
    return out;
}

_log::_log(QObject* owner) : LogSink(owner), Id(NewLinkId()) {}

// Callbacks run inside notify_.reset(), when notify_ is already null, so they must use the list
// they are handed and not call Notifications().
_log::~_log()
{
    // Those linked to the log let go of it first, while it is whole.
    notify_.reset();
    CloseFile();
}

// After a failed open logging_ is still true, so a second SetLogging(true) returns early. A new
// attempt takes switching off and on again, or a new pattern.
void _log::SetLogging(bool on)
{
    if (on == logging_)
        return;
    if (on)
        Discard(OpenFile(false), "a log without file answers every line with _ERROR");
    else
        CloseFile();
    // Set last, because CloseFile and a failed OpenFile both clear it.
    logging_ = on;
}

void _log::SetLogFileName(const QString& pattern)
{
    if (pattern == pattern_)
        return;
    pattern_ = pattern;
    // The old file is closed first, since OpenFile refuses to open a second one. CloseFile clears
    // logging_, so it is set again below.
    if (logging_) {
        CloseFile();
        Discard(OpenFile(false), "a log without file answers every line with _ERROR");
        logging_ = true;
    }
}

void _log::SetLogSizeLimit(int64_t bytes) { sizeLimit_ = bytes < 0 || bytes > LOG_SIZE_LIMIT_MAX ? LOG_SIZE_LIMIT_MAX : bytes; }

// Takes the descriptor into fd_ only after opening, locking and emptying have succeeded; if one of
// them fails, logging_ is cleared and the callers set it again. A rollover takes a free name,
// while otherwise an existing file of that name is reused: emptied with LOG_OVERWRITE, appended to
// without it.
_result _log::OpenFile(bool rollover)
{
    TraceScope trace(10, u"_log.OpenFile:");
    if (fd_ >= 0) {
        TraceAssert(false, u"_log.OpenFile: already open");
        return _ERROR;
    }
    const QString expanded = ExpandLogFileName(pattern_, Clock());
    file_ = rollover ? FreeName(expanded) : expanded;
    Trace(10, u"_log.OpenFile: opening: \"%s\"", file_);
    // O_CLOEXEC keeps the descriptor, and the flock that lives with it, from passing to a program
    // started by exec.
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
    if (Art.Has(LOG_THROUGH))
        flags |= O_DSYNC;
    // Opened without O_TRUNC: the file is emptied only once its lock is ours.
    const int fd = ::open(file_.toLocal8Bit().constData(), flags, 0644);
    int error = errno;
    bool ok = fd >= 0;
    // LOCK_NB turns a lock held elsewhere into an immediate error instead of a wait.
    if (ok && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? EBUSY : errno;
        ok = false;
    }
    if (ok && Art.Has(LOG_OVERWRITE) && ::ftruncate(fd, 0) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        if (fd >= 0)
            ::close(fd);
        TraceAssert(false, u"_log.OpenFile: cannot create log file: \"%s\": \"%s\"", file_, LastErrorText(error));
        logging_ = false;
        return _ERROR;
    }
    // posix_fadvise returns its error number and does not set errno. A length of 0 reaches to the
    // end of the file, and LOG_RANDOM wins when both options are set.
    if (Art.Has(LOG_RANDOM) || Art.Has(LOG_SEQUENTIAL))
        Discard(::posix_fadvise(fd, 0, 0, Art.Has(LOG_RANDOM) ? POSIX_FADV_RANDOM : POSIX_FADV_SEQUENTIAL) == 0 ? _OK : _ERROR,
                "an access hint only");
    fd_ = fd;
    dirty_ = false;
    // The timer takes Flush, in milliseconds, as it stands now, so a later change counts from the
    // next open. With 0 or less there is no timer.
    if (Flush > 0) {
        Trace(10, u"_log.KERNEL_SetOwnTimer: starting timer");
        flushTimer_ = std::make_unique<QTimer>();
        flushTimer_->setInterval(Flush);
        connect(flushTimer_.get(), &QTimer::timeout, this, [this] { Discard(FlushFile(), "a failed flush is traced"); });
        flushTimer_->start();
    }
    Entries = 0;
    openedAt_ = Clock();
    return trace.Result(_OK);
}

// Can be called without an open file. Closing also gives up the flock, and fd_ is dropped even
// when close fails, because Linux has released the descriptor by then.
void _log::CloseFile()
{
    TraceScope trace(10, u"_log.CloseFile:");
    std::lock_guard guard(lock_);
    if (fd_ >= 0 && ::close(fd_) != 0)
        TraceAssert(false, u"_log.OpenFile: cannot close log file: \"%s\": \"%s\"", file_, LastErrorText());
    fd_ = -1;
    logging_ = false;
    if (flushTimer_) {
        Trace(10, u"_log.KERNEL_SetOwnTimer: stopping timer");
        flushTimer_.reset();
    }
}

// A failed fdatasync leaves dirty_ set, so the next tick tries again.
_result _log::FlushFile()
{
    std::lock_guard guard(lock_);
    if (fd_ < 0 || !dirty_)
        return _OK;
    if (::fdatasync(fd_) != 0) {
        TraceAssert(false, u"_log.FlushFile: cannot flush file: \"%s\": %s", file_, LastErrorText());
        return _ERROR;
    }
    dirty_ = false;
    Trace(40, u"_log.FlushFile: flushed: \"%s\"", file_);
    return _OK;
}

// Runs from Log with lock_ held and the file open. Age counts in whole seconds: with a TimeLimit
// of 30000 the limit is reached when 30 seconds give 30 * 1000 >= 30000. A limit of 0 is reached
// at once, and a clock set back behind openedAt_ gives a negative age that reaches none.
bool _log::LimitReached()
{
    const int64_t elapsed = int64_t(openedAt_.secsTo(Clock())) * 1000;
    if (elapsed >= int64_t(TimeLimit)) {
        Trace(10, u"_log.Log: time limit %u overlapped", TimeLimit);
        return true;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        TraceAssert(false, u"_log.Log: could not get file size: %s", LastErrorText());
        // Without a known size the current file simply goes on.
        return false;
    }
    if (int64_t(st.st_size) >= sizeLimit_) {
        Trace(10, u"_log.Log: size limit %d overlapped with %d", int64_t(sizeLimit_), int64_t(st.st_size));
        return true;
    }
    return false;
}

// Limits are checked after the write, so the line that crosses one stays in the old file and the
// next line opens the new one's contents. An empty text writes nothing but still counts as an
// entry.
_result _log::Log(const QString& text)
{
    bool full = false;
    {
        std::lock_guard guard(lock_);
        if (!logging_ || fd_ < 0)
            return _ERROR;
        const QByteArray bytes = text.toLocal8Bit();
        qsizetype done = 0;
        // write may take only part of the bytes, so the loop goes on from done. When a later part
        // fails, what was already written stays in the file.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A write of 0 bytes sets no errno, so it is reported as a full disk.
                Trace(0, u"_log.Log: could not write: \"%s\"", LastErrorText(n < 0 ? errno : ENOSPC));
                return _ERROR;
            }
            done += n;
        }
        dirty_ = true;
        ++Entries;
        full = LimitReached();
    }
    // Without LOG_ROLLOVER a reached limit changes nothing and the file keeps growing. logging_ is
    // set again because CloseFile cleared it.
    if (full && Art.Has(LOG_ROLLOVER)) {
        CloseFile();
        Discard(OpenFile(true), "a log without file answers every line with _ERROR");
        logging_ = true;
    }
    // Called outside the locked block and after any rollover, so the handler then finds Entries
    // back at 0. A failed write does not reach it.
    if (OnLogged)
        OnLogged(this);
    return _OK;
}

void _log::WriteEntry(const QString& line) { Discard(Log(line), "a speeder's line that cannot be written is traced by the log"); }

namespace {
const LairTable<_log>& LogKeys()
{
    using K = LairKeys<_log>;
    // Active comes after the pattern and Flush, which SetLogging uses when it opens the file. A
    // TimeLimit beyond the int range survives both casts: 3000000000 is saved as -1294967296 and
    // becomes 3000000000 again. An Id of 0 is replaced, since IndexOfId never finds 0.
    static const LairTable<_log> table = {
        K::Int(u"Id", [](const _log& l) { return int(l.Id); }, [](_log& l, int id) { l.Id = id != 0 ? uint32_t(id) : NewLinkId(); }),
        K::String(u"File", [](const _log& l) { return l.LogFileName(); }, [](_log& l, const QString& f) { l.SetLogFileName(f); }),
        K::Int(u"Flush", &_log::Flush),
        // Sign-extended when read: what older versions wrote for 2 GiB and
        // more reads back negative and is taken as the largest limit.
        K::Int(u"SizeLimit", [](const _log& l) { return int(l.LogSizeLimit()); }, [](_log& l, int n) { l.SetLogSizeLimit(n); }),
        K::Int(u"TimeLimit", [](const _log& l) { return int(l.TimeLimit); }, [](_log& l, int ms) { l.TimeLimit = uint32_t(ms); }),
        K::Bool(u"Active", [](const _log& l) { return l.Logging(); }, [](_log& l, bool on) { l.SetLogging(on); }),
    };
    return table;
}
} // namespace

// Must append the same sub-key as LoadOptions, or the saved values are not found again.
void _log::SaveOptions(_lair& s) const
{
    TraceScope trace(10, u"_log.SaveOptions:");
    LairKeyScope scope(s);
    s.SetKey(s.Key() + QStringLiteral("\\Log"));
    Discard(SaveTable(s, LogKeys(), *this), kWriteTraced);
}

void _log::LoadOptions(_lair& s)
{
    TraceScope trace(10, u"_log.LoadOptions:");
    LairKeyScope scope(s);
    s.SetKey(s.Key() + QStringLiteral("\\Log"));
    LoadTable(s, LogKeys(), *this);
}

// --- _logmux

namespace {
// Not owned, and ~_logmux does not clear it, so it has to be reset before the multiplexer goes.
_logmux* engineLogMux = nullptr;
} // namespace

_logmux* EngineLogMux() { return engineLogMux; }
void SetEngineLogMux(_logmux* mux) { engineLogMux = mux; }

// The log must not be null. Its own pointer serves as the link's data, which is what Delete later
// hands to UnLink.
_result _logmux::Add(_log* log)
{
    TraceScope trace(10, u"_logmux.Add(%p):", static_cast<const void*>(log));
    logs_.push_back(log);
    // The entry leaves with its log.
    Discard(log->Notifications().Link([this](void* data, _notify*) { Forget(static_cast<_log*>(data)); }, log),
            "linking fails only without memory, which the list traces");
    return _OK;
}

// Runs while the log is being destroyed, so it only drops the entry and never deletes, even in an
// owning multiplexer.
void _logmux::Forget(_log* log)
{
    const int index = IndexOf(log);
    if (index >= 0)
        logs_.erase(logs_.begin() + index);
}

_result _logmux::Delete(_log* log)
{
    if (!log) {
        TraceAssert(false, u"_logmux.Delete: invalid Log: NULL");
        return _ERROR;
    }
    const int index = IndexOf(log);
    if (index < 0) {
        TraceAssert(false, u"_logmux.Delete: not found: %p", static_cast<const void*>(log));
        return _ERROR;
    }
    logs_.erase(logs_.begin() + index);
    // UnLink matches by data but refuses an empty callback, hence the lambda that does nothing.
    // The link goes before the delete, so ~_log does not call back into Forget.
    Discard(log->Notifications().UnLink([](void*, _notify*) {}, log), "linked when added");
    if (owning_)
        delete log;
    return _OK;
}

// Delete also withdraws each link, so a log that outlives a multiplexer that does not own it keeps
// no callback into it.
void _logmux::Clear()
{
    while (!logs_.empty())
        Discard(Delete(logs_.back()), "every listed log is found");
}

_log* _logmux::KERNEL_GetLog(int index) const
{
    if (index < 0 || index >= Count()) {
        TraceAssert(false, u"_logmux.KERNEL_GetLog: invalid Index: %d", index);
        return nullptr;
    }
    return logs_[size_t(index)];
}

int _logmux::IndexOf(const _log* log) const
{
    for (int k = 0; k < Count(); ++k)
        if (log && logs_[size_t(k)] == log)
            return k;
    return -1;
}

// An id of 0 gives -1 without a search; of several logs with the same Id the first listed is
// found.
int _logmux::IndexOfId(uint32_t id) const
{
    for (int k = 0; k < Count() && id != 0; ++k)
        if (logs_[size_t(k)]->Id == id)
            return k;
    return -1;
}

} // namespace sorvane
