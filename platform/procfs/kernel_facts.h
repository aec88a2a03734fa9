// The kernel files that describe the machine and this process: memory figures
// (/proc/meminfo), the processor's model name (/proc/cpuinfo), the threads of
// a process (/proc/<pid>/task) and the running program (/proc/self/exe).
//
// Each file is parsed here and nowhere else: the foundation asks these
// functions, and the performance-data provider parses its per-tick reading of
// /proc/meminfo with the same parser (which allocates nothing, so the tick
// stays allocation free). The proc root is a parameter, so tests point it at
// a fixture tree.
#pragma once

#include "procfs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

inline constexpr const char* kProcRoot = "/proc";

// The fields of /proc/meminfo the system uses, in bytes.
struct MeminfoFields {
    int64_t Total = 0;        // MemTotal
    int64_t Free = 0;         // MemFree
    int64_t Available = 0;    // MemAvailable
    int64_t Buffers = 0;      // Buffers
    int64_t Cached = 0;       // Cached
    int64_t CommitLimit = 0;  // CommitLimit
    int64_t Committed = 0;    // Committed_AS
    int64_t SwapTotal = 0;    // SwapTotal
    int64_t SwapFree = 0;     // SwapFree
};

// Takes the fields ("Key:   123 kB") from a /proc/meminfo text; fields the
// text lacks keep their values.
void ParseMeminfo(std::string_view text, MeminfoFields& fields);
// Reads <procRoot>/meminfo once; false (fields untouched) when it cannot be read.
bool ReadMeminfo(const std::string& procRoot, MeminfoFields& fields);

// <procRoot>/meminfo kept open for readers that look at it every tick: one
// pread per Read and no allocation once the buffer has grown.
class MeminfoFile {
public:
    explicit MeminfoFile(const std::string& procRoot = kProcRoot) : file_(procRoot + "/meminfo") {}
    // Fresh figures; false (fields untouched) when the file cannot be read.
    bool Read(MeminfoFields& fields);

private:
    ProcFile file_;
};

// The "model name" of the first processor in <procRoot>/cpuinfo; empty
// when the file or the line is missing.
std::string CpuModelName(const std::string& procRoot);

// The thread ids listed in <procRoot>/<pid>/task; empty when the process
// is gone or cannot be read.
std::vector<int> TasksOf(const std::string& procRoot, int pid);

// The full path of the running program (<procRoot>/self/exe); empty when
// the link cannot be read.
std::string ExecutablePath(const std::string& procRoot);

} // namespace sorvane
