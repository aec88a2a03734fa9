// The Drive sentinel: one gauge per drive (mount point).
//
// The mount table is watched on every tick without blocking (the kernel
// flags changes to a poll of the open table); when the set of drives
// changed, a drive that went stores its speeder's settings and its speeder
// goes, and a drive that came gets a speeder that restores the settings it
// had. A mount point whose kind changed counts as gone and come, so its
// speeder is made for the new kind.
#pragma once

#include "qm_drives.h"
#include "sorv_sentinels.h"

#include <map>
#include <string>

namespace sorvane {

class _drivessentinel : public _sentinel {
public:
    static constexpr const char* KindName = "Drive Sentinel";

    explicit _drivessentinel(QWidget* owner, DriveRoots roots = {}, DriveSpaceQuery query = GetDriveSpace);
    ~_drivessentinel() override;
    QString HelpAnchor() const override { return QStringLiteral("_drivessentinel"); }

    void PlugSpeeders() override;
    _result RefreshPulse(uint32_t elapsed) override;

    // The speeder of a mount point, or null.
    _sdrive* FindDrive(const std::string& mountPoint) const;

private:
    _sdrive* AddDrive(const Drive& drive);
    // Follows the watched mount table; true when speeders went or came.
    bool UpdateDrives();

    DriveWatch watch_;
    DriveSpaceQuery query_;
    std::map<std::string, _drivetype> mounts_;  // the drives the speeders show
};

} // namespace sorvane
