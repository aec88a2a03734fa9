/*
 * Identifies the processor through the CPUID instruction and measures its clock by counting
 * time-stamp ticks against a raw system clock. Construction fills in the count, the name and
 * whether measuring is possible. Launch starts a worker thread that runs Measure; the result is
 * queued to the thread of context_, where KERNEL_Terminator stores it and calls OnSpeedCalculated.
 * Stop ends a running measurement early, and generation_ tells a result that arrives after that
 * from a current one.
 */
#include "qm_cpu.h"

#include "qm_format.h"
#include "qm_system.h"
#include "qm_trace.h"

#include <QMetaObject>

#include <chrono>
#include <cstring>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define SORVANE_X86 1
#endif

namespace sorvane {

namespace {

constexpr int kAttempts = 5;
constexpr int64_t kMeasureNs = 1'000'000'000;
constexpr auto kStep = std::chrono::milliseconds(20);

// CLOCK_MONOTONIC_RAW is not adjusted by time synchronisation, which would skew the ratio in
// Measure.
int64_t RawNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

_cpu::_cpu()
{
    TraceScope trace(10, u"_cpu.Create(%p):", static_cast<const void*>(this));
    trace.Exit(u"_cpu.Create(): ->");
#ifdef SORVANE_X86
    hasCpuid_ = __get_cpuid_max(0, nullptr) > 0;
#endif
    count_ = GetCpuCount();
    // KERNEL_GetCPUInfo also sets vendor_, so it has to run before DecodeChip below.
    if (KERNEL_GetCPUInfo() == _OK)
        measurable_ = (cpuid_[3] >> 4) & 1;  // time-stamp counter
    chip_ = CpuidBrand().simplified();
    if (chip_.isEmpty())
        chip_ = DecodeChip(vendor_, Family(), Model(), CpuType());
}

_cpu::~_cpu() { Discard(Stop(), "stopping always succeeds"); }

_result _cpu::KERNEL_GetCPUInfo()
{
    if (!hasCpuid_)
        return _ERROR;
#ifdef SORVANE_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    __get_cpuid(0, &a, &b, &c, &d);
    char vendor[13] = {};
    // CPUID leaf 0 gives the vendor in the order EBX, EDX, ECX: "Genu", "ineI" and "ntel" make
    // "GenuineIntel".
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    vendor_ = QString::fromLatin1(vendor, 12);
    __get_cpuid(1, &a, &b, &c, &d);
    cpuid_[0] = a;
    cpuid_[1] = b;
    cpuid_[2] = c;
    cpuid_[3] = d;
    return _OK;
#else
    return _ERROR;
#endif
}

QString _cpu::DecodeChip(const QString& vendor, uint32_t family, uint32_t model, uint32_t cpuType)
{
    QString maker, familyName, modelName;
    if (vendor == u"GenuineIntel") {
        maker = QStringLiteral("Intel");
        switch (family) {
        case 4: {
            familyName = QStringLiteral("486");
            // Indexed by model number; the empty string holds the place of model 6, so that 7 and
            // 8 meet their names.
            static const char* const models[] = {"DX", "DX", "SX", "DX2", "SL", "SX2", "", "DX2 Writeback", "DX4"};
            if (model < std::size(models))
                modelName = QString::fromLatin1(models[model]);
            break;
        }
        case 5:
            familyName = QStringLiteral("Pentium");
            if (model == 4)
                modelName = QStringLiteral("MMX");
            break;
        case 6:
            familyName = QStringLiteral("Pentium");
            switch (model) {
            case 1:
                modelName = QStringLiteral("Pro");
                break;
            case 3:
            case 5:
                modelName = QStringLiteral("II");
                break;
            case 6:
                familyName = QStringLiteral("Celeron");
                break;
            case 7:
            case 8:
                modelName = QStringLiteral("III");
                break;
            case 15:
                modelName = QStringLiteral("4");
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    // GenuineIntel with family 6, model 5 and type 0 gives "Intel Pentium II". Empty parts still
    // leave their separating spaces, so another vendor gives just two spaces.
    QString chip = maker + u' ' + familyName + u' ' + modelName;
    if (cpuType == 1 && !maker.isEmpty() && family >= 4 && family <= 6)
        chip += QStringLiteral(" Overdrive");
    return chip;
}

double _cpu::Measure(const std::atomic<bool>& stop)
{
#ifdef SORVANE_X86
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int64_t start = RawNanoseconds();
        const uint64_t ticks = __rdtsc();
        int64_t now = start;
        // Sleeping in short steps lets a stop take effect after about 20 ms instead of a full
        // second.
        while (now - start < kMeasureNs) {
            if (stop.load())
                return 0;
            std::this_thread::sleep_for(kStep);
            now = RawNanoseconds();
        }
        const uint64_t elapsedTicks = __rdtsc() - ticks;
        // Ticks per nanosecond times 1000 is MHz: 3,000,000,000 ticks in 1,000,000,000 ns give
        // 3000. The time actually elapsed is used, as the last sleep can overshoot the second.
        const double mhz = double(elapsedTicks) / double(now - start) * 1000.0;
        if (mhz > 0)
            return mhz;
    }
#else
    (void)stop;
#endif
    return 0;
}

_result _cpu::Launch()
{
    if (!measurable_ || measuring_)
        return _ERROR;
    // Assigning to a std::thread that is still joinable ends the program, so a finished worker is
    // joined first.
    if (speedometer_.joinable())
        speedometer_.join();
    measuring_ = true;
    stop_ = false;
    const uint64_t generation = ++generation_;
    speedometer_ = std::thread([this, generation] {
        const double mhz = Measure(stop_);
        QMetaObject::invokeMethod(
            &context_,
            [this, generation, mhz] {
                // If Launch made generation 1 and Stop raised it to 2, a result already queued
                // with 1 is dropped here.
                if (generation != generation_)
                    return;  // stopped meanwhile
                result_ = mhz;
                KERNEL_Terminator();
            },
            Qt::QueuedConnection);
    });
    Trace(10, u"_cpu.Launch: starting thread: %p", static_cast<const void*>(&speedometer_));
    return _OK;
}

_result _cpu::Stop()
{
    if (measuring_) {
        Trace(10, u"_cpu.Stop: waiting for Speedometer (%p, Thread=%x) to finish...", static_cast<const void*>(&speedometer_),
              static_cast<unsigned long long>(speedometer_.native_handle()));
        // Set before the join, which would otherwise wait for the whole measurement.
        stop_ = true;
        ++generation_;
        measuring_ = false;
    }
    if (speedometer_.joinable())
        speedometer_.join();
    return _OK;
}

void _cpu::KERNEL_Terminator()
{
    if (speedometer_.joinable())
        speedometer_.join();
    rawClock_ = clock_;
    clock_ = result_;
    freq_ = Format(u"%.1f Mhz", clock_);
    // Cleared before the callback, so that the callback can call Launch again.
    measuring_ = false;
    if (OnSpeedCalculated)
        OnSpeedCalculated(this, clock_, freq_);
}

} // namespace sorvane
