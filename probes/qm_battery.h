// The power readout ("power"): mains or battery, the charge while on
// battery, "charging" with the charge while charging, a notice on mains
// power with a full (or no) battery.
//
// `_battery` turns the platform's power status (power_status.h) into the
// classic fields (power source, state set, charge, error); `_spower` shows
// them and redraws only when the source or the state set changes. The
// sysfs root is a parameter of the battery, so tests read fixture trees.
#pragma once

#include "power_status.h"
#include "qm_set.h"
#include "sorv_speeders.h"

#include <string>

namespace sorvane {

enum _batterystate : int {
    BATTERY_DEAD = 0,
    BATTERY_HIGH,
    BATTERY_LOW,
    BATTERY_CRITICAL,
    BATTERY_CHARGING,
    BATTERY_NO_SYSTEM_BATTERY,
    BATTERY_UNKNOWN,
};
using _batteryart = EnumSet<_batterystate>;

enum _batteryerror : int {
    BATTERY_ERROR_WIN32 = 0,
    BATTERY_ERROR_CHARGE_UNKNOWN,
    BATTERY_ERROR_NO_SUPPORT,
    BATTERY_OK,
    BATTERY_ERROR,
};

enum _batterypower : int { BATTERY_POWER_AC = 0, BATTERY_POWER_DC, BATTERY_POWER_UNKNOWN };

class _battery {
public:
    explicit _battery(std::string sysRoot = kSysRoot);

    _batteryart Art;
    _batteryerror Error = BATTERY_OK;
    uint8_t Charge = 0;
    _batterypower Power = BATTERY_POWER_UNKNOWN;
    uint8_t StatusWin32 = 0;
    uint8_t PowerWin32 = 0;
    QString ErrorStr() const;

    _batteryerror Refresh();

private:
    _batteryerror Read();
    std::string sysRoot_;
};

class _spower : public _gspeeder {
    Q_OBJECT
public:
    explicit _spower(_sentinel* owner, std::string sysRoot = kSysRoot);
    _battery& Battery() { return battery_; }

    void SetDefaults() override;
    void RefreshIcon() override;
    void OnLanguageChanged() override;
    void RefreshPulse(uint32_t elapsed) override;
    QString HelpAnchor() const override { return QStringLiteral("_spower"); }

private:
    _battery battery_;
    _batterypower lastPower_ = BATTERY_POWER_UNKNOWN;
    _batteryart lastState_;
    bool remembered_ = false;
};

} // namespace sorvane
