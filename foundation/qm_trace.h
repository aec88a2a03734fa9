// The trace log: numbered, levelled, time-stamped lines on standard error and,
// optionally, in a log file. One _debug instance serves the whole process;
// Trace, TraceError, TraceFatal and TraceAssert write through it.
//
// Lines keep their CR LF ending. A line is written with one write() call under
// a process-wide lock that is waited for at most 100 ms, so whole lines never
// interleave between threads. A call above the current level costs one
// comparison and takes no lock.
#pragma once

#include "qm_format.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>

namespace sorvane {

enum _debugerror : int {
    DEBUG_ERROR_MUTEX_SPAWN = 0,
    DEBUG_ERROR_CONSOLE_START,
    DEBUG_ERROR_NOT_ACTIVE,
    DEBUG_ERROR_STDOUT,
    DEBUG_ERROR_STDERR,
    DEBUG_ERROR_DUMP,
    DEBUG_ERROR_MUTEX_OPEN,
    DEBUG_ERROR_MUTEX_TIMEOUT,
    DEBUG_ERROR_NO_DEBUGGER,
    DEBUG_ERROR_LOG_DUMP,
    DEBUG_ASSERT,
    DEBUG_OK,
    DEBUG_ERROR,
};

QString DebugErrorText(_debugerror error);

// Line kinds, the index into the five line formats.
enum _debugkind : int { DEBUG_TRACE = 0, DEBUG_KERNEL = 1, DEBUG_FATAL = 2, DEBUG_ASSERT_LINE = 3, DEBUG_ERROR_LINE = 4 };

// Exit code of the program after a FATAL line reached the log file.
inline constexpr int FATAL_EXIT_CODE = 70;

class _debug {
public:
    _debug();
    ~_debug();
    _debug(const _debug&) = delete;
    _debug& operator=(const _debug&) = delete;

    // The process-wide instance; null only while the process ends.
    static _debug* Instance() { return instance_; }

    bool Dead() const { return dead_; }
    bool Debugging() const { return debugging_.load(std::memory_order_relaxed); }
    void SetDebugging(bool on);
    bool Logging() const { return logging_; }
    void SetLogging(bool on) { logging_ = on; }
    bool Flushing() const { return flushing_; }
    void SetFlushing(bool on) { flushing_ = on; }
    bool StopFatal() const { return stopFatal_; }
    void SetStopFatal(bool on) { stopFatal_ = on; }
    QString App() const { return app_; }
    void SetApp(const QString& app) { app_ = app; }
    QString LogFileName() const { return logFileName_; }
    void SetLogFileName(const QString& name) { logFileName_ = name; }
    bool Console() const { return console_; }
    void SetConsole(bool on) { console_ = on; }
    int Level() const { return level_.load(std::memory_order_relaxed); }
    void SetLevel(int level) { level_.store(level, std::memory_order_relaxed); }
    _debugerror Error() const { return error_.load(); }
    QString ErrorStr() const { return DebugErrorText(Error()); }

    // The file descriptor that stands for the console (standard error unless
    // changed, e.g. by a test); takes effect at the next start.
    void SetConsoleDescriptor(int fd) { consoleTarget_ = fd; }

    _debugerror WriteLine(int level, int kind, QStringView format, std::span<const FormatArg> args);

    template <class... A>
    _debugerror Write(int level, int kind, QStringView format, const A&... args)
    {
        if (level > Level())
            return DEBUG_OK;
        if constexpr (sizeof...(A) == 0) {
            return WriteLine(level, kind, format, {});
        } else {
            const FormatArg list[] = {FormatArg(args)...};
            return WriteLine(level, kind, format, list);
        }
    }

private:
    void Start();
    void Stop();
    void SetError(_debugerror e) { error_.store(e); }

    static inline _debug* instance_ = nullptr;

    bool dead_ = false;
    std::atomic<bool> debugging_{false};
    bool logging_ = false;
    bool flushing_ = false;
    bool stopFatal_ = true;
    bool console_ = false;
    QString app_ = QStringLiteral("unknown");
    QString logFileName_ = QStringLiteral("TRACE.log");
    std::atomic<int> level_{15};
    std::atomic<_debugerror> error_{DEBUG_OK};

    std::timed_mutex mutex_;
    int consoleTarget_ = 2;
    int console_fd_ = -1;
    int logFd_ = -1;
};

// A TRACE line at the given level. Format strings are usually literals: their
// length is known at compile time, so a call above the level costs the level
// comparison and nothing else.
template <class... A>
_debugerror Trace(int level, QStringView format, const A&... args)
{
    _debug* d = _debug::Instance();
    return d ? d->Write(level, DEBUG_TRACE, format, args...) : DEBUG_ERROR_NO_DEBUGGER;
}
template <size_t N, class... A>
_debugerror Trace(int level, const char16_t (&format)[N], const A&... args)
{
    _debug* d = _debug::Instance();
    if (!d)
        return DEBUG_ERROR_NO_DEBUGGER;
    if (level > d->Level())
        return DEBUG_OK;
    return d->Write(level, DEBUG_TRACE, QStringView(format, qsizetype(N - 1)), args...);
}

// True when a line of this level is written now.
inline bool Tracing(int level)
{
    const _debug* d = _debug::Instance();
    return d && level <= d->Level();
}

// The entry and exit lines of a routine: "<head> <-" when the scope begins
// and "<head> ->" when it ends, on every path out of it. Result(value) adds
// the routine's result ("<head> -> 3"); Exit(format, ...) sets an exit line
// of its own where the routine writes a different one on the way out. The
// head's arguments are kept by value and lines are formatted only when
// their level is traced, so a scope whose level is off costs two level
// comparisons.
//     TraceScope trace(10, u"TPULSE.SaveOptions:");
//     ...
//     return trace.Result(committed);
template <class... A>
class [[nodiscard]] TraceScope {
public:
    TraceScope(int level, QStringView head, const A&... args) : level_(level), head_(head), args_(args...)
    {
        if (Tracing(level_))
            Trace(level_, u"%s <-", Head());
    }
    ~TraceScope()
    {
        if (!Tracing(level_))
            return;
        if (exit_)
            Trace(level_, u"%s", *exit_);
        else if (result_)
            Trace(level_, u"%s -> %d", Head(), *result_);
        else
            Trace(level_, u"%s ->", Head());
    }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

    template <class R>
    R Result(R value)
    {
        result_ = int(value);
        return value;
    }

    template <class... B>
    void Exit(QStringView format, const B&... args)
    {
        if (Tracing(level_))
            exit_ = Format(format, args...);
    }

private:
    QString Head() const
    {
        return std::apply([this](const A&... args) { return Format(head_, args...); }, args_);
    }

    int level_;
    QStringView head_;
    std::tuple<A...> args_;
    std::optional<int> result_;
    std::optional<QString> exit_;
};
template <class... A>
TraceScope(int, QStringView, const A&...) -> TraceScope<std::decay_t<A>...>;

// An ERROR line at level 0.
template <class... A>
_debugerror TraceError(QStringView format, const A&... args)
{
    _debug* d = _debug::Instance();
    return d ? d->Write(0, DEBUG_ERROR_LINE, format, args...) : DEBUG_ERROR_NO_DEBUGGER;
}

// A FATAL line at level 0; with a log file open it ends the program.
template <class... A>
_debugerror TraceFatal(QStringView format, const A&... args)
{
    _debug* d = _debug::Instance();
    return d ? d->Write(0, DEBUG_FATAL, format, args...) : DEBUG_ERROR_NO_DEBUGGER;
}

// Nothing when the condition holds (DEBUG_OK); otherwise an ASSERT line at
// level 0 and DEBUG_ASSERT, which guard clauses test.
template <class... A>
_debugerror TraceAssert(bool condition, QStringView format, const A&... args)
{
    if (condition)
        return DEBUG_OK;
    if (_debug* d = _debug::Instance())
        d->Write(0, DEBUG_ASSERT_LINE, format, args...);
    return DEBUG_ASSERT;
}

} // namespace sorvane
