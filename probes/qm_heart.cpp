/*
 * Measures the load of each processor as a percentage, from how far its idle counter grew between
 * two readings, and averages the loads. Update starts a reading; the reader calls OnCounter for
 * each processor instance, and position_ numbers them in the order they arrive. The processor set
 * decides which of them are measured. Loads and raw values persist between updates, as each load
 * needs the previous raw value.
 */
#include "qm_heart.h"

#include "perf_titles.h"
#include "qm_trace.h"

#include <algorithm>
#include <cmath>

namespace sorvane {

// --- _cpuvector ------------------------------------------------------------------

_cpuvector _cpuvector::All()
{
    _cpuvector v;
    v.all_ = true;
    return v;
}

_cpuvector _cpuvector::Only(int cpu)
{
    _cpuvector v;
    v.Add(cpu);
    return v;
}

bool _cpuvector::Has(int cpu) const
{
    if (cpu < 0)
        return false;
    if (all_)
        return true;
    // Each word holds 64 processors: number 70 is bit 6 of word 1. A number past the last word is
    // simply not in the set.
    const std::size_t word = std::size_t(cpu) / 64;
    return word < bits_.size() && (bits_[word] >> (cpu % 64) & 1);
}

void _cpuvector::Add(int cpu)
{
    if (cpu < 0 || all_)
        return;
    const std::size_t word = std::size_t(cpu) / 64;
    if (word >= bits_.size())
        bits_.resize(word + 1);
    bits_[word] |= uint64_t(1) << (cpu % 64);
}

void _cpuvector::Clear()
{
    all_ = false;
    std::fill(bits_.begin(), bits_.end(), 0);
}

void _cpuvector::Remove(int cpu)
{
    if (cpu < 0)
        return;
    if (all_) {
        // Every processor but this one: spell "all" out up to it and beyond.
        all_ = false;
        // For processor 70 this makes three words, numbers 0 to 191, and the code below then
        // clears bit 6 of word 1.
        bits_.assign(std::size_t(cpu) / 64 + 2, ~uint64_t(0));
    }
    const std::size_t word = std::size_t(cpu) / 64;
    if (word < bits_.size())
        bits_[word] &= ~(uint64_t(1) << (cpu % 64));
}

// --- _heart ----------------------------------------------------------------------------

_heart::_heart(PerfDataSource* source, int osClass) : reader_(source, osClass), dead_(reader_.Dead()), total_(0)
{
    reader_.SetScope(QString::number(TITLE_PROCESSOR));
    reader_.SetCounterIDFilter(TITLE_PROCESSOR_TIME);
    // The processors are the instances of the Processor object.
    reader_.OnCounter = [this](int, const uint8_t*) {
        // "_Total" is the sum over the processors, so counting it would make the average's divisor
        // one too large.
        if (reader_.InstanceName != u"_Total")
            ++total_;
        return _OK;
    };
    if (dead_ || reader_.Refresh() != _OK || total_ == 0)
        total_ = GetCpuCount();
    // Replaces the counting handler only now, so the reading above leaves no samples and the first
    // update reports a load of 0.
    reader_.OnCounter = [this](int counter, const uint8_t* data) { return OnCounter(counter, data); };
    KPulse.assign(std::size_t(total_), 0);
    RawIdle.assign(std::size_t(total_), 0);
    sampled_.assign(std::size_t(total_), false);
}

_result _heart::Update(uint32_t interval)
{
    if (dead_)
        return _ERROR;
    totalPulse_ = 0;
    interval_ = interval;
    position_ = 0;
    Discard(reader_.Refresh(), "a failed reading keeps the previous loads");

    if (total_ == 0) {
        TraceAssert(false, u"_heart.Update(%d): KTotal==0", interval);
        return _ERROR;
    }
    int64_t sum = 0;
    for (int i = 0; i < total_ && i < int(KPulse.size()); ++i)
        sum += KPulse[std::size_t(i)];
    // Loads of 10, 20, 40 and 30 give 100 / 4 = 25. Processors numbered total_ or higher are left
    // out of both sum and divisor.
    totalPulse_ = int(std::nearbyint(double(sum) / total_));
    return _OK;
}

_result _heart::UpdateCPU(uint32_t interval, int index)
{
    const _cpuvector saved = cpuVector_;
    // The set is narrowed for one reading and then restored. The other processors keep their
    // earlier loads, which still enter the average.
    cpuVector_ = _cpuvector::Only(index);
    const _result result = Update(interval);
    cpuVector_ = saved;
    return result;
}

int _heart::GetPulse(int index) const
{
    return index >= 0 && index < int(KPulse.size()) ? KPulse[std::size_t(index)] : 0;
}

_result _heart::OnCounter(int, const uint8_t* data)
{
    if (reader_.InstanceName == u"_Total") {
        Trace(80, u"_heart.OnCounter: _Total Rejected");
        return _OK;
    }
    const int position = position_;
    if (cpuVector_.Has(position)) {
        int64_t raw = 0;
        if (reader_.GetData(reader_.CurrentCounter, data, raw) != _OK) {
            Trace(40, u"_heart.OnCounter: KEngine.GetData(%p,%p,%d): FAILED TO GET DATA",
                  static_cast<const void*>(reader_.CurrentCounter), static_cast<const void*>(data), position);
            return _OK;
        }
        if (std::size_t(position) >= KPulse.size()) {
            KPulse.resize(std::size_t(position) + 1, 0);
            RawIdle.resize(std::size_t(position) + 1, 0);
            sampled_.resize(std::size_t(position) + 1, false);
        }
        const std::size_t p = std::size_t(position);
        int load = 0;
        // Without an earlier raw value or a nonzero interval there is nothing to compare or divide
        // by, so the load stays 0.
        if (interval_ != 0 && sampled_[p]) {
            // With an interval of 1000 the span is 10,000,000 counter units; if the idle value
            // grew by 7,500,000, the load is (1 - 0.75) * 100 = 25.
            load = int(std::nearbyint((1.0 - double(raw - RawIdle[p]) / (double(interval_) * 10000.0)) * 100.0));
            if (load < 0) {
                Trace(40, u"_heart.OnCounter: KPulse[%d]=%d: idle beyond the interval, 0", position, load);
                load = 0;
            }
        }
        KPulse[p] = load;
        RawIdle[p] = raw;
        sampled_[p] = true;
        Trace(80, u"_heart.OnCounter: CPU %d: load %d, raw %d", position, load, static_cast<long long>(raw));
    }
    // Processors outside the set advance the position too, so an index means the same processor
    // whichever set is in use.
    position_ = position + 1;
    return _OK;
}

} // namespace sorvane
