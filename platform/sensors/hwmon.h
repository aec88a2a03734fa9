// Motherboard sensors from the kernel's hwmon class, filled into the same
// records as the shares: temperatures (tempN_input, millidegrees), voltages
// (inN_input, millivolts) and fans (fanN_input, rpm), ten of each at most.
//
// Devices are taken in a stable order, by their name file and then by
// their path, and within a device by channel number, so a sensor keeps its
// number from one start to the next. A channel's name is its *_label, else
// the device name with the channel ("coretemp temp2"). The sysfs root is a
// parameter, so tests read fixture trees; a device that vanishes between
// the listing and the read is passed over.
#pragma once

#include "sensor_records.h"

#include <string>

namespace sorvane {

// False when the class holds no sensor of any kind.
bool ReadHwmon(const std::string& sysRoot, SensorRecords& records);

} // namespace sorvane
