// The memory family's sentinels: memory, free system resources and kernel
// objects. Each reads its source once per panel tick and its speeders show
// what it read; the sources are parameters so tests run on fixture trees.
#pragma once

#include "qm_fsr.h"
#include "qm_memory.h"
#include "qm_pulse.h"
#include "sorv_sentinels.h"

#include <memory>

namespace sorvane {

class _memsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Memory Sentinel";
    explicit _memsentinel(QWidget* owner, const std::string& procRoot = kProcRoot);
    ~_memsentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_memsentinel"); }

    MemoryStatus& Status() { return status_; }
    void PlugSpeeders() override;
    _result KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed) override;
    // "free RAM" as the menu's first item: the first speeder frees memory.
    _result OnCreateMainMenu(QMenu* menu) override;

private:
    MemoryStatus status_;
};

// Free system resources: the threads, processes and open files of the whole
// system, and the GUI object counts this system does not keep.
//
// The three totals come from the Objects and Processor objects of the
// performance data, not from the process table: the table reads a stat file
// per process, which costs a millisecond a tick at a few hundred processes,
// while these totals need only the process scan, /proc/loadavg and
// /proc/sys/fs/file-nr. Processes and threads match the table's: threads
// are the kernel's task count plus the one idle thread per processor that
// the table's "Idle" carries. Open files are the kernel's allocated file
// handles, a true total of the system, where the table's "_Total" sums the
// descriptors only of the processes this user may look into; where the
// kernel does not say, the line shows that the count is not supported. The
// process table stays for those who need it per process (the Process
// panel's readouts and menu).
class _fsrsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "FSR Sentinel";
    // source: null for the program's shared performance data.
    explicit _fsrsentinel(QWidget* owner, PerfDataSource* source = nullptr);
    ~_fsrsentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_fsrsentinel"); }

    bool Dead() const { return reader_.Dead(); }
    void PlugSpeeders() override;
    _result KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed) override;

private:
    _result OnInstance();
    _result OnCounter(int counter, const uint8_t* data);

    _pulse reader_;
    ProcessTotals totals_;
    int64_t tasks_ = 0;       // of the reading under way
    int64_t processors_ = 0;
};

// Kernel objects: the counters of the Objects object.
class _kernelsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Kernel Sentinel";
    // source: null for the program's shared performance data.
    explicit _kernelsentinel(QWidget* owner, PerfDataSource* source = nullptr);
    ~_kernelsentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_kernelsentinel"); }

    bool Dead() const { return reader_.Dead(); }
    void PlugSpeeders() override;
    _result KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed) override;

private:
    _result OnCounter(int counter, const uint8_t* data);

    _pulse reader_;
    _speeder* refreshing_ = nullptr;  // the one speeder a refresh is for, if any
};

} // namespace sorvane
