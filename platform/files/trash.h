// The user's trash cans as the freedesktop Trash rules place them: the home
// trash ($XDG_DATA_HOME/Trash) and, on every other mount point, the shared
// "$topdir/.Trash/$uid" (used only when .Trash is a real folder, not a
// symbolic link, with the sticky bit) and the user's own
// "$topdir/.Trash-$uid" (a real folder owned by the user). A can that fails
// a check is left alone: its content is neither counted nor deleted.
//
// Sizes come from a walk of each can's files/ folder that follows no link;
// the item count is the number of entries there. Emptying removes the
// entries of files/ and info/ (and the directorysizes cache) without
// following links. Mount points and the home trash are parameters, so tests
// build their own trees.
#pragma once

#include "folder_walk.h"

#include <atomic>
#include <string>
#include <vector>
#include <sys/types.h>

namespace sorvane {

struct TrashCans {
    std::string Home;                    // the home trash folder
    std::vector<std::string> TopDirs;    // mount points to look at
    uid_t Uid = 0;
};

// The home trash and the mount points of this session (from
// /proc/self/mountinfo, pseudo file systems left out).
TrashCans SessionTrashCans();

// The cans that pass the checks.
std::vector<std::string> CheckedTrashFolders(const TrashCans& cans);

struct TrashTotals {
    int64_t Bytes = 0;
    int64_t Items = 0;
};
// stop: set by another thread, the walk ends early with partial sums.
TrashTotals QueryTrash(const TrashCans& cans, const std::atomic<bool>& stop);
inline TrashTotals QueryTrash(const TrashCans& cans)
{
    const std::atomic<bool> never{false};
    return QueryTrash(cans, never);
}

// False when an entry could not be removed.
bool EmptyTrash(const TrashCans& cans);

} // namespace sorvane
