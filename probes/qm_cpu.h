// _cpu: identification of the processor (CPUID) and a measurement of its
// clock on a worker thread.
//
// The chip name is the processor's brand string where it has one, else
// decoded from vendor, family and model. The clock can be measured when the
// processor has a time-stamp counter (CPUID leaf 1, EDX bit 4): the worker
// counts time-stamp ticks over one second of CLOCK_MONOTONIC_RAW, sleeping
// in short steps (it neither spins nor ignores a stop request for longer than
// a step). The result reaches the window thread through its event loop; a
// result that arrives after Stop is dropped.
#pragma once

#include "qm_core.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace sorvane {

class _cpu;
using EVENT_OnSpeed = std::function<void(_cpu* Sender, double Speed, const QString& SpeedForDisplay)>;

class _cpu {
public:
    _cpu();
    ~_cpu();
    _cpu(const _cpu&) = delete;
    _cpu& operator=(const _cpu&) = delete;

    uint32_t CPUID1() const { return cpuid_[0]; }
    uint32_t CPUID2() const { return cpuid_[1]; }
    uint32_t CPUID3() const { return cpuid_[2]; }
    uint32_t CPUID4() const { return cpuid_[3]; }
    uint32_t CpuType() const { return (cpuid_[0] >> 12) & 0x3; }
    uint32_t Family() const { return (cpuid_[0] >> 8) & 0xF; }
    uint32_t Model() const { return (cpuid_[0] >> 4) & 0xF; }
    uint32_t Stepping() const { return cpuid_[0] & 0xF; }
    const QString& Vendor() const { return vendor_; }
    const QString& Chip() const { return chip_; }
    int Count() const { return count_; }
    double Clock() const { return clock_; }
    double RawClock() const { return rawClock_; }
    const QString& Freq() const { return freq_; }
    bool Measurable() const { return measurable_; }
    bool Measuring() const { return measuring_; }

    EVENT_OnSpeed OnSpeedCalculated;

    _result KERNEL_GetCPUInfo();
    // Starts a clock measurement; _ERROR when the clock cannot be measured or
    // a measurement runs.
    _result Launch();
    // Ends a running measurement and waits for its worker.
    _result Stop();
    // The end of a measurement, on the window thread.
    void KERNEL_Terminator();

    // The chip name decoded from the identification (used where the
    // processor has no brand string): maker, family name and model name
    // joined by blanks, and " Overdrive" for an overdrive part.
    static QString DecodeChip(const QString& vendor, uint32_t family, uint32_t model, uint32_t cpuType);

private:
    static double Measure(const std::atomic<bool>& stop);

    bool hasCpuid_ = false;
    bool measurable_ = false;
    uint32_t cpuid_[4] = {};
    QString vendor_ = QStringLiteral("unknown");
    QString chip_;
    int count_ = 0;
    double clock_ = 0;
    double rawClock_ = 0;
    QString freq_;

    bool measuring_ = false;
    std::thread speedometer_;
    std::atomic<bool> stop_{false};
    double result_ = 0;
    uint64_t generation_ = 0;
    QObject context_;  // lives on the creating (window) thread
};

} // namespace sorvane
