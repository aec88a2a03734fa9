/*
 * Turns the text of the kernel's mount table into a list of drives. Each line is parsed into a
 * MountEntry, classified by file system type, source and mount point, with sysfs asked only about
 * block devices, and kept unless an earlier drive has the same device numbers. DriveWatch keeps
 * the table open between calls and repeats this work only after a change, then compares the new
 * list with the one it holds. GetDriveSpace stands apart and asks the file system itself.
 */
#include "drives.h"

#include "procfs.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <poll.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sorvane {

namespace {

// The FUSE types named here count as remote whatever their source looks like; RemoteFuse judges
// the other FUSE types by their source.
constexpr std::array<std::string_view, 16> kNetworkTypes = {
    "nfs",  "nfs4", "cifs",      "smb3",   "smbfs", "ncpfs", "afs",   "ceph",
    "9p",   "coda", "glusterfs", "lustre", "davfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs",
};
constexpr std::array<std::string_view, 2> kCdTypes = {"iso9660", "udf"};
constexpr std::array<std::string_view, 2> kRamTypes = {"tmpfs", "ramfs"};
// Tested before the block device rule in ClassifyMount, because a squashfs image is usually
// mounted from a /dev/loop device and would otherwise become a fixed drive.
constexpr std::array<std::string_view, 2> kNotDriveTypes = {"squashfs", "autofs"};
// These can name a pool or something else outside /dev as their source, so they are taken as fixed
// without a sysfs lookup.
constexpr std::array<std::string_view, 2> kUnbackedDiskTypes = {"zfs", "bcachefs"};
// Places where the system itself mounts tmpfs.
constexpr std::array<std::string_view, 7> kSystemPlaces = {"/dev", "/run", "/sys", "/proc", "/tmp", "/var/run", "/var/lock"};

template <std::size_t N>
bool OneOf(std::string_view value, const std::array<std::string_view, N>& list)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A place covers itself and everything below it: "/run/user/1000" matches "/run" because a slash
// follows the prefix, while "/running" does not.
bool InSystemPlace(std::string_view mountPoint)
{
    for (std::string_view place : kSystemPlaces)
        if (mountPoint == place || (StartsWith(mountPoint, place) && mountPoint.size() > place.size() && mountPoint[place.size()] == '/'))
            return true;
    return false;
}

// A FUSE file system whose source names a remote place ("host:path").
bool RemoteFuse(const MountEntry& e)
{
    // The dot in the prefix keeps "fuseblk" out, so such mounts go on to the block device rule. A
    // source starting with a slash is a local path even if it contains a colon.
    return StartsWith(e.FsType, "fuse.") && e.Source.find(':') != std::string::npos && !StartsWith(e.Source, "/");
}

// The sysfs folder of the whole disk holding the device, or empty.
std::string DiskFolder(const MountEntry& e, const std::string& sysRoot)
{
    char resolved[PATH_MAX];
    const std::string link = sysRoot + "/dev/block/" + std::to_string(e.Major) + ":" + std::to_string(e.Minor);
    // Mounts without a real block device have no link here, and the empty answer makes Removable
    // say no.
    if (!::realpath(link.c_str(), resolved))
        return {};
    std::string folder = resolved;
    // Only a partition's folder has a "partition" file, and its parent is the whole disk: 8:1 may
    // resolve to .../block/sda/sda1, which is cut to .../block/sda. The "removable" flag exists on
    // the disk, not on the partition.
    if (::access((folder + "/partition").c_str(), F_OK) == 0)
        folder.erase(folder.rfind('/'));
    return folder;
}

bool Removable(const std::string& diskFolder)
{
    std::string text;
    return !diskFolder.empty() && ReadWholeFile(diskFolder + "/removable", text) && !text.empty() && text[0] == '1';
}

std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

bool ParseMountinfoLine(std::string_view line, MountEntry& entry)
{
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    FieldReader fields(line);
    std::string_view field, root, mountPoint, device;
    if (!fields.Next(field) || !fields.Next(field) || !fields.Next(device) || !fields.Next(root) || !fields.Next(mountPoint) ||
        !fields.Next(field))
        return false;
    // The number of optional fields varies from none upwards, so they are skipped until the lone
    // "-" that ends them. A line that runs out first is rejected.
    do {
        if (!fields.Next(field))
            return false;
    } while (field != "-");
    std::string_view type, source;
    if (!fields.Next(type) || !fields.Next(source))
        return false;
    const std::size_t colon = device.find(':');
    uint64_t major = 0, minor = 0;
    if (colon == std::string_view::npos || !ParseU64(device.substr(0, colon), major) || !ParseU64(device.substr(colon + 1), minor))
        return false;
    // The entry is written only after every check has passed, so a rejected line leaves it
    // unchanged. Unescaping comes after splitting, because an escaped space (\040) in a mount
    // point would otherwise split the field.
    entry.Major = unsigned(major);
    entry.Minor = unsigned(minor);
    entry.Root = UnescapeOctal(root);
    entry.MountPoint = UnescapeOctal(mountPoint);
    entry.FsType = UnescapeOctal(type);
    entry.Source = UnescapeOctal(source);
    return true;
}

// The first matching rule wins, so the order matters: network and ignored types are settled before
// the source is looked at, and optical and RAM file systems before the general block device rule.
_drivetype ClassifyMount(const MountEntry& e, const std::string& sysRoot)
{
    if (OneOf(e.FsType, kNetworkTypes) || RemoteFuse(e))
        return DRIVE_REMOTE;
    if (OneOf(e.FsType, kNotDriveTypes))
        return DRIVE_UNKNOWN;
    const bool blockSource = StartsWith(e.Source, "/dev/");
    if (OneOf(e.FsType, kCdTypes) || StartsWith(e.Source, "/dev/sr"))
        return DRIVE_CDROM;
    if (OneOf(e.FsType, kRamTypes))
        return InSystemPlace(e.MountPoint) ? DRIVE_UNKNOWN : DRIVE_RAMDISK;
    if (blockSource) {
        const std::string disk = DiskFolder(e, sysRoot);
        // Catches a disc mounted through another name, such as /dev/cdrom, whose device numbers
        // lead to a folder named sr0.
        if (StartsWith(BaseName(disk), "sr"))
            return DRIVE_CDROM;
        return Removable(disk) ? DRIVE_REMOVABLE : DRIVE_FIXED;
    }
    if (OneOf(e.FsType, kUnbackedDiskTypes) || e.MountPoint == "/")
        return DRIVE_FIXED;
    return DRIVE_UNKNOWN;
}

std::vector<Drive> DrivesFromMountinfo(std::string_view mountinfo, const std::string& sysRoot)
{
    std::vector<Drive> drives;
    LineReader lines(mountinfo);
    std::string_view line;
    MountEntry entry;
    while (lines.Next(line)) {
        if (!ParseMountinfoLine(line, entry))
            continue;
        const _drivetype type = ClassifyMount(entry, sysRoot);
        if (type == DRIVE_UNKNOWN)
            continue;
        // Mounts that are no drives were skipped above, so they never claim a device. Among the
        // rest the first mount of a major:minor pair wins, and a later bind mount of it is
        // dropped.
        const bool duplicate = std::any_of(drives.begin(), drives.end(), [&](const Drive& d) {
            return d.Major == entry.Major && d.Minor == entry.Minor;
        });
        if (duplicate)
            continue;
        drives.push_back(Drive{entry.MountPoint, type, entry.Major, entry.Minor, entry.FsType, entry.Source});
    }
    return drives;
}

// --- DriveWatch ------------------------------------------------------------------

class DriveWatch::Table {
public:
    explicit Table(const std::string& procRoot) : file(procRoot + "/self/mountinfo", ProcFile::PAGED) {}

    ProcFile file;
    bool read = false;
    bool procfs = false;      // the kernel flags changes through poll
    std::string lastText;     // elsewhere the text is compared
};

DriveWatch::DriveWatch(DriveRoots roots) : roots_(std::move(roots)), table_(std::make_unique<Table>(roots_.proc)) {}

DriveWatch::~DriveWatch() = default;

bool DriveWatch::Refresh()
{
    Table& t = *table_;
    // Polling makes sense only once the table has been read, and only on procfs. The zero timeout
    // means the call never waits; without a flagged change nothing is read or parsed.
    if (t.read && t.procfs) {
        pollfd p{t.file.Descriptor(), POLLPRI, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLPRI | POLLERR)))
            return false;
    }
    if (!t.file.Read())
        return false;
    const bool first = !t.read;
    if (first) {
        t.read = true;
        struct statfs fs {};
        // Decided once, at the first successful read, from the type of the file system that holds
        // the open file.
        t.procfs = ::fstatfs(t.file.Descriptor(), &fs) == 0 && fs.f_type == 0x9fa0;  // PROC_SUPER_MAGIC
    }
    if (!t.procfs) {
        if (!first && t.lastText == t.file.Text())
            return false;
        t.lastText.assign(t.file.Text());
    }
    std::vector<Drive> drives = DrivesFromMountinfo(t.file.Text(), roots_.sys);
    // The mount table can change without touching any drive, for example when a pseudo file system
    // is mounted; that is not reported. The first reading is reported even if the list is empty.
    if (drives == drives_ && !first)
        return false;
    drives_ = std::move(drives);
    return true;
}

DriveSpace GetDriveSpace(const std::string& path)
{
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) != 0)
        return {};
    // Both counts are in units of f_frsize: 1000 blocks of 4096 give 4096000 bytes. Multiplying as
    // double avoids integer overflow. A failed statvfs answers with Ok false and zero sizes.
    return DriveSpace{true, double(fs.f_bavail) * double(fs.f_frsize), double(fs.f_blocks) * double(fs.f_frsize)};
}

} // namespace sorvane
