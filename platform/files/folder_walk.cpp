/*
 * Adds up the length, allocated size and number of matching files below a folder. WalkFolder
 * clears the sums, opens the start folder and hands its descriptor to a Walker, which calls itself
 * for each subfolder and adds to the caller's sums as it goes. A set stop flag unwinds every level
 * at once, leaving what was added so far. SplitWildcards prepares a pattern list for the options.
 */
#include "folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {

namespace {

// Holds only references to WalkFolder's arguments, so it must not outlive that call.
struct Walker {
    const WalkOptions& options;
    const std::atomic<bool>& stop;
    WalkSums& sums;
    const std::function<void(const WalkSums&)>& progress;

    int Matches(const char* name) const
    {
        int n = 0;
        // "*.*" is handled apart because fnmatch would demand a dot and miss a name like README.
        for (const std::string& pattern : options.Patterns)
            if (pattern == "*.*" || fnmatch(pattern.c_str(), name, 0) == 0)
                ++n;
        return n;
    }

    // Walks the open folder fd (taken over and closed).
    bool Walk(int fd, int depth)
    {
        DIR* dir = fdopendir(fd);
        // A folder that cannot be listed is skipped, not treated as a stop. Ownership of fd passes
        // to dir only on success, so here it is closed by hand.
        if (!dir) {
            close(fd);
            return true;
        }
        bool completed = true;
        while (dirent* entry = readdir(dir)) {
            if (stop.load(std::memory_order_relaxed)) {
                completed = false;
                break;
            }
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            struct stat st {};
            if (fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                // The start folder has depth 0, so a MaxDepth of 0 counts only the files directly
                // in it.
                if (options.MaxDepth >= 0 && depth >= options.MaxDepth)
                    continue;
                // O_NOFOLLOW makes the open fail if the folder was replaced by a link after
                // fstatat looked at it.
                const int sub = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0 && !Walk(sub, depth + 1)) {
                    completed = false;
                    break;
                }
            } else if (S_ISREG(st.st_mode)) {
                const int n = Matches(name);
                if (n == 0)
                    continue;
                // A file of 1000 bytes in 8 blocks that matches two patterns adds 2000 to Bytes,
                // 8192 to Allocated and 2 to Files.
                sums.Bytes += int64_t(st.st_size) * n;
                sums.Allocated += int64_t(st.st_blocks) * 512 * n;
                sums.Files += n;
                if (progress)
                    progress(sums);
            }
        }
        closedir(dir);
        return completed;
    }
};

} // namespace

std::vector<std::string> SplitWildcards(const std::string& wildcards)
{
    std::vector<std::string> patterns;
    size_t start = 0;
    // The "<=" allows start to reach the end of the text: "*.log;" gives an empty second piece at
    // position 6, which ends the list.
    while (start <= wildcards.size()) {
        const size_t end = wildcards.find(';', start);
        const std::string piece = wildcards.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (piece.empty())
            break;
        patterns.push_back(piece);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return patterns;
}

WalkResult WalkFolder(const std::string& path, const WalkOptions& options, const std::atomic<bool>& stop, WalkSums& sums,
                      const std::function<void(const WalkSums&)>& progress)
{
    // Cleared before the open, so a walk that cannot start leaves zeros.
    sums = {};
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return WALK_NO_START;
    Walker walker{options, stop, sums, progress};
    return walker.Walk(fd, 0) ? WALK_DONE : WALK_TERMINATED;
}

} // namespace sorvane
