// A walk over a folder tree that sums the sizes of the files in it.
//
// Shaped for a worker thread: it reads through descriptors (openat,
// fstatat with AT_SYMLINK_NOFOLLOW, O_NOFOLLOW), so it never follows a
// symbolic link (a link loop cannot trap it, a link cannot lead it out of
// the tree) and never changes the process's current folder. Folders that
// cannot be read are passed over. The caller's flag ends the walk between
// two entries. Progress is reported through a callback the caller throttles.
//
// Sizes: a file's length, and its allocated size as the file system
// reports it (blocks × 512).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sorvane {

enum WalkResult : int { WALK_DONE = 0, WALK_TERMINATED = 3, WALK_NO_START = 4 };

struct WalkSums {
    int64_t Bytes = 0;
    int64_t Allocated = 0;
    int64_t Files = 0;
};

struct WalkOptions {
    // Patterns of the counted files (fnmatch); a file counts once per
    // pattern it matches. "*.*" means every file.
    std::vector<std::string> Patterns{"*"};
    int MaxDepth = -1;  // levels below the start folder; -1: no limit
};

// Splits "*.log;*.txt" at ";" (an empty piece ends the list).
std::vector<std::string> SplitWildcards(const std::string& wildcards);

// Walks path; progress(sums) runs after every file on the walking thread.
WalkResult WalkFolder(const std::string& path, const WalkOptions& options, const std::atomic<bool>& stop, WalkSums& sums,
                      const std::function<void(const WalkSums&)>& progress = {});

} // namespace sorvane
