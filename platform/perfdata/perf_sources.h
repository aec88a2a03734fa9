// The provider's sources: each reads one kind of kernel file at most once
// per serial (the provider's reading number; one per tick inside a tick
// bracket) and keeps the parsed numbers. Internal to the provider.
#pragma once

#include "perf_provider.h"
#include "kernel_facts.h"
#include "procfs.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <span>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sorvane::perf {

inline constexpr int64_t k100nsPerSecond = 10'000'000;

// Read-once-per-serial bookkeeping of a source.
class SerialGate {
public:
    // True when this serial was already served.
    bool Served(uint64_t serial)
    {
        if (serial_ == serial)
            return true;
        serial_ = serial;
        return false;
    }

private:
    uint64_t serial_ = 0;
};

// A source read from one file, at most once per serial.
class FileSource {
public:
    virtual ~FileSource() = default;
    // Reads and parses the file unless this serial was served already;
    // false when the file cannot be read.
    bool Refresh(uint64_t serial);

protected:
    explicit FileSource(std::string path, ProcFile::Kind kind = ProcFile::WHOLE) : file_(std::move(path), kind) {}
    virtual void Parse(std::string_view text) = 0;
    // The file could not be read.
    virtual void Lost() {}

private:
    ProcFile file_;
    SerialGate gate_;
    bool ok_ = false;
};

// Jiffies of the kernel's clock as 100 ns units.
int64_t HundredNsPerTick();

// --- /proc/stat ------------------------------------------------------------------

enum CpuField { CPU_USER, CPU_NICE, CPU_SYSTEM, CPU_IDLE, CPU_IOWAIT, CPU_IRQ, CPU_SOFTIRQ, CPU_STEAL, CPU_FIELDS };

struct CpuTimes {
    int Number = 0;
    std::array<int64_t, CPU_FIELDS> Time{};  // 100 ns, never going down
};

class CpuStat final : public FileSource {
public:
    explicit CpuStat(const PerfRoots& roots) : FileSource(roots.proc + "/stat") {}

    std::span<const CpuTimes> Cpus() const { return {cpus_.data(), count_}; }
    uint64_t ContextSwitches = 0, Interrupts = 0, Forks = 0, Running = 0, Blocked = 0;

private:
    void Parse(std::string_view text) override;
    std::vector<CpuTimes> cpus_;        // by position; count_ in use
    std::size_t count_ = 0;
    std::vector<CpuTimes> highWater_;   // by CPU number
};

// --- /proc/loadavg -----------------------------------------------------------------

class LoadAvg final : public FileSource {
public:
    explicit LoadAvg(const PerfRoots& roots) : FileSource(roots.proc + "/loadavg") {}

    std::array<uint64_t, 3> Milli{};  // 1, 5, 15 minutes, in thousandths
    uint64_t Tasks = 0;               // threads of all processes

private:
    void Parse(std::string_view text) override;
};

// --- /proc/meminfo and /proc/vmstat ----------------------------------------------------

class MemInfo final : public FileSource, public MeminfoFields {
public:
    explicit MemInfo(const PerfRoots& roots) : FileSource(roots.proc + "/meminfo") {}

private:
    void Parse(std::string_view text) override { ParseMeminfo(text, *this); }
};

class VmStat final : public FileSource {
public:
    explicit VmStat(const PerfRoots& roots) : FileSource(roots.proc + "/vmstat", ProcFile::PAGED) {}

    // event counts
    int64_t PageFaults = 0, MajorFaults = 0, SwapIns = 0, SwapOuts = 0;

private:
    void Parse(std::string_view text) override;
};

// --- /proc/swaps ---------------------------------------------------------------------

struct SwapArea {
    std::string Raw;  // the path as the kernel writes it
    std::u16string Name;
    int64_t Size = 0;  // bytes
    int64_t Used = 0;
    bool Seen = false;
};

class Swaps final : public FileSource {
public:
    explicit Swaps(const PerfRoots& roots) : FileSource(roots.proc + "/swaps", ProcFile::PAGED) {}
    std::span<const SwapArea> Areas() const { return areas_; }

private:
    void Parse(std::string_view text) override;
    void Lost() override { areas_.clear(); }

    std::vector<SwapArea> areas_;
};

// --- /proc/sys/fs/file-nr --------------------------------------------------------------

// The kernel's count of allocated file handles: every open file of the
// system, whoever holds it, in one small read.
class FileNr final : public FileSource {
public:
    explicit FileNr(const PerfRoots& roots) : FileSource(roots.proc + "/sys/fs/file-nr") {}

    uint64_t Allocated = 0;

private:
    void Parse(std::string_view text) override;
};

// --- kernel object counts ------------------------------------------------------------------

// The lines of /proc/locks, counted on a thread of its own: the kernel makes
// each reader of that file wait for a grace period of its lock tables (8 to
// 16 ms per read here when read once a second), which the window thread must
// not sit through. The first count is taken at once; after it each Refresh
// answers the last count and asks the thread for the next.
class LockCount {
public:
    explicit LockCount(std::string path) : file_(std::move(path), ProcFile::PAGED) {}
    ~LockCount();
    LockCount(const LockCount&) = delete;
    LockCount& operator=(const LockCount&) = delete;
    int64_t Refresh();

private:
    int64_t CountNow();  // by one thread at a time: the caller first, then the counter
    void Run();

    ProcFile file_;
    std::thread counter_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool wanted_ = false, stop_ = false;
    std::atomic<int64_t> latest_{0};
};

class IpcCounts {
public:
    explicit IpcCounts(const PerfRoots& roots);
    bool Refresh(uint64_t serial);

    int64_t Semaphores = 0, Sections = 0, Locks = 0;

private:
    ProcFile sem_, shm_;
    LockCount locks_;
    ProcDir devShm_;
    SerialGate gate_;
};

// --- processes ---------------------------------------------------------------------------------

struct ProcessSlot {
    int Pid = 0;
    int StatFd = -1;            // kept open while the process lives (within the budget)
    uint64_t StartTicks = 0;
    std::u16string Name;
    char Comm[32] = {};
    bool NameProvisional = false;
    char State = 0;
    int Ppid = 0;
    int Nice = 0;
    int Threads = 0;
    int64_t UserTime = 0;       // 100 ns
    int64_t SystemTime = 0;     // 100 ns
    int64_t Faults = 0;
    int64_t VirtualBytes = 0;
    int64_t ResidentBytes = 0;
    int64_t PeakBytes = 0;
    int64_t Handles = 0;
    bool Gone = false;
};

class ProcessTable {
public:
    explicit ProcessTable(const PerfRoots& roots);
    ~ProcessTable();
    ProcessTable(const ProcessTable&) = delete;
    ProcessTable& operator=(const ProcessTable&) = delete;

    // Lists the process folders (enough for counting them).
    bool Scan(uint64_t serial);
    std::size_t Found() const { return pids_.size(); }
    // Scans and reads every process.
    bool Refresh(uint64_t serial);
    std::span<const ProcessSlot> Slots() const { return slots_; }

private:
    bool ReadStat(ProcessSlot& slot);
    bool ParseStat(std::string_view text, ProcessSlot& slot) const;
    void OpenSlot(int pid);
    void CloseSlot(ProcessSlot& slot);
    void TakeName(ProcessSlot& slot);
    int64_t ReadPeak(int pid) const;
    int64_t CountHandles(int pid) const;

    std::string procRoot_;
    ProcDir dir_;
    int procFd_ = -1;
    bool fdSizeCounts_ = false;  // the kernel reports a folder's descriptor count as its size
    long pageSize_ = 4096;
    std::size_t fdBudget_ = 0;
    std::size_t keptFds_ = 0;
    SerialGate scanGate_, readGate_;
    bool scanOk_ = false;
    uint64_t reads_ = 0;

    std::vector<int> pids_;                       // sorted
    std::vector<ProcessSlot> slots_;
    std::vector<std::pair<int, std::size_t>> byPid_;  // scratch: (pid, slot), sorted
    std::vector<int> fresh_;                          // scratch: pids to add
};

// --- /proc/diskstats ----------------------------------------------------------------------------

enum DiskField { DISK_READS, DISK_READ_SECTORS, DISK_WRITES, DISK_WRITE_SECTORS, DISK_IN_FLIGHT, DISK_IO_MS, DISK_WEIGHTED_MS, DISK_FIELDS };

struct DiskDevice {
    unsigned Major = 0, Minor = 0;
    std::string Raw;
    std::u16string Name;
    bool Physical = false;
    bool Seen = false;
    std::array<int64_t, DISK_FIELDS> Value{};
};

class DiskStats final : public FileSource {
public:
    explicit DiskStats(const PerfRoots& roots) : FileSource(roots.proc + "/diskstats", ProcFile::PAGED), sysRoot_(roots.sys) {}
    std::span<const DiskDevice> Devices() const { return devices_; }
    const DiskDevice* Find(unsigned major, unsigned minor) const;

private:
    void Parse(std::string_view text) override;
    void Lost() override { devices_.clear(); }

    std::string sysRoot_;
    std::vector<DiskDevice> devices_;
};

// --- /proc/net/dev ---------------------------------------------------------------------------------

enum NetField {
    NET_RX_BYTES, NET_RX_PACKETS, NET_RX_ERRORS, NET_RX_DROPPED,
    NET_TX_BYTES, NET_TX_PACKETS, NET_TX_ERRORS, NET_TX_DROPPED, NET_FIELDS
};

struct NetInterface {
    std::string Raw;
    std::u16string Name;
    ProcFile Speed;
    int64_t BitsPerSecond = 0;
    bool Seen = false;
    std::array<int64_t, NET_FIELDS> Value{};
};

class NetDev final : public FileSource {
public:
    explicit NetDev(const PerfRoots& roots) : FileSource(roots.proc + "/net/dev", ProcFile::PAGED), sysRoot_(roots.sys) {}
    std::span<const NetInterface> Interfaces() const { return interfaces_; }

private:
    void Parse(std::string_view text) override;
    void Lost() override { interfaces_.clear(); }

    std::string sysRoot_;
    std::vector<NetInterface> interfaces_;
};

// The entry a line of a listing names, marked as seen: the kernel lists in
// the same order every time, so the entry after the previous line's comes
// first; then any; else a new one from make(). next: the search start, kept
// by the caller from line to line.
template <class T, class Same, class Make>
T& EntryFor(std::vector<T>& entries, std::size_t& next, Same same, Make make)
{
    std::size_t at = next;
    if (at >= entries.size() || !same(entries[at]))
        at = std::size_t(std::find_if(entries.begin(), entries.end(), same) - entries.begin());
    if (at == entries.size())
        entries.push_back(make());
    next = at + 1;
    entries[at].Seen = true;
    return entries[at];
}

// Removes the entries not seen by the last reading and clears the marks.
template <class T>
void DropUnseen(std::vector<T>& entries);

// A listing (a text with a line per entry): every line goes to
// parse(line, next), which takes its entry with EntryFor; entries that no
// line named leave.
template <class T, class Parse>
void ParseListing(std::string_view text, std::vector<T>& entries, Parse parse)
{
    LineReader lines(text);
    std::string_view line;
    std::size_t next = 0;
    while (lines.Next(line))
        parse(line, next);
    DropUnseen(entries);
}

template <class T>
void DropUnseen(std::vector<T>& entries)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].Seen)
            continue;
        entries[i].Seen = false;
        if (kept != i)
            entries[kept] = std::move(entries[i]);
        ++kept;
    }
    entries.erase(entries.begin() + std::ptrdiff_t(kept), entries.end());
}

} // namespace sorvane::perf
