// The Memory sentinel's gauges: physical memory ("ram", what MemAvailable
// says a program can still get without swapping) and swap ("swp").
//
// Both read one MemoryStatus that the sentinel refreshes once per panel
// tick, so a tick costs one pread of /proc/meminfo whatever the number of
// memory speeders; a speeder with its own frequency refreshes the status
// itself before it shows it. A machine without swap shows the "no swap"
// notice on the swap gauge instead of an empty bar, and the bar comes back
// when swap is switched on.
#pragma once

#include "kernel_facts.h"
#include "qm_impulse.h"
#include "qm_lair_table.h"
#include "sorv_speeders.h"

#include <memory>

namespace sorvane {

class MemoryStatus {
public:
    explicit MemoryStatus(const std::string& procRoot = kProcRoot) : root_(procRoot), file_(procRoot) {}
    const std::string& Root() const { return root_; }
    // Reads the figures anew; an unreadable file leaves them all at 0.
    void Read();
    const MeminfoFields& Fields() const { return fields_; }

private:
    std::string root_;
    MeminfoFile file_;
    MeminfoFields fields_;
};

// The base of both gauges: the status they read (the sentinel's, not owned).
class _smemory : public _gspeeder {
    Q_OBJECT
public:
    using _gspeeder::_gspeeder;
    virtual void SetStatus(MemoryStatus* status) { status_ = status; }
    MemoryStatus* Status() const { return status_; }

    void SetDefaults() override;
    void RefreshPulse(uint32_t elapsed) override;

protected:
    // Free and Total from the figures.
    virtual void TakeFigures(const MeminfoFields& fields) = 0;

private:
    MemoryStatus* status_ = nullptr;
};

// The RAM gauge also frees memory: by hand (the engine's menu) or by
// itself once the used share reaches a threshold, tested every refresh after
// a 30-second grace period that each run starts anew. A run (qm_free_ram.h)
// works off the window thread; meanwhile the gauge shows its progress and
// takes no readings.
class _sram : public _smemory {
    Q_OBJECT
public:
    explicit _sram(_sentinel* owner);
    ~_sram() override;

    int64_t FreeLevel = 0;  // bytes a run takes; half the RAM until set
    bool FreeAuto = false;
    int FreeThreshold = 95;  // used percent that starts a run

    bool Freeing() const { return freeing_; }
    int Countdown() const { return countdown_; }
    // Starts a run; _ERROR while one is going.
    _result FreeRAM();
    // The level as a percentage of the RAM, and a level from a percentage.
    int LevelPercent() const;
    void SetLevelPercent(int percent);

    void SetStatus(MemoryStatus* status) override;
    void SetDefaults() override;
    void RefreshPulse(uint32_t elapsed) override;
    void SaveOwnOptions(const QString& key, _lair& settings) override;
    void LoadOwnOptions(const QString& key, _lair& settings) override;
    bool OnCreateDesigner(QWidget* page) override;
    QString HelpAnchor() const override { return QStringLiteral("_sram"); }

protected:
    void TakeFigures(const MeminfoFields& fields) override;

private:
    static const LairTable<_sram>& StoredKeys();
    void Finished();

    std::unique_ptr<class _freeram> run_;
    bool freeing_ = false;
    int countdown_ = 30000;
    _istyle styleBefore_ = IMPULSE_GRADIENT;
};

class _sswap : public _smemory {
    Q_OBJECT
public:
    explicit _sswap(_sentinel* owner);
    void SetDefaults() override;
    int RefreshDisplay(bool force) override;
    QString HelpAnchor() const override { return QStringLiteral("_sswap"); }

protected:
    void TakeFigures(const MeminfoFields& fields) override;
};

} // namespace sorvane
