// The machine's power status, read from the power-supply class of sysfs and
// answered in the form the battery component expects: an AC-line status,
// a battery flag and a life percent with their classic values.
//
// Shaped so because the battery component's rules (which flag bit means
// what, 255 for "unknown") are written against that form; this unit is the
// one place that knows the sysfs files. The sysfs root is a parameter, so
// tests read fixture trees.
//
// Rules: a mains (or USB) supply that is online means AC; supplies of that
// kind that are all offline mean battery power. Without any mains supply
// the battery's own status decides (discharging: battery power, otherwise
// AC). A machine with neither a battery nor a mains supply (a desktop or a
// virtual machine) runs on mains and has no system battery. Batteries of
// devices (scope "Device": mice, headsets) are not the system's.
#pragma once

#include <cstdint>
#include <string>

namespace sorvane {

inline constexpr const char* kSysRoot = "/sys";

struct PowerStatus {
    uint8_t ACLineStatus = 255;  // 0 offline, 1 online, 255 unknown
    uint8_t BatteryFlag = 255;   // 1 high, 2 low, 4 critical, 8 charging, 128 no battery, 255 unknown
    uint8_t LifePercent = 255;   // 0..100, 255 unknown
};

// False when the power-supply class cannot be read at all.
bool ReadPowerStatus(const std::string& sysRoot, PowerStatus& status);

} // namespace sorvane
