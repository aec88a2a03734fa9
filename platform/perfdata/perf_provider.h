// The performance-data provider: builds performance-data blocks (see
// perf_layout.h) from /proc and /sys.
//
// Objects, in this order within a block, and where their numbers come from:
//   2 System            /proc/stat, /proc/loadavg; up time from the clock
//   4 Memory            /proc/meminfo, /proc/vmstat
// 230 Process           /proc/<pid>/stat (kept open), fd count, status and
//                       exe only when needed; "Idle" first, "_Total" last
// 234 PhysicalDisk      /proc/diskstats, disks with a /sys/block/<d>/device
// 236 LogicalDisk       local drives (see drives.h) with statvfs and the
//                       partition's /proc/diskstats line; network drives are
//                       left out, their statvfs may block
// 238 Processor         /proc/stat per CPU; "_Total" is the mean
// 260 Objects           process scan, /proc/loadavg, /proc/sysvipc, /proc/locks,
//                       /dev/shm, /proc/sys/fs/file-nr (its counter left out
//                       where the file cannot be read)
// 510 Network Interface /proc/net/dev, /sys/class/net/<if>/speed
// 700 Paging File       /proc/swaps
// The counters of each object are listed in perf_collectors.cpp. A fraction
// counter is always followed directly by its base counter with the same
// title index.
//
// Times: one clock reading per block (one per tick inside BeginTick/EndTick)
// gives the block's PerfTime (CLOCK_BOOTTIME in ns, PerfFreq 10^9) and
// PerfTime100nSec (the same in 100 ns); every object carries the same time in
// 100 ns with PerfFreq 10^7, so elapsed-time counters count from boot (0).
// Processor "% Processor Time" counts idle + iowait and never goes down.
//
// Descriptor counts ("Handle Count") are taken when a process shows up and
// then every 8th reading, staggered over the processes.
// Process slots are stable: a process keeps its instance position for its
// whole life; when one ends, the process in the last position moves into its
// place; new processes are appended. Identity is (pid, start time). Names are
// the executable's file name, else argv[0]'s, else the kernel's comm (argv[0]
// is not read while the process is in uninterruptible sleep, where reading it
// could block; the name is then taken again later).
//
// Cost: global files are opened once and re-read with pread; per-process stat
// files stay open (within half the descriptor limit); nothing is allocated
// per block once buffers have grown, except when processes, devices or
// mounts appear. Used from one thread (the window thread).
#pragma once

#include "perf_block_writer.h"
#include "perf_layout.h"

#include <QStringView>

#include <cstdint>
#include <memory>
#include <string>

namespace sorvane {

// Answers of a query (234 is the long-standing number of "more data").
enum _perfanswer : int {
    PERF_ANSWER_SUCCESS = 0,
    PERF_ANSWER_MORE_DATA = 234,
    PERF_ANSWER_FAILURE = 1,
};

// Where performance data comes from: one query for a scope into a buffer.
class PerfDataSource {
public:
    virtual ~PerfDataSource() = default;
    // scope: "Global" or decimal object indexes separated by blanks. size:
    // the buffer's size on entry; the block's size on success, the size the
    // block needs on MORE_DATA.
    virtual _perfanswer Query(QStringView scope, uint8_t* buffer, uint32_t& size) = 0;
};

struct PerfClockReading {
    int64_t BootTimeNs = 0;  // CLOCK_BOOTTIME
    int64_t WallTimeNs = 0;  // CLOCK_REALTIME, for the block's calendar time
};

class PerfClock {
public:
    virtual ~PerfClock() = default;
    virtual PerfClockReading Now() = 0;
};
PerfClock& SystemPerfClock();

struct PerfRoots {
    std::string proc = "/proc";
    std::string sys = "/sys";
    std::string shm = "/dev/shm";
};

// The largest block the provider builds (and a reader asks for).
inline constexpr uint32_t kPerfDataSizeCap = 16u << 20;

class PerfProvider final : public PerfDataSource {
public:
    // clock: null for the system clock; it must outlive the provider.
    explicit PerfProvider(PerfRoots roots = {}, PerfClock* clock = nullptr);
    ~PerfProvider() override;
    PerfProvider(const PerfProvider&) = delete;
    PerfProvider& operator=(const PerfProvider&) = delete;

    // Builds the block for the scope. A buffer too small gets MORE_DATA and
    // the size needed; the block just built is kept and serves the next
    // query if it asks for the same scope within a second (no new reading).
    // A block beyond the size cap fails.
    _perfanswer Query(QStringView scope, uint8_t* buffer, uint32_t& size) override;

    // Between BeginTick and EndTick every source is read once and the clock
    // once, whatever number of blocks the readers of the tick ask for.
    void BeginTick();
    void EndTick();

    void SetSizeCap(uint32_t cap);

    // The provider over this machine, shared by every reader of the program.
    static PerfProvider& Shared();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// Brackets one engine tick.
class PerfTick {
public:
    explicit PerfTick(PerfProvider& provider) : provider_(provider) { provider_.BeginTick(); }
    ~PerfTick() { provider_.EndTick(); }
    PerfTick(const PerfTick&) = delete;
    PerfTick& operator=(const PerfTick&) = delete;

private:
    PerfProvider& provider_;
};

} // namespace sorvane
