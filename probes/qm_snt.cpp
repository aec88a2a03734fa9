/*
 * Binds a gauge to one counter meter that the monitor makes and destroys; the readout itself holds
 * only a pointer and a stored identity. Settings are loaded into Identity, Ignite asks the monitor
 * for a meter made from it, and AttachMeter hooks in the handlers that carry readings to Free and
 * the gauge note. Saving runs the other way: the meter's present state is copied into Identity and
 * then written. The pointer can be null after a refusal or after the monitor destroys the meter,
 * so later calls test it.
 */
#include "qm_snt.h"

#include "qm_texts.h"
#include "qm_trace.h"
#include "sorv_nt_pages.h"

namespace sorvane {

namespace {
QString Text(int n)
{
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(n) : QString();
}
} // namespace

_snt::_snt(_sentinel* owner, _monitor* monitor) : _gspeeder(owner), monitor_(monitor)
{
    Name = QStringLiteral("nt");
    Total = 100;
    Options.Add(SPEEDER_NO_ADD).Add(SPEEDER_OWN_PAGE).Remove(SPEEDER_USED);
    GaugeText = GAUGE_NOTE;
}

_snt::~_snt()
{
    if (meter_ && monitor_) {
        // The handler captures this, so it is taken off first; the removal then cannot call back
        // into a readout that is being destroyed.
        meter_->OnDestroy = nullptr;
        Discard(monitor_->Remove(meter_), "the monitor destroys the meter");
    }
}

// Written from the meter while there is one; the stored identity otherwise.
const LairTable<_snt>& _snt::StoredKeys()
{
    using K = LairKeys<_snt>;
    using I = MeterIdentity;
    // Saved settings are found by these names, so MExtenstion has to keep its spelling or a stored
    // suffix would be lost. CounterType passes through int and back with all 32 bits kept.
    static const LairTable<_snt> table = {
        K::String(u"MName", &_snt::Identity, &I::CounterName),
        K::Int(u"MObject", &_snt::Identity, &I::ObjectIndex),
        K::String(u"MInstance", &_snt::Identity, &I::InstanceName),
        K::Int(u"MCounter", &_snt::Identity, &I::CounterIndex),
        K::Int(u"MCounterType", [](const _snt& s) { return int(s.Identity.CounterType); },
               [](_snt& s, int v) { s.Identity.CounterType = uint32_t(v); }),
        K::Float(u"MScale", &_snt::Identity, &I::Scale),
        K::Float(u"MLimit", &_snt::Total),
        K::Int(u"MPrecision", &_snt::Identity, &I::Precision),
        K::String(u"MExtenstion", &_snt::Identity, &I::Suffix),
        K::Bool(u"MHex", &_snt::Identity, &I::Hex),
    };
    return table;
}

void _snt::Remember()
{
    if (!meter_)
        return;
    Identity.CounterName = meter_->CounterName;
    Identity.ObjectIndex = meter_->ObjectIndex;
    Identity.InstanceName = meter_->InstanceName;
    Identity.CounterIndex = meter_->CounterIndex;
    Identity.CounterType = meter_->CounterType;
    Identity.Scale = meter_->Scale;
    Identity.Precision = meter_->Precision;
    Identity.Suffix = meter_->Suffix;
    // Only a number meter has a number style; for another kind the cast gives null and Hex becomes
    // false.
    auto* number = dynamic_cast<_nmeter*>(meter_);
    Identity.Hex = number && number->NumberStyle == METER_NUMBER_HEX;
}

void _snt::SaveOwnOptions(const QString&, _lair& s)
{
    Remember();
    Discard(SaveTable(s, StoredKeys(), *this), kWriteTraced);
}

void _snt::LoadOwnOptions(const QString&, _lair& s) { LoadTable(s, StoredKeys(), *this); }

_result _snt::GlueLoadedMeter(const MonitorNode& node)
{
    Identity.CounterName = node.CounterName;
    Identity.ObjectIndex = node.ObjectIndex;
    Identity.InstanceName = node.InstanceName;
    Identity.CounterIndex = node.CounterIndex;
    Identity.CounterType = node.CounterType;
    if (meter_) {
        TraceAssert(false, u"_snt.GlueLoadedMeter: Meter already exists: REJECTED");
        return _ERROR;
    }
    if (!monitor_ || monitor_->Add(meter_, node.CounterName, node.CounterType, node.CounterIndex, node.InstanceName, node.ObjectIndex) != _OK) {
        // A refusal leaves the pointer null, which is what the tests in the other methods rely on.
        meter_ = nullptr;
        return _ERROR;
    }
    AttachMeter();
    Remember();  // scale and precision as the counter gives them
    return _OK;
}

_result _snt::GlueLoadedMeter()
{
    if (meter_) {
        TraceAssert(false, u"_snt.GlueLoadedMeter: Meter already exists: REJECTED");
        return _ERROR;
    }
    const MeterIdentity& id = Identity;
    if (!monitor_ || monitor_->Add(meter_, id.CounterName, id.CounterType, id.CounterIndex, id.InstanceName, id.ObjectIndex) != _OK) {
        meter_ = nullptr;
        return _ERROR;
    }
    // The stored scale, precision, suffix and number style replace the counter's own before the
    // handlers are attached, so the first update already uses them.
    Discard(meter_->KERNEL_SetScale(id.Scale), "an invalid stored scale keeps the counter's");
    Discard(meter_->KERNEL_SetPrecision(id.Precision), "an invalid stored precision keeps the counter's");
    meter_->Suffix = id.Suffix;
    if (auto* number = dynamic_cast<_nmeter*>(meter_))
        number->NumberStyle = id.Hex ? METER_NUMBER_HEX : METER_NUMBER_DECIMAL;
    AttachMeter();
    return _OK;
}

void _snt::AttachMeter()
{
    meter_->OwnerTag = this;
    meter_->OnUpdate = [this](_meter*) { KERNEL_OnUpdate(); };
    // The meter is kept while it has no data, so a later update can fill the gauge again through
    // the same handlers.
    meter_->OnSnooze = [this](_meter*) {
        Free = 0;
        ShowError(Text(kTextCounterNotFound));
        SetFreeText(QString());
    };
    meter_->OnDestroy = [this](_meter*) { meter_ = nullptr; };
}

void _snt::KERNEL_OnUpdate()
{
    if (!meter_)
        return;
    GaugeNote = meter_->GetScaledDisplay();
    // A meter that is no _i64meter fails the cast; then only the note changes and Free keeps its
    // value.
    if (auto* value = dynamic_cast<_i64meter*>(meter_))
        Free = value->ScaledValue();
}

void _snt::ShowTotal() { SetTotalText(path_); }

void _snt::ShowFree() { SetFreeText(meter_ && meter_->Valid ? meter_->GetDisplay() : QString()); }

_result _snt::GetVariable(const QString& name, SpeederValue& value)
{
    if (name != u"v" || !meter_)
        return _gspeeder::GetVariable(name, value);
    // The kind decides which static cast is valid, so a new kind needs its own case here.
    switch (meter_->Kind) {
    case METER_KIND_NUMBER:
        // Ties go to the even integer: 2.5 gives 2 and 3.5 gives 4.
        value = {SpeederValue::Integer, RoundHalfEven(static_cast<const _i64meter*>(meter_)->Value), {}};
        break;
    case METER_KIND_COUNTER:
        value = {SpeederValue::Float, 0, {}, static_cast<const _i64meter*>(meter_)->Value};
        break;
    case METER_KIND_TEXT:
        value = {SpeederValue::String, 0, meter_->GetDisplay().left(255)};
        break;
    default:
        value = {SpeederValue::Integer, 0, {}};
        break;
    }
    return _OK;
}

void _snt::Ignite()
{
    _gspeeder::Ignite();
    // A meter already made from a tree node is kept; only without one is the stored identity used.
    if (!meter_ && GlueLoadedMeter() != _OK)
        Trace(1, u"_snt.Ignite: \"%s\": counter %d of object %d not found", Name, Identity.CounterIndex, Identity.ObjectIndex);
}

void _snt::Start()
{
    _gspeeder::Start();
    // ShowTotal prints this copy, so it is taken first; the caption also outlives the meter.
    path_ = meter_ ? meter_->Path : QString();
    ShowTotal();
    ShowNotice(Text(kTextCounterWaiting));
}

void _snt::SetDefaults()
{
    _gspeeder::SetDefaults();
    IconMuseum = 36;
}

int _snt::RefreshDisplay(bool force)
{
    // Without a valid reading the base class is not called, so it cannot draw over the waiting or
    // error text.
    if (!meter_ || !meter_->Valid)
        return 0;
    return _gspeeder::RefreshDisplay(force);
}

bool _snt::OnCreateDesigner(QWidget* page)
{
    (new CounterPage(page, this))->show();
    return true;
}

} // namespace sorvane
