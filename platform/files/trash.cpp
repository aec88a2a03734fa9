/*
 * Finds, measures and empties the user's trash folders. SessionTrashCans gathers the candidates,
 * and CheckedTrashFolders reduces them to those that pass the checks on links, mode and owner.
 * QueryTrash and EmptyTrash both run that check afresh on each call, so neither works from an
 * earlier result. Deleting goes through descriptors and carries on after a failure, which shows
 * only in the final answer.
 */
#include "trash.h"

#include "drives.h"

#include <QDir>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace sorvane {

namespace {

// lstat looks at the link itself, so a symbolic link to a folder does not pass. On success st
// holds the folder's mode and owner for further checks by the caller.
bool IsRealFolder(const std::string& path, struct stat& st)
{
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes everything inside the folder fd refers to, following no link.
bool RemoveContents(int fd)
{
    // Takes over fd: closedir closes it together with dir, and the failure path closes it by hand.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // In these lines ok stands last so that its earlier value cannot short-circuit the
            // removal: one failure does not keep later entries from being deleted.
            ok = sub >= 0 && RemoveContents(sub) && ok;
            ok = unlinkat(dirfd(dir), name, AT_REMOVEDIR) == 0 && ok;
        } else {
            // Files, sockets and symbolic links end here; unlinking a link leaves its target
            // alone.
            ok = unlinkat(dirfd(dir), name, 0) == 0 && ok;
        }
    }
    closedir(dir);
    return ok;
}

int64_t CountEntries(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    int64_t n = 0;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))))
            ++n;
    }
    closedir(dir);
    return n;
}

} // namespace

TrashCans SessionTrashCans()
{
    TrashCans cans;
    cans.Uid = getuid();
    // GenericDataLocation follows XDG_DATA_HOME and falls back to ~/.local/share.
    cans.Home = (QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash")).toStdString();
    std::ifstream file("/proc/self/mountinfo");
    std::string line;
    while (std::getline(file, line)) {
        MountEntry entry;
        if (!ParseMountinfoLine(line, entry))
            continue;
        // A network mount can hang whoever looks at it: its trash is left alone.
        const _drivetype type = ClassifyMount(entry, "/sys");
        if (type != DRIVE_UNKNOWN && type != DRIVE_REMOTE)
            cans.TopDirs.push_back(entry.MountPoint);
    }
    return cans;
}

std::vector<std::string> CheckedTrashFolders(const TrashCans& cans)
{
    std::vector<std::string> folders;
    struct stat st {};
    if (!cans.Home.empty() && IsRealFolder(cans.Home, st))
        folders.push_back(cans.Home);
    const std::string uid = std::to_string(cans.Uid);
    for (const std::string& top : cans.TopDirs) {
        // Avoids a double slash for the root mount: the paths become "/.Trash" and "/.Trash-1000"
        // for user 1000.
        const std::string base = top == "/" ? std::string() : top;
        const std::string shared = base + "/.Trash";
        // The order matters because st is reused: the sticky bit is read from .Trash before the
        // last call overwrites st with the user's subfolder.
        if (IsRealFolder(shared, st) && (st.st_mode & S_ISVTX) && IsRealFolder(shared + "/" + uid, st))
            folders.push_back(shared + "/" + uid);
        const std::string own = base + "/.Trash-" + uid;
        if (IsRealFolder(own, st) && st.st_uid == cans.Uid)
            folders.push_back(own);
    }
    return folders;
}

TrashTotals QueryTrash(const TrashCans& cans, const std::atomic<bool>& stop)
{
    TrashTotals totals;
    for (const std::string& folder : CheckedTrashFolders(cans)) {
        struct stat st {};
        // Once stop is set, the remaining folders are passed over without touching the disk.
        if (stop || !IsRealFolder(folder + "/files", st))
            continue;
        WalkSums sums;
        // Only a finished walk adds its bytes. The default options count every regular file at any
        // depth, while Items counts top-level entries, so a trashed folder with 100 files is one
        // item.
        if (WalkFolder(folder + "/files", WalkOptions{}, stop, sums) == WALK_DONE)
            totals.Bytes += sums.Bytes;
        totals.Items += CountEntries(folder + "/files");
    }
    return totals;
}

bool EmptyTrash(const TrashCans& cans)
{
    bool ok = true;
    for (const std::string& folder : CheckedTrashFolders(cans)) {
        for (const char* part : {"/files", "/info"}) {
            // A part that cannot be opened, such as a missing info folder, is passed over. The
            // files and info folders themselves stay; only their contents go.
            const int fd = open((folder + part).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0)
                ok = RemoveContents(fd) && ok;
        }
        const std::string cache = folder + "/directorysizes";
        // The cache file is optional, so its absence is no failure.
        if (unlink(cache.c_str()) != 0 && errno != ENOENT)
            ok = false;
    }
    return ok;
}

} // namespace sorvane
