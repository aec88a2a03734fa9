// The memory family's sentinels: memory, free system resources and kernel
// objects. Each reads its source once per panel tick and its speeders show
// what it read; the sources are parameters so tests run on fixture trees.
#pragma once

#include "qm_fsr.h"
#include "qm_memory.h"
#include "qm_process.h"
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

// Free system resources: the counts over all processes (from the shared
// process table), and the GUI object counts this system does not keep.
class _fsrsentinel : public _sentinel {
public:
    static constexpr const char* KindName = "FSR Sentinel";
    // cache: null for the engine's process table.
    explicit _fsrsentinel(QWidget* owner, _processcache* cache = nullptr);
    ~_fsrsentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_fsrsentinel"); }

    void PlugSpeeders() override;
    _result KERNEL_RefreshEngine(_speeder* speeder, uint32_t elapsed) override;

private:
    _processcache* cache_ = nullptr;
    ProcessTotals totals_;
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
