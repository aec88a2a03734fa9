// The shares an outside sensor program publishes, read from POSIX shared
// memory: the older layout of three shares (values "$M$B$M$5$D$",
// information "$M$B$M$5$I$", names "$M$B$M$5$N$") and the newer single
// share "$M$B$M$5$S$D$" with index records and sensor slots.
//
// Every share is opened read-only, its size is checked against what is read
// before any byte is copied (a short share is refused, never over-read; a
// longer one is fine), mapped, copied field by field and released again in
// one call. The name prefix is a parameter (tests publish their own shares
// under a prefix of their own); a share's POSIX name is "/" + prefix + name.
#pragma once

#include "sensor_records.h"

#include <string>

namespace sorvane {

enum SensorLayout : uint8_t { SENSOR_LAYOUT_OLD = 0, SENSOR_LAYOUT_NEW = 1 };

inline constexpr const char* kShareData = "$M$B$M$5$D$";
inline constexpr const char* kShareInfo = "$M$B$M$5$I$";
inline constexpr const char* kShareNames = "$M$B$M$5$N$";
inline constexpr const char* kShareNew = "$M$B$M$5$S$D$";

inline constexpr size_t kOldDataSize = 200;
inline constexpr size_t kOldInfoSize = 68;
inline constexpr size_t kOldNamesSize = 352;

class SensorShares {
public:
    explicit SensorShares(std::string prefix = {}) : prefix_(std::move(prefix)) {}

    // Which layout is published (the older one when both are); false when
    // neither is. The trace names the share found.
    bool Probe(SensorLayout& layout) const;

    // Each false (with a trace line) when the share is missing or too short.
    bool ReadValues(SensorLayout layout, SensorRecords& records) const;
    bool ReadNames(SensorLayout layout, SensorRecords& records) const;
    // The information text: the older share's first bytes up to a zero, or
    // the newer share's header number ("%.0f", at most 10 characters).
    bool ReadInfo(SensorLayout layout, QString& info) const;

    std::string ShareName(const char* name) const { return "/" + prefix_ + name; }

private:
    std::string prefix_;
};

} // namespace sorvane
