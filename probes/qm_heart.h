// _heart: the load of every processor, measured in one pass over the
// Processor object (its "% Processor Time" counter counts idle time in
// 100 ns units and never goes down).
//
// Any number of processors: the per-processor tables grow with the
// processors the data lists, and the set of processors to measure is a
// _cpuvector of any width (a 32-bit mask could name only 32).
//
// The processors are counted once, from the Processor object at creation
// (the online processors; the program's CPU count when it cannot be read).
// A load is measured against the previous sample of its processor: the
// first sample of a processor records its counter and shows 0, and idle time
// that ran slightly past the given interval (timer jitter) shows 0, not 100.
#pragma once

#include "qm_pulse.h"

#include <cstdint>
#include <vector>

namespace sorvane {

// A set of processors by position; "all" covers any number of them.
class _cpuvector {
public:
    static _cpuvector All();
    static _cpuvector Only(int cpu);
    static _cpuvector None() { return {}; }

    bool Has(int cpu) const;
    void Add(int cpu);
    void Remove(int cpu);
    // No processor, keeping the storage (for a vector made again every tick).
    void Clear();

private:
    bool all_ = false;
    std::vector<uint64_t> bits_;
};

class _heart {
public:
    // source: null for the program's shared provider.
    explicit _heart(PerfDataSource* source = nullptr, int osClass = GetOsClass());
    _heart(const _heart&) = delete;
    _heart& operator=(const _heart&) = delete;

    int Total() const { return total_; }
    int TotalPulse() const { return totalPulse_; }
    const _cpuvector& CPUVector() const { return cpuVector_; }
    void SetCPUVector(const _cpuvector& vector) { cpuVector_ = vector; }
    bool Dead() const { return dead_; }

    // Measures the processors of CPUVector; interval: milliseconds since the
    // previous update.
    _result Update(uint32_t interval);
    // Measures one processor only.
    _result UpdateCPU(uint32_t interval, int index);
    // Load of a processor in percent; 0 for one never measured.
    int GetPulse(int index) const;

private:
    _result OnCounter(int counter, const uint8_t* data);

    _pulse reader_;
    bool dead_;
    int total_;
    int totalPulse_ = 0;
    _cpuvector cpuVector_ = _cpuvector::All();
    uint32_t interval_ = 0;
    int position_ = 0;
    std::vector<int32_t> KPulse;
    std::vector<int64_t> RawIdle;
    std::vector<bool> sampled_;
};

} // namespace sorvane
