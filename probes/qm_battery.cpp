/*
 * Reads the platform's power status and shows it as an icon with a gauge, a note or a message.
 * _battery::Read translates the raw status into Power, Art and Charge; _spower::RefreshPulse
 * refreshes it on each pulse and compares Power and Art with the remembered pair. A difference
 * redraws the icon and may show a message, while the gauge on battery and the charging note are
 * updated on every pulse.
 */
#include "qm_battery.h"

#include "qm_error.h"
#include "qm_texts.h"

namespace sorvane {

_battery::_battery(std::string sysRoot) : sysRoot_(std::move(sysRoot)) { Refresh(); }

QString _battery::ErrorStr() const
{
    switch (Error) {
    case BATTERY_ERROR_WIN32: return LastErrorText();
    case BATTERY_ERROR_CHARGE_UNKNOWN: return QStringLiteral("unknown");
    case BATTERY_ERROR_NO_SUPPORT: return QStringLiteral("not supported");
    case BATTERY_OK: return QString();
    case BATTERY_ERROR: return QStringLiteral("general error");
    }
    return QStringLiteral("ASSERT: unknown error");
}

_batteryerror _battery::Refresh()
{
    Error = Read();
    return Error;
}

_batteryerror _battery::Read()
{
    Charge = 0;
    Power = BATTERY_POWER_UNKNOWN;
    // Tested before Art is emptied below, so the mark survives and a battery marked dead is not
    // read again while Art holds it.
    if (Art.Has(BATTERY_DEAD))
        return BATTERY_ERROR_NO_SUPPORT;
    PowerStatus status;
    if (!ReadPowerStatus(sysRoot_, status))
        return BATTERY_ERROR_WIN32;
    PowerWin32 = status.ACLineStatus;
    StatusWin32 = status.BatteryFlag;
    Power = status.ACLineStatus == 0 ? BATTERY_POWER_DC : status.ACLineStatus == 1 ? BATTERY_POWER_AC : BATTERY_POWER_UNKNOWN;
    const uint8_t flag = status.BatteryFlag;
    Art = {};
    // The low bits are independent: 9 is 1 + 8 and adds both BATTERY_HIGH and BATTERY_CHARGING.
    if (flag & 1)
        Art.Add(BATTERY_HIGH);
    if (flag & 2)
        Art.Add(BATTERY_LOW);
    if (flag & 4)
        Art.Add(BATTERY_CRITICAL);
    if (flag & 8)
        Art.Add(BATTERY_CHARGING);
    if (flag == 128)
        Art.Add(BATTERY_NO_SYSTEM_BATTERY);
    if (flag == 255)
        Art.Add(BATTERY_UNKNOWN);
    // Power and Art are already filled in at this point; only Charge stays at 0.
    if (status.LifePercent == 255)
        return BATTERY_ERROR_CHARGE_UNKNOWN;
    Charge = status.LifePercent;
    return BATTERY_OK;
}

namespace {
QString Text(int number)
{
    EngineTexts* texts = Engine<EngineTexts>();
    return texts ? texts->LanguageText(number) : QString();
}
} // namespace

_spower::_spower(_sentinel* owner, std::string sysRoot) : _gspeeder(owner), battery_(std::move(sysRoot))
{
    Name = QStringLiteral("power");
    Options.Add(_speederart{SPEEDER_INVERSE, SPEEDER_HIDDEN});
    Options.Remove(_speederart{SPEEDER_ICON_CHOICE, SPEEDER_METERS});
    Unsupported.Add(_speederart{SPEEDER_ICON_CHOICE, SPEEDER_METERS});
    IconMuseum = 18;
    // Free takes the charge in percent, so the whole is 100.
    Total = 100;
}

void _spower::SetDefaults()
{
    _gspeeder::SetDefaults();
    NBX -= 10;
    VerH -= 10;
}

void _spower::RefreshIcon()
{
    IconMuseum = battery_.Power == BATTERY_POWER_DC ? 19 : 18;
    _gspeeder::RefreshIcon();
}

void _spower::OnLanguageChanged()
{
    _gspeeder::OnLanguageChanged();
    // Forgetting the last state makes the next pulse count as a change, so a notice or error is
    // shown again with its text fetched anew.
    remembered_ = false;
    RefreshPulse(0);
}

void _spower::RefreshPulse(uint32_t)
{
    battery_.Refresh();
    if (!remembered_ || battery_.Power != lastPower_ || battery_.Art.ToBits() != lastState_.ToBits()) {
        remembered_ = true;
        lastPower_ = battery_.Power;
        lastState_ = battery_.Art;
        RefreshIcon();
        if (lastPower_ == BATTERY_POWER_UNKNOWN) {
            ShowError(Text(kTextPowerUnknown));
            KL_RefreshPulse();
            return;
        }
        if (lastPower_ == BATTERY_POWER_AC && !battery_.Art.Has(BATTERY_CHARGING)) {
            ShowNotice(Text(kTextOnMains));
            KL_RefreshPulse();
            return;
        }
    }
    Free = battery_.Charge;
    if (lastPower_ == BATTERY_POWER_DC) {
        // GAUGE_PERCENT and GAUGE_NOTE replace each other here and in the charging branch; the
        // other bits of GaugeText are kept.
        GaugeText = uint8_t((GaugeText & ~GAUGE_NOTE) | GAUGE_PERCENT);
        Options.Remove(_speederart{SPEEDER_ERROR, SPEEDER_NOTICE});
        _gspeeder::RefreshPulse(0);
    } else if (lastPower_ == BATTERY_POWER_AC && battery_.Art.Has(BATTERY_CHARGING)) {
        GaugeNote = Text(kTextCharging) + QStringLiteral(" (%1%)").arg(battery_.Charge);
        GaugeText = uint8_t((GaugeText & ~GAUGE_PERCENT) | GAUGE_NOTE);
        Options.Remove(_speederart{SPEEDER_ERROR, SPEEDER_NOTICE});
        KL_RefreshPulse();
        RefreshDisplay(false);
    } else {
        // Mains without charging, or an unknown source, and nothing changed: the message shown at
        // the change is not set again.
        KL_RefreshPulse();
    }
}

} // namespace sorvane
