// Drives: the mount points a user thinks of as disks, with their kind and
// free space.
//
// A drive is a mount point of /proc/self/mountinfo; its identity and name are
// the mount point. Kinds:
// - network: nfs, cifs, smb3, sshfs and the other remote file systems, and
//   FUSE mounts whose source names a host ("host:path");
// - CD-ROM: iso9660 and udf, or a source on an sr device;
// - RAM disk: tmpfs and ramfs mounted outside the system's own places
//   (/dev, /run, /sys, /proc, /tmp, /var/run, /var/lock);
// - removable or fixed: file systems on a block device (/dev/... sources, and
//   zfs), removable when /sys/block/<disk>/removable says so; the root mount
//   is always a drive (fixed unless it is one of the kinds above).
// Pseudo file systems, autofs, squashfs (snaps) and later mounts of a device
// that is already a drive (bind mounts, further subvolumes) are not drives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// The shell's drive types, by their long-standing numbers.
enum _drivetype : uint16_t {
    DRIVE_UNKNOWN = 0,  // not a drive
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// One line of mountinfo, unescaped.
struct MountEntry {
    unsigned Major = 0;
    unsigned Minor = 0;
    std::string Root;        // the mounted folder inside its file system
    std::string MountPoint;
    std::string FsType;      // "fuse.sshfs" for FUSE mounts with a subtype
    std::string Source;
};
bool ParseMountinfoLine(std::string_view line, MountEntry& entry);

struct DriveRoots {
    std::string proc = "/proc";
    std::string sys = "/sys";
};

struct Drive {
    std::string MountPoint;
    _drivetype Type = DRIVE_UNKNOWN;
    unsigned Major = 0;
    unsigned Minor = 0;
    std::string FsType;
    std::string Source;

    bool operator==(const Drive&) const = default;
};

// The kind of one mount, DRIVE_UNKNOWN when it is no drive (before the
// duplicate rule, which needs the whole table).
_drivetype ClassifyMount(const MountEntry& entry, const std::string& sysRoot);
// Every drive of a mountinfo text, in mount order.
std::vector<Drive> DrivesFromMountinfo(std::string_view mountinfo, const std::string& sysRoot);

// The drives of this machine, re-read only when the mount table changed:
// on procfs the kernel flags changes to a poll of the open table (one poll
// per Refresh); elsewhere (fixture trees) the text is compared.
class DriveWatch {
public:
    explicit DriveWatch(DriveRoots roots = {});
    ~DriveWatch();
    DriveWatch(const DriveWatch&) = delete;
    DriveWatch& operator=(const DriveWatch&) = delete;

    // True when the list changed (also at the first call that could read it);
    // false when unchanged or unreadable (the list then stays as it was).
    bool Refresh();
    const std::vector<Drive>& Drives() const { return drives_; }

private:
    class Table;
    DriveRoots roots_;
    std::unique_ptr<Table> table_;
    std::vector<Drive> drives_;
};

struct DriveSpace {
    bool Ok = false;
    double Free = 0;   // bytes available to users
    double Total = 0;  // bytes of the file system
};
// statvfs of the path. Blocks as long as the file system does: never call it
// for a network drive on the window thread.
DriveSpace GetDriveSpace(const std::string& path);

} // namespace sorvane
