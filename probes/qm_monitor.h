// _monitor and its meters: one meter per watched performance counter
// (object, instance, counter), all refreshed from one shared reader, each
// turning the counter's raw samples into a number and a display text by the
// counter's type word.
//
// Meter classes: _nmeter (numbers), _cmeter (counters: values, rates,
// fractions with their base, elapsed times, queue lengths, precision
// timers), _tmeter (texts), _zmeter (counters without data). _nmeter and
// _cmeter share the 64-bit sample arithmetic of _i64meter.
//
// Division faults (a zero divisor) are caught and reported as the trace
// lines of the arithmetic say; they never raise. A fraction or precision
// counter whose base counter did not follow it in the block leaves no
// half-finished sample behind: the meter snoozes for that refresh.
#pragma once

#include "qm_pulse.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sorvane {

enum _meterkind : uint8_t { METER_KIND_NONE, METER_KIND_NUMBER, METER_KIND_COUNTER, METER_KIND_TEXT, METER_KIND_ZERO };
enum _metertime : uint8_t { METER_TIMER_NONE, METER_TIMER_TICK, METER_TIMER_100NS, METER_OBJECT_TIMER };
enum _meterdisplay : uint8_t {
    METER_DISPLAY_NO_SUFFIX,
    METER_DISPLAY_PER_SEC,
    METER_DISPLAY_PERCENT,
    METER_DISPLAY_SECONDS,
    METER_DISPLAY_UNSET,
};
enum _metersize : uint8_t { METER_SIZE_DWORD, METER_SIZE_LARGE, METER_SIZE_ZERO, METER_SIZE_VARIABLE };
enum _metercounter : uint8_t {
    METER_COUNTER_VALUE,
    METER_COUNTER_RATE,
    METER_COUNTER_FRACTION,
    METER_COUNTER_BASE,
    METER_COUNTER_ELAPSED,
    METER_COUNTER_QUEUELEN,
    METER_COUNTER_HISTOGRAM,
    METER_COUNTER_PRECISION,
};
enum _meternumber : uint8_t { METER_NUMBER_HEX, METER_NUMBER_DECIMAL, METER_NUMBER_DEC_1000 };
enum _meterflag : uint8_t { METER_FLAG_DELTA_COUNTER, METER_FLAG_DELTA_BASE, METER_FLAG_INVERSE, METER_FLAG_MULTI };

class _meterflags {
public:
    bool Has(_meterflag f) const { return bits_ & (1u << f); }
    void Add(_meterflag f) { bits_ |= uint8_t(1u << f); }
    void Remove(_meterflag f) { bits_ &= uint8_t(~(1u << f)); }

private:
    uint8_t bits_ = 0;
};

class _monitor;
class _meter;
using EVENT_OnMeter = std::function<void(_meter* Sender)>;

class _meter {
public:
    virtual ~_meter() = default;

    virtual _result Resolve() = 0;
    // Takes one delivered counter; _OK ends the instance, _CONTINUE asks for
    // the next counter with the same title index.
    virtual _result Feed(int CounterID, const uint8_t* PCounterData);
    virtual QString GetDisplay() = 0;
    virtual QString GetScaledDisplay() = 0;
    virtual void Reset();
    virtual void Snooze();
    // True while a sample waits for its second half (a fraction's base).
    virtual bool KERNEL_Pending() const { return false; }

    _result KERNEL_SetScale(double scale);
    _result KERNEL_SetPrecision(int precision);
    _result KERNEL_SetStyleDisplay(int style);
    // The update step after data arrived.
    void Settle();

    _meterkind Kind = METER_KIND_NONE;
    _metertime TimeStyle = METER_TIMER_NONE;
    _meterdisplay DisplayStyle = METER_DISPLAY_UNSET;
    _meterflags Flags;
    _monitor* Monitor = nullptr;
    _pulse* Reader = nullptr;
    bool Valid = false;
    int ObjectIndex = -1;
    QString InstanceName;
    int CounterIndex = -1;
    uint32_t CounterType = 0;
    _metersize SizeStyle = METER_SIZE_DWORD;
    bool ScaleSet = false;
    double Scale = 1.0;
    int Precision = 2;
    QString FormatText = QStringLiteral("%.2f%s");
    QString Suffix;
    double Multiplier = 1.0;
    QString Display;
    void* OwnerTag = nullptr;
    QString CounterName;
    QString Path;
    EVENT_OnMeter OnUpdate;
    EVENT_OnMeter OnSnooze;
    EVENT_OnMeter OnDestroy;
    bool GotData = false;

protected:
    explicit _meter(_meterkind kind) : Kind(kind) {}
};

// A meter of 64-bit samples. "Time" is the sample's timestamp, or for
// fraction and precision counters the base counter's raw value.
class _i64meter : public _meter {
public:
    _result Resolve() override;
    _result Feed(int CounterID, const uint8_t* PCounterData) override;
    QString GetDisplay() override;
    QString GetScaledDisplay() override;
    void Reset() override;
    virtual _result Solve() { return _OK; }
    virtual _result Store(int64_t raw);

    // value × multiplier × scale: what a gauge shows.
    double ScaledValue() const { return Value * Multiplier * Scale; }

    double Value = 0;
    int64_t X = 0;
    int64_t CurrentRaw = 0;
    int64_t PreviousRaw = 0;
    int64_t Y = 0;
    int64_t CurrentTime = 0;
    int64_t PreviousTime = 0;
    uint32_t Samples = 0;
    double Frequency = 0;

protected:
    using _meter::_meter;
};

class _nmeter final : public _i64meter {
public:
    _nmeter() : _i64meter(METER_KIND_NUMBER) {}
    _result Resolve() override;
    QString GetDisplay() override;
    QString GetScaledDisplay() override;

    _meternumber NumberStyle = METER_NUMBER_HEX;

private:
    QString DisplayWith(double multiplier) const;
};

class _cmeter final : public _i64meter {
public:
    explicit _cmeter(_metercounter subtype) : _i64meter(METER_KIND_COUNTER), Subtype(subtype), SavedSubtype(subtype) {}
    _result Solve() override;
    _result Store(int64_t raw) override;
    void Reset() override;
    bool KERNEL_Pending() const override { return Subtype == METER_COUNTER_BASE; }

    _metercounter Subtype;
    _metercounter SavedSubtype;
};

class _tmeter final : public _meter {
public:
    explicit _tmeter(bool ascii) : _meter(METER_KIND_TEXT), Ascii(ascii) {}
    _result Resolve() override { return _OK; }
    _result Feed(int CounterID, const uint8_t* PCounterData) override;
    QString GetDisplay() override;
    QString GetScaledDisplay() override { return GetDisplay(); }

    QString Text;
    bool Ascii;
};

class _zmeter final : public _meter {
public:
    _zmeter() : _meter(METER_KIND_ZERO) {}
    _result Resolve() override { return _OK; }
    _result Feed(int, const uint8_t*) override { return _OK; }
    QString GetDisplay() override { return {}; }
    QString GetScaledDisplay() override { return {}; }
};

class _monitor {
public:
    // source: null for the program's shared provider.
    explicit _monitor(PerfDataSource* source = nullptr, int osClass = GetOsClass());
    ~_monitor();
    _monitor(const _monitor&) = delete;
    _monitor& operator=(const _monitor&) = delete;

    _pulse& Reader() { return reader_; }

    // A meter for a counter picked from a snapshot (instance null for an
    // object without instances).
    _result Add(_meter*& Meter, const PerfObjectType* Object, const PerfCounterDefinition* Counter,
                const PerfInstanceDefinition* Instance);
    _result Add(_meter*& Meter, const QString& CounterName, uint32_t CounterType, int CounterIndex, const QString& InstanceName,
                int ObjectIndex);
    int Count() const { return int(meters_.size()); }
    _meter* Meter(int index) const;
    _result Delete(int index);
    _result Remove(_meter* meter);
    void KillMeters();

    // Refreshes one meter, or every meter when Meter is null.
    _result KERNEL_Update(_meter* Meter, uint32_t Interval);
    _result OnCounter(int CounterID, const uint8_t* PCounterData);

    int KERNEL_FindScope(int index) const;
    void KERNEL_AddScope(int index);
    void KERNEL_DelScope(int index);
    void KERNEL_BuildScope();
    const QString& ScopeText() const { return scope_; }

private:
    struct ScopeEntry {
        int Index;
        int Meters;
    };
    void KERNEL_Destroy(std::unique_ptr<_meter>& meter);

    _pulse reader_;
    std::vector<std::unique_ptr<_meter>> meters_;
    QString scope_;
    std::vector<ScopeEntry> scopes_;
    _meter* current_ = nullptr;
};

} // namespace sorvane
