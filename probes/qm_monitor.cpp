/*
 * Turns performance counters into values and display texts. Add decodes a counter's type bits into
 * a meter of the matching kind, and KERNEL_Update gathers one snapshot and walks it once for each
 * meter with the filters set to that meter. The walk calls OnCounter, which feeds the raw data to
 * current_, a pointer set only for the length of that walk. A meter that got its data then
 * settles, which computes the value, formats it and reports it; one that did not is snoozed and
 * loses its samples. The object indexes in use are counted, so a gather asks only for objects that
 * have meters.
 */
#include "qm_monitor.h"

#include "qm_format.h"
#include "qm_trace.h"

#include <cmath>
#include <cstring>

namespace sorvane {

namespace {

// a ÷ b, false on a division fault (zero divisor or a result out of range).
bool Quotient(double a, double b, double& out)
{
    if (b == 0)
        return false;
    const double q = a / b;
    // Catches overflow as well as bad operands. On any failure out is left untouched, so a call
    // that divides a value in place keeps the old one.
    if (!std::isfinite(q))
        return false;
    out = q;
    return true;
}

// Format takes a null string for a missing argument; texts that may be
// unset (an empty suffix, no instance) go in as empty strings.
QString Text(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }

} // namespace

// --- _meter --------------------------------------------------------------------------

_result _meter::Feed(int, const uint8_t*)
{
    // The base reads nothing from the data; it only records that the counter was found, which
    // KERNEL_Update checks after the walk.
    GotData = true;
    return _OK;
}

void _meter::Reset() { Valid = false; }

// Called when an update brought no usable data. The samples are dropped first, so OnSnooze sees a
// meter that is already invalid.
void _meter::Snooze()
{
    Trace(20, u"_meter.Snooze: \"%s\"", CounterName);
    Reset();
    if (OnSnooze)
        OnSnooze(this);
}

_result _meter::KERNEL_SetScale(double scale)
{
    // Written as a negated range so that NaN is refused too: every comparison with NaN is false.
    if (!(scale >= 1e-10 && scale <= 1e9)) {
        TraceAssert(false, u"_meter.KERNEL_SetScale: too big Scale: %f", scale);
        return _ERROR;
    }
    Scale = scale;
    // Marks the scale as chosen, which stops _i64meter::Feed from replacing it with the counter's
    // default.
    ScaleSet = true;
    return _OK;
}

_result _meter::KERNEL_SetPrecision(int precision)
{
    if (precision < 0 || precision > 10) {
        TraceAssert(false, u"_meter.KERNEL_SetPrecision: too big Precision: %d", precision);
        return _ERROR;
    }
    Precision = precision;
    // The doubled percent signs survive this first formatting: a precision of 2 gives "%.2f%s",
    // which later takes the value and the suffix.
    FormatText = Format(u"%%.%df%%s", precision);
    return _OK;
}

_result _meter::KERNEL_SetStyleDisplay(int style)
{
    switch (style) {
    case METER_DISPLAY_NO_SUFFIX:
    case METER_DISPLAY_UNSET:
        Suffix.clear();
        break;
    case METER_DISPLAY_PER_SEC:
        Suffix = QStringLiteral("/sec");
        break;
    case METER_DISPLAY_PERCENT:
        Suffix = QStringLiteral("%");
        break;
    case METER_DISPLAY_SECONDS:
        Suffix = QStringLiteral(" secs");
        break;
    default:
        // Returns before DisplayStyle and Multiplier are touched, so the previous style stays
        // whole.
        TraceAssert(false, u"_meter.KERNEL_SetStyleDisplay: invalid Style: %d", style);
        return _ERROR;
    }
    DisplayStyle = _meterdisplay(style);
    // Percent counters are computed as fractions, so 0.25 is multiplied here to show as 25%.
    Multiplier = style == METER_DISPLAY_PERCENT ? 100.0 : 1.0;
    return _OK;
}

void _meter::Settle()
{
    // Has to be set before GetDisplay, which returns an empty text for a meter that is not valid.
    Valid = true;
    const _result resolved = Resolve();
    Display = GetDisplay();
    // The display text is renewed even when Resolve fails, but the callback runs only on success.
    // It comes last, when value and text agree.
    if (resolved == _OK && OnUpdate)
        OnUpdate(this);
}

// --- _i64meter ----------------------------------------------------------------------------

_result _i64meter::Feed(int, const uint8_t* PCounterData)
{
    GotData = true;
    int64_t raw = 0;
    Discard(Reader->GetData(Reader->CurrentCounter, PCounterData, raw), "a value that cannot be read stays 0");
    // The default scale is a power of ten, so -3 gives 0.001. It is applied once, because a
    // successful KERNEL_SetScale sets ScaleSet, and a scale set earlier by the caller wins.
    if (!ScaleSet && Reader->CurrentCounter)
        Discard(KERNEL_SetScale(std::pow(10.0, Reader->CurrentCounter->DefaultScale)), "a value out of range is asserted inside and the previous one stays");
    // Store is overridden in _cmeter, where it may ask for a second value by returning _CONTINUE.
    return Store(raw);
}

_result _i64meter::Store(int64_t raw)
{
    // The current sample moves to the previous place before it is overwritten; Resolve takes its
    // differences from these pairs. The time must be shifted along with the raw value.
    PreviousRaw = CurrentRaw;
    CurrentRaw = raw;
    PreviousTime = CurrentTime;
    const PerfDataBlock* block = Reader->DataBlock();
    const PerfObjectType* object = Reader->CurrentObject;
    switch (TimeStyle) {
    case METER_TIMER_TICK:
        CurrentTime = block->PerfTime;
        Frequency = double(block->PerfFreq);
        break;
    // Frequency is not set here: the 100 ns unit is fixed, so there is no clock rate to read from
    // the data.
    case METER_TIMER_100NS:
        CurrentTime = block->PerfTime100nSec;
        break;
    case METER_OBJECT_TIMER:
        CurrentTime = object->PerfTime;
        Frequency = double(object->PerfFreq);
        break;
    default:
        break;
    }
    return _OK;
}

_result _i64meter::Resolve()
{
    // X and Y are differences only when the type's delta flags ask for it. Raw values of 500 and
    // then 800 give X = 300 with the flag and X = 800 without.
    X = Flags.Has(METER_FLAG_DELTA_COUNTER) ? CurrentRaw - PreviousRaw : CurrentRaw;
    Y = Flags.Has(METER_FLAG_DELTA_BASE) ? CurrentTime - PreviousTime : CurrentTime;
    ++Samples;
    Discard(Solve(), "a sample that cannot be solved is asserted inside");
    if (Kind == METER_KIND_COUNTER) {
        if (TimeStyle == METER_TIMER_TICK) {
            // Solve leaves a rate per tick. A count of 300 over 2,000,000 ticks is 0.00015, and at
            // 1,000,000 ticks a second this makes it 150 per second.
            Value *= Frequency;
        } else if (TimeStyle == METER_OBJECT_TIMER) {
            // Here a value in object ticks is turned into seconds. With a Frequency of 0 the value
            // stays as Solve left it.
            if (!Quotient(Value, Frequency, Value))
                TraceAssert(false, u"_meter.Resolve: \"%s\": METER_OBJECT_TIMER: division by Zero", CounterName);
        }
    }
    // Applied last, to a finished fraction: a counter of idle time at 0.3 becomes a load of 0.7.
    if (Flags.Has(METER_FLAG_INVERSE))
        Value = 1 - Value;
    // A failed Solve is not passed on, so Settle still reports the meter, with whatever Value
    // holds.
    return _OK;
}

QString _i64meter::GetDisplay()
{
    return Valid ? Format(FormatText, Value * Multiplier, Text(Suffix)) : QString();
}

QString _i64meter::GetScaledDisplay() { return Format(FormatText, Value * Multiplier * Scale, Text(Suffix)); }

void _i64meter::Reset()
{
    _meter::Reset();
    // Clearing both samples means the first one after a reset is compared with 0: a raw value of
    // 5000 then gives a delta of 5000, not the change since the last reading.
    CurrentRaw = PreviousRaw = 0;
    CurrentTime = PreviousTime = 0;
    Value = 0;
}

// --- _nmeter ----------------------------------------------------------------------------------

_result _nmeter::Resolve()
{
    // Plain numbers are shown as read, so the delta, time and inverse steps of _i64meter are left
    // out.
    Value = double(CurrentRaw);
    return _OK;
}

// Serves both displays; they differ only in the factor, Multiplier for the plain one and Scale for
// the scaled one.
QString _nmeter::DisplayWith(double multiplier) const
{
    if (!Valid)
        return {};
    switch (NumberStyle) {
    case METER_NUMBER_HEX:
        // The fraction is cut off, not rounded, since hex needs a whole number: 255.9 shows as
        // 0xff.
        return Format(u"0x%x%s", static_cast<long long>(std::trunc(Value * multiplier)), Text(Suffix));
    case METER_NUMBER_DECIMAL:
        return Format(FormatText, Value * multiplier, Text(Suffix));
    case METER_NUMBER_DEC_1000:
        // Shown in thousands, so 12000 reads as 12.
        return Format(FormatText, Value * multiplier / 1000, Text(Suffix));
    default:
        TraceAssert(false, u"_nmeter.GetDisplay: unknown Style: %d", int(NumberStyle));
        return {};
    }
}

QString _nmeter::GetDisplay() { return DisplayWith(Multiplier); }

QString _nmeter::GetScaledDisplay() { return DisplayWith(Scale); }

// --- _cmeter ------------------------------------------------------------------------------------

_result _cmeter::Store(int64_t raw)
{
    const PerfDataBlock* block = Reader->DataBlock();
    const PerfObjectType* object = Reader->CurrentObject;
    switch (Subtype) {
    case METER_COUNTER_FRACTION:
    case METER_COUNTER_PRECISION:
        PreviousRaw = CurrentRaw;
        CurrentRaw = raw;
        switch (TimeStyle) {
        case METER_TIMER_TICK:
            Frequency = double(block->PerfFreq);
            break;
        case METER_TIMER_100NS:
            if (Subtype == METER_COUNTER_FRACTION)
                Frequency = 0;
            else if (!Quotient(10000000.0, double(block->PerfTime100nSec), Frequency))
                Frequency = 1.0;
            break;
        case METER_OBJECT_TIMER:
            Frequency = double(object->PerfFreq);
            break;
        default:
            break;
        }
        // Kept so that the base part, or Reset after a walk that ended early, can restore the real
        // subtype.
        SavedSubtype = Subtype;
        Subtype = METER_COUNTER_BASE;
        return _CONTINUE;
    case METER_COUNTER_BASE:
        PreviousTime = CurrentTime;
        // For these subtypes the time fields hold the base counter, not a clock, so Y and
        // deltaTime are counts of the base.
        CurrentTime = raw;
        Subtype = SavedSubtype;
        return _OK;
    default:
        return _i64meter::Store(raw);
    }
}

void _cmeter::Reset()
{
    _i64meter::Reset();
    // A walk that ended between value and base leaves the meter waiting for a base. Without this
    // the next value would be taken as that base.
    if (Subtype == METER_COUNTER_BASE)
        Subtype = SavedSubtype;
}

_result _cmeter::Solve()
{
    // Plain differences whatever the type's flags say, while X and Y, set by Resolve just before,
    // follow the flags.
    const double deltaRaw = double(CurrentRaw - PreviousRaw);
    const double deltaTime = double(CurrentTime - PreviousTime);
    switch (Subtype) {
    case METER_COUNTER_VALUE:
        Value = double(X);
        return _OK;
    case METER_COUNTER_RATE:
        // Two samples with the same time have no rate; that is asserted and shown as 0.
        if (!Quotient(double(X), deltaTime, Value)) {
            TraceAssert(false, u"_cmeter.Solve: \"%s\": METER_COUNTER_RATE: division by Zero", CounterName);
            Value = 0;
        }
        return _OK;
    case METER_COUNTER_FRACTION: {
        TimeStyle = METER_TIMER_NONE;  // no time-base step in Resolve
        bool ok = true;
        switch (DisplayStyle) {
        case METER_DISPLAY_NO_SUFFIX:
            ok = Quotient(deltaRaw, deltaTime, Value);
            break;
        case METER_DISPLAY_PERCENT:
            // A value of 30 on a base of 120 gives 0.25, which Multiplier turns into 25%.
            ok = Quotient(double(X), double(Y), Value);
            break;
        case METER_DISPLAY_SECONDS:
            // The mean time of one operation: 6,000,000 ticks over 3 operations is 2,000,000
            // ticks, or 2 seconds at 1,000,000 ticks a second.
            ok = Quotient(deltaRaw, deltaTime, Value) && Quotient(Value, Frequency, Value);
            break;
        case METER_DISPLAY_PER_SEC:
            TraceAssert(false, u"_cmeter.Solve: \"%s\": METER_COUNTER_FRACTION: METER_DISPLAY_PER_SEC: do not know how to calculate",
                        CounterName);
            return _ERROR;
        default:
            TraceAssert(false, u"_cmeter.Solve: \"%s\": METER_COUNTER_FRACTION: unsupported FRACTION", CounterName);
            return _ERROR;
        }
        // No assertion here: a base that did not move just means nothing happened between the
        // samples, and that shows as 0.
        if (!ok)
            Value = 0;
        return _OK;
    }
    case METER_COUNTER_BASE:
        TraceAssert(false, u"_cmeter.Solve: \"%s\": METER_COUNTER_BASE: not applicable", CounterName);
        return _ERROR;
    case METER_COUNTER_ELAPSED:
        // The raw value is a start time, so a start at 400 and a clock at 1000 give 600 ticks;
        // Resolve converts them to seconds for an object timer.
        Value = double(Y - X);
        return _OK;
    case METER_COUNTER_QUEUELEN:
        if (!Quotient(deltaRaw, deltaTime, Value))
            Value = 0;
        return _OK;
    case METER_COUNTER_HISTOGRAM:
        return _OK;
    case METER_COUNTER_PRECISION:
        if (!Quotient(double(X), double(Y), Value) || !Quotient(Value, Frequency, Value))
            Value = 0;
        return _OK;
    }
    return _OK;
}

// --- _tmeter ------------------------------------------------------------------------------------

_result _tmeter::Feed(int, const uint8_t* PCounterData)
{
    GotData = true;
    const PerfCounterDefinition* counter = Reader->CurrentCounter;
    // Cleared first, so a missing counter or value leaves an empty text and not the previous one.
    Text.clear();
    if (!counter || !PCounterData)
        return _OK;
    // The value fills the counter's declared size, up to its first null.
    const uint32_t size = counter->CounterSize;
    if (Ascii) {
        const auto* bytes = reinterpret_cast<const char*>(PCounterData);
        // The length is bounded by the declared size because a value that fills it completely has
        // no closing null.
        Text = QString::fromLatin1(bytes, qsizetype(strnlen(bytes, size)));
    } else {
        qsizetype chars = 0;
        // Characters are copied out one by one because the data may not be aligned for char16_t.
        // Halving the size ignores an odd last byte: 7 bytes hold at most 3 characters.
        for (char16_t c; chars < qsizetype(size / 2); ++chars) {
            std::memcpy(&c, PCounterData + chars * 2, 2);
            if (c == 0)
                break;
        }
        // The string gets its length first, so that the copy below has room to write into.
        Text.resize(chars);
        std::memcpy(Text.data(), PCounterData, std::size_t(chars) * 2);
    }
    return _OK;
}

QString _tmeter::GetDisplay() { return Valid ? Text + Suffix : QString(); }

// --- _monitor --------------------------------------------------------------------------------------

_monitor::_monitor(PerfDataSource* source, int osClass) : reader_(source, osClass)
{
    // The callback holds this monitor's address, so a monitor must stay where it was built.
    reader_.OnCounter = [this](int counter, const uint8_t* data) { return OnCounter(counter, data); };
}

// Goes through KillMeters so that each remaining meter still gets its OnDestroy call while the
// monitor's members exist.
_monitor::~_monitor() { KillMeters(); }

_result _monitor::Add(_meter*& Meter, const PerfObjectType* Object, const PerfCounterDefinition* Counter,
                      const PerfInstanceDefinition* Instance)
{
    Meter = nullptr;
    if (!Object || !Counter)
        return _ERROR;
    return Add(Meter, _pulse::GetName(int(Counter->CounterNameTitleIndex)), Counter->CounterType,
               int(Counter->CounterNameTitleIndex), _pulse::GetInstanceName(Instance), int(Object->ObjectNameTitleIndex));
}

_result _monitor::Add(_meter*& Meter, const QString& CounterName, uint32_t CounterType, int CounterIndex,
                      const QString& InstanceName, int ObjectIndex)
{
    // Cleared at once, so a caller that ignores the result is left with null on failure and not an
    // old pointer.
    Meter = nullptr;
    std::unique_ptr<_meter> meter;
    switch (CounterType & PERF_TYPE_MASK) {
    case PERF_TYPE_NUMBER: {
        auto number = std::make_unique<_nmeter>();
        const uint32_t style = (CounterType & PERF_NUMBER_MASK) >> 16;
        // Styles above the known ones fall back to hex, so the cast cannot give a number style
        // that DisplayWith would refuse.
        number->NumberStyle = style <= METER_NUMBER_DEC_1000 ? _meternumber(style) : METER_NUMBER_HEX;
        meter = std::move(number);
        break;
    }
    case PERF_TYPE_COUNTER: {
        const auto subtype = _metercounter((CounterType & PERF_COUNTER_MASK) >> 16);
        // A base is only the second part of another counter, read by _cmeter::Store, and means
        // nothing as a meter of its own.
        if (subtype == METER_COUNTER_BASE) {
            TraceAssert(false, u"_monitor.Add: PERF_COUNTER_BASE: inavlid (not applicable)");
            return _ERROR;
        }
        meter = std::make_unique<_cmeter>(subtype);
        break;
    }
    case PERF_TYPE_TEXT:
        meter = std::make_unique<_tmeter>((CounterType & PERF_TEXT_MASK) == PERF_TEXT_ASCII);
        break;
    default:
        meter = std::make_unique<_zmeter>();
        break;
    }

    meter->SizeStyle = _metersize((CounterType & PERF_SIZE_MASK) >> 8);
    if (meter->SizeStyle == METER_SIZE_VARIABLE && meter->Kind != METER_KIND_TEXT)
        TraceAssert(false, u"_monitor.Add: PERF_SIZE_VARIABLE_LEN is not supported yet");
    switch (CounterType & PERF_TIMER_MASK) {
    case PERF_TIMER_TICK:
        meter->TimeStyle = METER_TIMER_TICK;
        break;
    case PERF_TIMER_100NS:
        meter->TimeStyle = METER_TIMER_100NS;
        break;
    case PERF_OBJECT_TIMER:
        meter->TimeStyle = METER_OBJECT_TIMER;
        break;
    default:
        // The meter is still added and keeps the time style it was built with.
        TraceAssert(false, u"_monitor.Add: unknown Time style");
        break;
    }
    if (CounterType & PERF_DELTA_COUNTER)
        meter->Flags.Add(METER_FLAG_DELTA_COUNTER);
    if (CounterType & PERF_DELTA_BASE)
        meter->Flags.Add(METER_FLAG_DELTA_BASE);
    if (CounterType & PERF_INVERSE_COUNTER)
        meter->Flags.Add(METER_FLAG_INVERSE);
    if (CounterType & PERF_MULTI_COUNTER)
        meter->Flags.Add(METER_FLAG_MULTI);
    Discard(meter->KERNEL_SetStyleDisplay(int((CounterType & PERF_DISPLAY_MASK) >> 28)), "a value out of range is asserted inside and the previous one stays");

    meter->CounterName = CounterName;
    meter->ObjectIndex = ObjectIndex;
    meter->CounterIndex = CounterIndex;
    meter->InstanceName = InstanceName;
    meter->CounterType = CounterType;
    meter->Path = Format(u"%s/%s/%s", Text(_pulse::GetName(ObjectIndex)), Text(InstanceName), Text(CounterName));
    // A plain pointer to a member of this monitor, so a meter must not outlive it.
    meter->Reader = &reader_;
    meter->Monitor = this;
    // Also builds FormatText, which the displays need: no decimals for plain numbers and two for
    // the other kinds.
    Discard(meter->KERNEL_SetPrecision(meter->Kind == METER_KIND_NUMBER ? 0 : 2), "a value out of range is asserted inside and the previous one stays");
    meter->Reset();

    // The monitor keeps ownership. The pointer holds while meters_ grows, since only the
    // unique_ptrs move, and ends when the meter is deleted.
    Meter = meter.get();
    meters_.push_back(std::move(meter));
    KERNEL_AddScope(ObjectIndex);
    return _OK;
}

_meter* _monitor::Meter(int index) const
{
    return index >= 0 && index < Count() ? meters_[std::size_t(index)].get() : nullptr;
}

void _monitor::KERNEL_Destroy(std::unique_ptr<_meter>& meter)
{
    // Called before the meter is freed, so that the receiver can still read it and drop its own
    // pointers.
    if (meter && meter->OnDestroy)
        meter->OnDestroy(meter.get());
    // Keeps OnCounter from feeding a meter that is gone if one is destroyed during its own walk.
    if (current_ == meter.get())
        current_ = nullptr;
    meter.reset();
}

_result _monitor::Delete(int index)
{
    if (index < 0 || index >= Count())
        return _ERROR;
    // Comes first because ObjectIndex is read from the meter that the next line destroys.
    KERNEL_DelScope(meters_[std::size_t(index)]->ObjectIndex);
    KERNEL_Destroy(meters_[std::size_t(index)]);
    meters_.erase(meters_.begin() + index);
    return _OK;
}

_result _monitor::Remove(_meter* meter)
{
    for (int i = 0; i < Count(); ++i)
        if (meters_[std::size_t(i)].get() == meter)
            return Delete(i);
    return _ERROR;
}

void _monitor::KillMeters()
{
    for (auto& meter : meters_)
        KERNEL_Destroy(meter);
    meters_.clear();
}

// Updates one meter, or all of them for null. A result of _OK means the snapshot was read; whether
// a given meter got data shows in its Valid flag.
_result _monitor::KERNEL_Update(_meter* Meter, uint32_t)
{
    if (Meter) {
        // One meter needs only its own object, so the gather is narrowed to that one.
        reader_.SetScope(QString::number(Meter->ObjectIndex));
    } else {
        if (meters_.empty())
            return _OK;
        reader_.SetScope(scope_);
    }
    // One gather serves the whole loop below, so meters updated together show the same moment. If
    // it fails, the meters keep their last values and are not snoozed.
    const _result gathered = reader_.Gather();
    if (gathered != _OK)
        return gathered;

    const auto refresh = [this](_meter* m) {
        current_ = m;
        // Each meter has its own filters, and they must be in place before Distribute, so that the
        // walk calls back for this meter's counter only.
        reader_.SetCounterIDFilter(m->CounterIndex);
        reader_.SetInstanceNameFilter(m->InstanceName);
        reader_.SetObjectIDFilter(m->ObjectIndex);
        // Cleared before the walk, or data from the last update would hide that the counter is now
        // missing.
        m->GotData = false;
        const _result walked = reader_.Distribute();
        current_ = nullptr;
        // _CANCEL is the normal end, as OnCounter stops the walk once the meter has its data.
        // After a real error the meter is neither settled nor snoozed.
        if (walked != _OK && walked != _CANCEL)
            return;
        if (m->GotData && !m->KERNEL_Pending())
            m->Settle();
        else
            m->Snooze();
    };
    if (Meter) {
        refresh(Meter);
    } else {
        // An index with the size read on each pass still works when a callback adds a meter and
        // meters_ is reallocated.
        for (std::size_t i = 0; i < meters_.size(); ++i)
            refresh(meters_[i].get());
    }
    return _OK;
}

_result _monitor::OnCounter(int CounterID, const uint8_t* PCounterData)
{
    // Outside a walk there is nobody to feed, so the reader is told to stop.
    if (!current_)
        return _CANCEL;
    // The meter's answer is turned round for the reader: _OK means the meter is done and the walk
    // can stop, _CONTINUE means it wants another value and the walk goes on.
    switch (current_->Feed(CounterID, PCounterData)) {
    case _OK:
        return _CANCEL;
    case _CONTINUE:
        return _OK;
    case _CANCEL:
        return _CANCEL;
    default:
        return _ERROR;
    }
}

int _monitor::KERNEL_FindScope(int index) const
{
    for (std::size_t i = 0; i < scopes_.size(); ++i)
        if (scopes_[i].Index == index)
            return int(i);
    return -1;
}

void _monitor::KERNEL_AddScope(int index)
{
    const int at = KERNEL_FindScope(index);
    if (at >= 0) {
        // Meters of one object share an entry: a second meter on object 238 raises its count to 2
        // and the scope text need not change.
        ++scopes_[std::size_t(at)].Meters;
        return;
    }
    scopes_.push_back({index, 1});
    KERNEL_BuildScope();
}

void _monitor::KERNEL_DelScope(int index)
{
    const int at = KERNEL_FindScope(index);
    if (at < 0) {
        TraceAssert(false, u"_monitor.KERNEL_DelScope: could not find Scope %d", index);
        return;
    }
    // The object stays in the scope until its last meter is deleted.
    if (scopes_[std::size_t(at)].Meters > 1) {
        --scopes_[std::size_t(at)].Meters;
        return;
    }
    scopes_.erase(scopes_.begin() + at);
    KERNEL_BuildScope();
}

void _monitor::KERNEL_BuildScope()
{
    scope_.clear();
    // Objects 238 and 4 give "238 4 ", the space-separated list that KERNEL_Update hands to the
    // reader.
    for (const ScopeEntry& entry : scopes_)
        scope_ += QString::number(entry.Index) + u' ';
}

} // namespace sorvane
