// The 21 sentinel kinds, in the engine's plugging order.
//
// Each kind fixes its name, caption text, icon and option bits; the kinds
// whose readouts exist plug their default speeders and re-create stored
// ones by ClassID. The index of a kind is the one of the launcher's and the
// engine's unplug option.
#pragma once

#include "qm_drives.h"
#include "sorv_sentinels.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sorvane {

class _heart;
class PerfDataSource;

// A speeder that owns an alert or a log (the Alert and Log sentinels' own).
class AlertOwner {
public:
    virtual ~AlertOwner() = default;
    virtual AlertSink* OwnedAlert() const = 0;
};
class LogOwner {
public:
    virtual ~LogOwner() = default;
    virtual LogSink* OwnedLog() const = 0;
};

#define SORVANE_SENTINEL_KIND(Class)                           \
    class Class : public _sentinel {                           \
    public:                                                    \
        explicit Class(QWidget* owner);                        \
        QString HelpAnchor() const override { return #Class; } \
    };

SORVANE_SENTINEL_KIND(_memsentinel)
SORVANE_SENTINEL_KIND(_fsrsentinel)
SORVANE_SENTINEL_KIND(_audiosentinel)
SORVANE_SENTINEL_KIND(_syssentinel)
SORVANE_SENTINEL_KIND(_ipsentinel)
SORVANE_SENTINEL_KIND(_ntsentinel)
SORVANE_SENTINEL_KIND(_processsentinel)
SORVANE_SENTINEL_KIND(_mailsentinel)
SORVANE_SENTINEL_KIND(_fssentinel)
SORVANE_SENTINEL_KIND(_lansentinel)
SORVANE_SENTINEL_KIND(_netsentinel)
SORVANE_SENTINEL_KIND(_kernelsentinel)
SORVANE_SENTINEL_KIND(_alarmsentinel)
SORVANE_SENTINEL_KIND(_mbmsentinel)
SORVANE_SENTINEL_KIND(_desktopsentinel)
SORVANE_SENTINEL_KIND(_svsentinel)

#undef SORVANE_SENTINEL_KIND

// One gauge per drive (mount point). The mount table is watched on every
// tick without blocking (the kernel flags changes to a poll of the open
// table); when the set of drives changed, a drive that went stores its
// speeder's settings and its speeder goes, and a drive that came gets a
// speeder that restores the settings it had. A mount point whose kind
// changed counts as gone and come, so its speeder is made for the new kind.
class _drivessentinel : public _sentinel {
public:
    explicit _drivessentinel(QWidget* owner, DriveRoots roots = {}, DriveSpaceQuery query = GetDriveSpace);
    ~_drivessentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_drivessentinel"); }

    void PlugSpeeders() override;
    _result RefreshPulse(uint32_t elapsed) override;

    // The speeder of a mount point, or null.
    _sdrive* FindDrive(const std::string& mountPoint) const;

private:
    _sdrive* AddDrive(const Drive& drive);

    DriveWatch watch_;
    DriveSpaceQuery query_;
    std::map<std::string, _drivetype> mounts_;  // the drives the speeders show
};

// One load gauge per processor, fed by the sentinel's _heart: the panel's
// tick measures the processors whose speeders follow the engine's pulse, a
// speeder with its own Frequency has its own processor measured.
class _cpusentinel : public _sentinel {
public:
    // source: null for the program's shared performance data.
    explicit _cpusentinel(QWidget* owner, PerfDataSource* source = nullptr);
    ~_cpusentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_cpusentinel"); }

    _heart* Heart() const { return heart_.get(); }
    void PlugSpeeders() override;
    _result KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed) override;

private:
    std::unique_ptr<_heart> heart_;
};

// The dial-up sentinel shares the network sentinel's reader.
class _rassentinel : public _lansentinel {
public:
    explicit _rassentinel(QWidget* owner);
    QString HelpAnchor() const override { return QStringLiteral("_rassentinel"); }
};

class _alertsentinel : public _sentinel {
public:
    explicit _alertsentinel(QWidget* owner);
    QString HelpAnchor() const override { return QStringLiteral("_alertsentinel"); }
    // The first speeder whose alert has the identifier; index -1 and null
    // when none has.
    AlertSink* FindAlert(uint32_t id, int& index) const;
};

class _logsentinel : public _sentinel {
public:
    explicit _logsentinel(QWidget* owner);
    QString HelpAnchor() const override { return QStringLiteral("_logsentinel"); }
    LogSink* FindLog(uint32_t id, int& index) const;
};

// One row of the engine's table of kinds.
struct SentinelKind {
    const char* name;   // display name, also the settings key
    int minOsClass;
    std::function<_sentinel*(QWidget* owner)> create;
};

inline constexpr int SENTINEL_KIND_COUNT = 21;
const std::array<SentinelKind, SENTINEL_KIND_COUNT>& InternalSentinelTable();

} // namespace sorvane
