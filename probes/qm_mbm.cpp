/*
 * Reads motherboard sensors into one set of records and shows one of them on a gauge. Probe picks
 * the source, shares before hwmon, and LoadLabels and Refresh fill records_ from whichever it
 * picked. The value getters answer from those records without touching the source, so they are as
 * new as the last fill. On each refresh the gauge has the reader probe again, then either shows an
 * error once or takes the value as text and as a number. The reader is not owned by the gauge and
 * must be set before the gauge starts.
 */
#include "qm_mbm.h"

#include "hwmon.h"
#include "qm_lair_table.h"
#include "qm_texts.h"
#include "qm_trace.h"

#include <cmath>

namespace sorvane {

namespace {

QString Text(int number)
{
    // Without a text service the result is empty, which GetDeviceName takes as the sign to use its
    // built-in English name.
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(number) : QString();
}

// Guards the array index: a negative number cast to size_t would become a huge one.
bool ValidSensor(int sensor) { return sensor >= 0 && sensor < SENSORS_PER_DEVICE; }

} // namespace

_mbm::_mbm(QObject* owner, std::string sharePrefix, std::string sysRoot)
    : QObject(owner), shares_(std::move(sharePrefix)), sysRoot_(std::move(sysRoot))
{
    // The order matters: LoadLabels reads from source_ and layout_, which Probe sets, and it is
    // skipped when no source answered.
    unavailable_ = !Probe() || LoadLabels() != _OK;
}

bool _mbm::Probe()
{
    // Shares win even when hwmon is there too, and since CheckAvailable probes again each time,
    // source_ can change while the program runs. When neither source answers, source_ keeps its
    // last value.
    if (shares_.Probe(layout_)) {
        source_ = SENSOR_SOURCE_SHARES;
        return true;
    }
    // A scratch record, so that testing for hwmon does not overwrite the readings in records_.
    SensorRecords probe;
    if (ReadHwmon(sysRoot_, probe)) {
        source_ = SENSOR_SOURCE_HWMON;
        return true;
    }
    return false;
}

_result _mbm::Refresh()
{
    // Hwmon has a single read for names and values, so this and LoadLabels make the same call for
    // it; only the shares tell the two apart.
    const bool ok = source_ == SENSOR_SOURCE_SHARES ? shares_.ReadValues(layout_, records_) : ReadHwmon(sysRoot_, records_);
    unavailable_ = !ok;
    return ok ? _OK : _ERROR;
}

_result _mbm::LoadLabels()
{
    const bool ok = source_ == SENSOR_SOURCE_SHARES ? shares_.ReadNames(layout_, records_) : ReadHwmon(sysRoot_, records_);
    unavailable_ = !ok;
    return ok ? _OK : _ERROR;
}

bool _mbm::CheckAvailable()
{
    const bool available = Probe();
    // Labels are loaded only when a source comes back after an outage. If that load fails,
    // unavailable_ stays true and the next call tries again.
    if (available && unavailable_)
        Discard(LoadLabels(), "a failure sets the unavailable flag, read below");
    else
        unavailable_ = !available;
    return unavailable_;
}

QString _mbm::GetDeviceName(int device) const
{
    if (device < 0 || device >= SENSOR_DEVICES)
        return {};
    // The language texts of the devices follow one another, so device 2 is found at
    // kTextFirstDeviceName + 2.
    const QString text = Text(kTextFirstDeviceName + device);
    static const char* const names[] = {"Temperature", "Voltage", "Fan"};
    return text.isEmpty() ? QString::fromLatin1(names[device]) : text;
}

int _mbm::GetDeviceCount(int device)
{
    // This is more than a getter: it probes the sources and may reload the labels.
    if (CheckAvailable())
        return 0;
    if (device < 0 || device >= SENSOR_DEVICES) {
        TraceAssert(false, u"_mbm.GetDeviceCount: invalid device: %d", device);
        return 0;
    }
    // The fixed number of slots, not the number of sensors found.
    return SENSORS_PER_DEVICE;
}

QString _mbm::GetSensorName(int device, int sensor)
{
    if (CheckAvailable())
        return {};
    if (device < 0 || device >= SENSOR_DEVICES) {
        TraceAssert(false, u"_mbm.GetSensorName: invalid device: %d", device);
        return {};
    }
    // A sensor number out of range gives an empty name without an assertion, unlike a bad device.
    return ValidSensor(sensor) ? records_.Names[size_t(device)][size_t(sensor)] : QString();
}

int32_t _mbm::GetTemperature(int sensor) const
{
    if (unavailable_ || !ValidSensor(sensor))
        return 0;
    const int32_t t = records_.Temperatures[size_t(sensor)];
    // Records hold Celsius, and conversion happens on the way out: 40 becomes 40 * 1.8 + 32 = 104,
    // and 37 becomes 98.6, rounded to 99.
    return Fahrenheit == 1 ? int32_t(std::nearbyint(t * 1.8 + 32)) : t;
}

double _mbm::GetVoltage(int sensor) const
{
    return unavailable_ || !ValidSensor(sensor) ? 0 : records_.Voltages[size_t(sensor)];
}

int32_t _mbm::GetFan(int sensor) const { return unavailable_ || !ValidSensor(sensor) ? 0 : records_.Fans[size_t(sensor)]; }

double _mbm::GetData(int device, int sensor) const
{
    if (unavailable_)
        return 0;
    // Goes through the same getters as GetDataText, so the number behind the bar and the text
    // beside it share one unit.
    switch (device) {
    case 0: return GetTemperature(sensor);
    case 1: return GetVoltage(sensor);
    case 2: return GetFan(sensor);
    default: TraceAssert(false, u"_mbm.GetData: invalid device: %d", device); return 0;
    }
}

QString _mbm::GetDataText(int device, int sensor) const
{
    if (unavailable_)
        return {};
    switch (device) {
    case 0: return QString::number(GetTemperature(sensor));
    case 1: return QString::asprintf("%.2f", GetVoltage(sensor));
    case 2: return QString::number(GetFan(sensor));
    default: Trace(1, u"_mbm.GetDataText: invalid device: %d", device); return {};
    }
}

// --- the gauge ----------------------------------------------------------------------------

namespace {
const LairTable<_smbm>& MbmKeys()
{
    using K = LairKeys<_smbm>;
    // The limit is stored as a whole number, so a Total of 12.5 is saved as 12.
    static const LairTable<_smbm> table = {
        K::Int(u"DeviceID", &_smbm::DeviceID),
        K::Int(u"SensorID", &_smbm::SensorID),
        K::String(u"Extension", &_smbm::Extension),
        K::Int(u"Limit", [](const _smbm& s) { return int(std::trunc(s.Total)); }, [](_smbm& s, int v) { s.Total = v; }),
        K::Int(u"TemperatureUnits", &_smbm::TemperatureUnits),
    };
    return table;
}
} // namespace

_smbm::_smbm(_sentinel* owner) : _gspeeder(owner)
{
    Options.Add(SPEEDER_OWN_PAGE);
    Options.Remove(SPEEDER_USED);
    GaugeText = uint8_t(0x01 | GAUGE_NOTE);
    Name = QStringLiteral("mbm");
    // The gauge starts with no reading, marked by -1 as during an outage; 255 is the full scale
    // until SetDevice or a stored limit replaces it.
    Free = -1;
    Total = 255;
}

void _smbm::SetDefaults()
{
    _gspeeder::SetDefaults();
    IconMuseum = 37;
}

void _smbm::ShowFree() { SetFreeText(valueText_); }

void _smbm::Start()
{
    Discard(KERNEL_UpdateHardwareName(), "a missing reader is asserted inside");
    _gspeeder::Start();
}

void _smbm::OnLanguageChanged()
{
    _gspeeder::OnLanguageChanged();
    // Clearing the flag makes RefreshPulse treat a source that is still missing as a new outage,
    // so the error text is shown again in the new language.
    offline_ = false;
    RefreshPulse(0);
}

int _smbm::RefreshDisplay(bool force)
{
    // While offline the base display is not run, so the value note is not set over the error
    // notice.
    if (offline_)
        return 0;
    GaugeNote = valueText_;
    return _gspeeder::RefreshDisplay(force);
}

void _smbm::SaveOptions(const QString& key, _lair& s)
{
    _gspeeder::SaveOptions(key, s);
    Discard(SaveTable(s, MbmKeys(), *this), kWriteTraced);
}

void _smbm::LoadOptions(const QString& key, _lair& s)
{
    _gspeeder::LoadOptions(key, s);
    // The fields are written directly, not through SetDevice, so a stored unit and limit are not
    // replaced by the device's defaults.
    LoadTable(s, MbmKeys(), *this);
}

_result _smbm::KERNEL_UpdateHardwareName()
{
    if (!engine_) {
        TraceAssert(false, u"_smbm.KERNEL_UpdateHardwareName: \"%s\": MBM Engine==NULL", Name);
        return _ERROR;
    }
    SetTotalText(engine_->GetDeviceName(DeviceID) + u'-' + engine_->GetSensorName(DeviceID, SensorID));
    return _OK;
}

void _smbm::SetDevice(int device)
{
    // Choosing the same device again must not reset a limit or unit the user has changed. The
    // initial DeviceID of 3 matches no real device, so a first call with 0 takes effect.
    if (device == DeviceID)
        return;
    DeviceID = device;
    static const int icons[] = {37, 38, 39};
    static const double limits[] = {200, 12, 2000};
    // Device 1, for example, gets icon 38 and a full scale of 12. A number outside the range is
    // still stored, but icon, unit and limit stay as they were.
    if (device >= 0 && device < SENSOR_DEVICES) {
        IconMuseum = icons[device];
        Extension = Text(kTextFirstDeviceUnit + device);
        Total = limits[device];
    }
    RefreshLabels();
}

void _smbm::UpdateValueText()
{
    if (!engine_)
        return;
    // The unit is a field of the reader, not of the gauge, so it has to be set just before each
    // temperature is read.
    if (DeviceID == 0)
        engine_->Fahrenheit = uint8_t(TemperatureUnits);
    valueText_ = engine_->GetDataText(DeviceID, SensorID) + u' ' + Extension;
    GaugeNote = valueText_;
}

void _smbm::RefreshPulse(uint32_t elapsed)
{
    if (!engine_) {
        TraceAssert(false, u"_smbm.RefreshPulse: \"%s\": MBM Engine==NULL", Name);
        return;
    }
    if (engine_->CheckAvailable()) {
        // Only the first refresh of an outage gets in here; later ones leave the notice alone.
        if (!offline_) {
            offline_ = true;
            // The label now ends at the dash, since GetSensorName returns nothing while the source
            // is missing.
            Discard(KERNEL_UpdateHardwareName(), "the reader is there");
            ShowError(Text(kTextNoSensorData));
            valueText_.clear();
            SetFreeText(QString());
            Free = -1;
        }
        KL_RefreshPulse();
        return;
    }
    // The first refresh after an outage: the names are read again and the error state is taken off
    // before any value is shown.
    if (offline_) {
        Discard(engine_->LoadLabels(), "a failure shows at the next refresh");
        Discard(KERNEL_UpdateHardwareName(), "the reader is there");
        Options.Remove(SPEEDER_ERROR);
    }
    offline_ = false;
    // Comes before GetData because it sets the reader's temperature unit, which GetData uses as
    // well.
    UpdateValueText();
    Free = engine_->GetData(DeviceID, SensorID);
    _gspeeder::RefreshPulse(elapsed);
}

} // namespace sorvane
