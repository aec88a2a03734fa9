// The readings of the motherboard sensors in one form, whatever source
// filled them: ten temperatures (whole degrees Celsius), ten voltages and
// ten fan speeds (revolutions per minute), each with a name. Entries no
// source filled keep their previous values.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace sorvane {

inline constexpr int SENSOR_DEVICES = 3;  // temperature, voltage, fan
inline constexpr int SENSORS_PER_DEVICE = 10;

struct SensorRecords {
    std::array<int32_t, SENSORS_PER_DEVICE> Temperatures{};
    std::array<double, SENSORS_PER_DEVICE> Voltages{};
    std::array<int32_t, SENSORS_PER_DEVICE> Fans{};
    std::array<std::array<QString, SENSORS_PER_DEVICE>, SENSOR_DEVICES> Names;
};

} // namespace sorvane
