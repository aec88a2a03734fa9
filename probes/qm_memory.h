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
#include "sorv_speeders.h"

namespace sorvane {

class MemoryStatus {
public:
    explicit MemoryStatus(const std::string& procRoot = kProcRoot) : file_(procRoot) {}
    // Reads the figures anew; an unreadable file leaves them all at 0.
    void Read();
    const MeminfoFields& Fields() const { return fields_; }

private:
    MeminfoFile file_;
    MeminfoFields fields_;
};

// The base of both gauges: the status they read (the sentinel's, not owned).
class _smemory : public _gspeeder {
    Q_OBJECT
public:
    using _gspeeder::_gspeeder;
    void SetStatus(MemoryStatus* status) { status_ = status; }
    MemoryStatus* Status() const { return status_; }

    void SetDefaults() override;
    void RefreshPulse(uint32_t elapsed) override;

protected:
    // Free and Total from the figures.
    virtual void TakeFigures(const MeminfoFields& fields) = 0;

private:
    MemoryStatus* status_ = nullptr;
};

class _sram : public _smemory {
    Q_OBJECT
public:
    explicit _sram(_sentinel* owner);
    void SetDefaults() override;
    QString HelpAnchor() const override { return QStringLiteral("_sram"); }

protected:
    void TakeFigures(const MeminfoFields& fields) override;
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
