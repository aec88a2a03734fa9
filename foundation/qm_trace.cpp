/*
 * Writes time-stamped lines to a console descriptor and, when logging is on, to a log file as
 * well. Start checks the descriptors, turns tracing on and opens the file; WriteLine then filters,
 * formats and writes; Stop adds a last line and closes the file. The timed mutex covers the writes
 * and the closing of the log, while formatting runs outside it. Logging and the file name must be
 * set before SetDebugging(true), since only Start opens the file.
 */
#include "qm_trace.h"

#include "qm_system.h"
#include "qm_units.h"

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace sorvane {

namespace {

// Indexed by the kind given to WriteLine, so the order must match _debugkind. The fields are time,
// application, level and message: "12:30:05: unknown: TRACE: 1: text".
const char16_t* const kLineFormats[] = {
    u"%s: %s: TRACE: %d: %s\r\n",
    u"%s: %s: KERNEL: %d: %s\r\n",
    u"%s: %s: FATAL: %d: %s\r\n",
    u"%s: %s: ASSERT: %d: %s\r\n",
    u"%s: %s: ERROR: %d: %s\r\n",
};

QString LocalTimeText(const char* pattern)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    // strftime returns 0 when the text does not fit the buffer, which gives an empty string.
    const size_t n = std::strftime(buffer, sizeof buffer, pattern, &local);
    return QString::fromLatin1(buffer, qsizetype(n));
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        // A signal can interrupt write before any byte went out; the same bytes are then tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // write may take only part of the bytes; the next round sends the rest.
        p += n;
        left -= n;
    }
    return true;
}

bool DescriptorValid(int fd) { return fcntl(fd, F_GETFD) != -1; }

// The process-wide instance lives from static initialisation to exit.
struct ProcessDebug {
    _debug instance;
} g_processDebug;

} // namespace

QString DebugErrorText(_debugerror error)
{
    // DEBUG_OK is 11 and 0 is an error, so results must be compared with DEBUG_OK, not tested as
    // true or false.
    switch (error) {
    case DEBUG_ERROR_MUTEX_SPAWN: return QStringLiteral("failed to spawn mutex");
    case DEBUG_ERROR_CONSOLE_START: return QStringLiteral("could not spawn console");
    case DEBUG_ERROR_NOT_ACTIVE: return QStringLiteral("debugging is off");
    case DEBUG_ERROR_STDOUT: return QStringLiteral("failed to mount to stdout");
    case DEBUG_ERROR_STDERR: return QStringLiteral("failed to mount to stderr");
    case DEBUG_ERROR_DUMP: return QStringLiteral("failed to dump to the console");
    case DEBUG_ERROR_MUTEX_OPEN: return QStringLiteral("failed to open mutex");
    case DEBUG_ERROR_MUTEX_TIMEOUT: return QStringLiteral("mutex timed out");
    case DEBUG_ERROR_NO_DEBUGGER: return QStringLiteral("no debugger component");
    case DEBUG_ERROR_LOG_DUMP: return QStringLiteral("failed to dump to log file");
    case DEBUG_OK: return QString();
    case DEBUG_ERROR: return QStringLiteral("general error");
    default: return QStringLiteral("unknown error");
    }
}

_debug::_debug()
{
    // The first instance is the process-wide one.
    if (!instance_)
        instance_ = this;
}

_debug::~_debug()
{
    Stop();
    if (instance_ == this)
        instance_ = nullptr;
}

void _debug::SetDebugging(bool on)
{
    if (on)
        Start();
    else
        Stop();
}

void _debug::Start()
{
    // Nothing in the class resets dead_, so one invalid descriptor turns the instance off for
    // good. A Start while tracing is on is ignored and does not truncate the open log.
    if (dead_ || Debugging())
        return;
    // There is no console to allocate: standard error stands for it.
    if (!DescriptorValid(1)) {
        dead_ = true;
        SetError(DEBUG_ERROR_STDOUT);
        return;
    }
    if (!DescriptorValid(consoleTarget_)) {
        dead_ = true;
        SetError(DEBUG_ERROR_STDERR);
        return;
    }
    // Set before the log file is opened: WriteLine needs both, and a failure to open is itself
    // traced.
    console_fd_ = consoleTarget_;
    debugging_.store(true);

    bool fileOpen = false;
    if (logging_) {
        const QByteArray path = logFileName_.toLocal8Bit();
        // Each start empties the previous log. The file is private to its owner and is not
        // inherited by programs started through exec.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            Write(1, DEBUG_TRACE, u"_debug: ERROR: cannot create log file");
        } else {
            std::lock_guard lock(mutex_);
            logFd_ = fd;
            fileOpen = true;
        }
    }

    Write(1, DEBUG_TRACE, u"_debug: started at %s %s", LocalTimeText("%H:%M:%S"), LocalTimeText("%Y-%m-%d"));
    if (fileOpen)
        Write(1, DEBUG_TRACE, u"_debug: log file: \"%s\"", logFileName_);
    // Tested here because the system figures would otherwise be gathered before Write compares the
    // level.
    if (level_ >= 1) {
        Write(1, DEBUG_TRACE, u"_debug: os: %s ", GetOsName());
        Write(1, DEBUG_TRACE, u"_debug: cpu (total=%d): %s ", GetCpuCount(), CpuName());
        const MemoryFigures ram = GetPhysicalMemory();
        Write(1, DEBUG_TRACE, u"_debug: ram: %s (%.0f)/%s (%.0f)", FormatSize(ram.available), ram.available,
              FormatSize(ram.total), ram.total);
    }
}

void _debug::Stop()
{
    // Must precede the lock: Write takes the same non-recursive mutex, and it needs debugging_
    // still on.
    if (!dead_ && Debugging())
        Write(1, DEBUG_TRACE, u"_debug: stopped at %s %s", LocalTimeText("%H:%M:%S"), LocalTimeText("%Y-%m-%d"));
    std::lock_guard lock(mutex_);
    if (logFd_ >= 0) {
        ::close(logFd_);
        logFd_ = -1;
    }
    console_fd_ = -1;
    debugging_.store(false);
}

_debugerror _debug::WriteLine(int level, int kind, QStringView format, std::span<const FormatArg> args)
{
    // DEBUG_OK does not prove that a line was written: at the default level 15, a level 23 call
    // ends here.
    if (level > Level())
        return DEBUG_OK;
    if (dead_)
        return Error();
    if (!Debugging()) {
        SetError(DEBUG_ERROR_NOT_ACTIVE);
        return DEBUG_ERROR_NOT_ACTIVE;
    }
    if (kind < 0 || kind > 4) {
        SetError(DEBUG_ERROR);
        return DEBUG_ERROR;
    }
    // Formatting happens before the lock: a mismatch in the message traces a
    // line of its own, which must not wait for this one.
    const QString message = FormatList(format, args);
    const QString line = Format(QStringView(kLineFormats[kind]), LocalTimeText("%H:%M:%S"), app_, level, message);
    const QByteArray bytes = line.toUtf8();

    std::unique_lock lock(mutex_, std::defer_lock);
    if (!lock.try_lock_for(std::chrono::milliseconds(100))) {
        SetError(DEBUG_ERROR_MUTEX_TIMEOUT);
        return DEBUG_ERROR_MUTEX_TIMEOUT;
    }
    _debugerror result = DEBUG_OK;
    // A console failure does not keep the line out of the log. If both writes fail, the log error
    // is returned.
    if (console_fd_ < 0 || !WriteAll(console_fd_, bytes)) {
        result = DEBUG_ERROR_DUMP;
        SetError(result);
    }
    if (logging_ && logFd_ >= 0) {
        if (!WriteAll(logFd_, bytes)) {
            result = DEBUG_ERROR_LOG_DUMP;
            SetError(result);
        } else if (flushing_) {
            ::fdatasync(logFd_);
        }
    }
    // _exit runs no destructors, so the log is synced and closed by hand first. Without an open
    // log a FATAL line returns normally.
    if (stopFatal_ && kind == DEBUG_FATAL && logging_ && logFd_ >= 0) {
        ::fsync(logFd_);
        ::close(logFd_);
        logFd_ = -1;
        lock.unlock();
        // A fatal failure is not a success: the exit code says so.
        ::_exit(FATAL_EXIT_CODE);
    }
    return result;
}

} // namespace sorvane
