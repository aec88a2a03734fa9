// Log files: the text files speeders and alert actions append lines to.
//
// A `_log` names its file from a date-time pattern (ExpandLogFileName),
// writes each line with one write() of the whole line (lines end in a lone
// CR, as the log format has always been), and starts a new file when the
// current one is too old or too large. Its file is held under an exclusive
// advisory lock (flock) from before it is truncated until it is closed, so
// a second engine on the same settings can neither truncate nor interleave
// it: it is refused and says so. A rollover never replaces an earlier file:
// when the pattern gives a name that exists already, a free one is taken
// ("LOG_1205.log" → "LOG_1205-1.log"), so two rollovers within one second
// keep both files. Writes go to the system cache; a flush timer pushes them
// to disk with fdatasync at most once per Flush interval, and only when
// something was written since. The clock is a member, so tests drive the
// time limit and the names with a clock of their own.
//
// `_logmux` lists the logs of the Log sentinel so that speeders and alert
// actions find a log by its Id; an entry leaves the list by itself when its
// log is destroyed.
#pragma once

#include "qm_lair.h"
#include "qm_notify.h"
#include "qm_set.h"
#include "sorv_engine.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;

namespace sorvane {

enum _logoption : int {
    LOG_ROLLOVER = 0,
    LOG_ATTR_NORMAL,
    LOG_ATTR_HIDDEN,  // no file attributes on Linux: these two have no effect
    LOG_ATTR_SYSTEM,
    LOG_OVERWRITE,
    LOG_LAZY_FLUSH,  // the default on Linux: data stays in the cache until flushed
    LOG_THROUGH,     // O_DSYNC
    LOG_RANDOM,      // posix_fadvise hints
    LOG_SEQUENTIAL,
};
using _logart = EnumSet<_logoption>;

// The largest size limit: the stored value has 32 bits.
inline constexpr int64_t LOG_SIZE_LIMIT_MAX = INT32_MAX;

// The file name for a pattern at a moment (the codes of the log's pattern,
// "%H" hour, "%M" minute, "%m" month or, right after an hour code, minute…).
QString ExpandLogFileName(const QString& pattern, const QDateTime& time, const QLocale& locale = QLocale());

class _log : public LogSink {
    Q_OBJECT
public:
    explicit _log(QObject* owner = nullptr);
    ~_log() override;

    uint32_t Id;
    _logart Art{LOG_ROLLOVER, LOG_OVERWRITE, LOG_LAZY_FLUSH};
    int Entries = 0;
    int Flush = 30000;
    uint32_t TimeLimit = 86400000;
    std::function<void(_log*)> OnLogged;
    // The local time; tests set their own.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    bool Logging() const { return logging_; }
    void SetLogging(bool on);
    QString LogFileName() const { return pattern_; }
    void SetLogFileName(const QString& pattern);
    // The name of the file now open.
    QString LogFile() const { return file_; }
    int64_t LogSizeLimit() const { return sizeLimit_; }
    // Clamped to 0..LOG_SIZE_LIMIT_MAX; a negative value (a limit of 2 GiB
    // or more as older versions stored it) means the largest.
    void SetLogSizeLimit(int64_t bytes);

    // Appends the text as it stands (callers end it with "\r").
    [[nodiscard]] _result Log(const QString& text);

    _notify& Notifications() { return *notify_; }

    void SaveOptions(_lair& settings) const;
    void LoadOptions(_lair& settings);

    // LogSink
    uint32_t LogID() const override { return Id; }
    void WriteEntry(const QString& line) override;

    [[nodiscard]] _result FlushFile();

private:
    _result OpenFile(bool rollover);
    void CloseFile();
    bool LimitReached();

    std::recursive_mutex lock_;
    std::unique_ptr<_notify> notify_ = std::make_unique<_notify>();
    QString pattern_ = QStringLiteral("LOG_%H%M%S_%d%M%Y.log");
    QString file_;
    int64_t sizeLimit_ = 1048576;
    bool logging_ = false;
    int fd_ = -1;
    bool dirty_ = false;
    QDateTime openedAt_;
    std::unique_ptr<QTimer> flushTimer_;
};

class _logmux {
public:
    explicit _logmux(bool owning) : owning_(owning) {}
    ~_logmux() { Clear(); }
    _logmux(const _logmux&) = delete;
    _logmux& operator=(const _logmux&) = delete;

    _result Add(_log* log);
    [[nodiscard]] _result Delete(_log* log);
    void Clear();
    int Count() const { return int(logs_.size()); }
    _log* KERNEL_GetLog(int index) const;
    int IndexOf(const _log* log) const;
    int IndexOfId(uint32_t id) const;

private:
    void Forget(_log* log);

    bool owning_;
    std::vector<_log*> logs_;
};

// The engine's multiplexer (the Log sentinel's) while there is one, for the
// alert editor's list of logs; null otherwise.
_logmux* EngineLogMux();
void SetEngineLogMux(_logmux* mux);

} // namespace sorvane
