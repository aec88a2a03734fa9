// Fixture trees for the provider: a folder with proc/, sys/ and shm/ laid out
// like the kernel's, written from tables. Files are rewritten in place (the
// provider keeps them open), so a test can change a value between two blocks.
// For tests and benchmarks only (target sorvane_perfdata_fixture).
#pragma once

#include "perf_provider.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sorvane {

// Times in clock ticks (jiffies), as /proc/stat has them.
struct FixtureCpu {
    int Number = 0;
    uint64_t User = 0, Nice = 0, System = 0, Idle = 0, Iowait = 0, Irq = 0, Softirq = 0, Steal = 0;
};

struct FixtureSystem {
    uint64_t ContextSwitches = 0, Interrupts = 0, Forks = 0, Running = 0, Blocked = 0;
};

struct FixtureProcess {
    int Pid = 0;
    std::string Comm;
    char State = 'S';
    int Ppid = 1;
    uint64_t UserTicks = 0, SystemTicks = 0, StartTicks = 0;
    int Nice = 0;
    int Threads = 1;
    uint64_t VirtualBytes = 0;
    uint64_t ResidentPages = 0;
    uint64_t MinorFaults = 0, MajorFaults = 0;
    std::string Exe;      // target of the exe link; empty: no link (as for kernel threads)
    std::string Cmdline;  // arguments separated by '\0'
    int Fds = 0;
    uint64_t PeakKb = 0;  // VmHWM
};

struct FixtureDisk {
    unsigned Major = 0, Minor = 0;
    std::string Name;
    uint64_t Reads = 0, ReadSectors = 0, Writes = 0, WriteSectors = 0, InFlight = 0, IoMs = 0, WeightedMs = 0;
    bool Physical = true;  // has /sys/block/<name>/device
};

struct FixtureInterface {
    std::string Name;
    uint64_t RxBytes = 0, RxPackets = 0, RxErrors = 0, RxDropped = 0;
    uint64_t TxBytes = 0, TxPackets = 0, TxErrors = 0, TxDropped = 0;
    int SpeedMbps = -1;  // -1: as the kernel reports a link that is down
};

struct FixtureSwap {
    std::string Path;  // as the kernel writes it (blanks as \040)
    uint64_t SizeKb = 0, UsedKb = 0;
};

class PerfFixture {
public:
    // Creates the folders below root (which must exist or be creatable).
    explicit PerfFixture(std::string root);

    const std::string& Root() const { return root_; }
    PerfRoots Roots() const;

    void SetStat(std::span<const FixtureCpu> cpus, const FixtureSystem& system = {});
    void SetLoadavg(std::string_view text);
    void SetMeminfo(std::string_view text);
    void SetVmstat(std::string_view text);
    void SetSwaps(std::span<const FixtureSwap> swaps);
    void SetMountinfo(std::string_view text);
    void SetDisks(std::span<const FixtureDisk> disks);
    void SetInterfaces(std::span<const FixtureInterface> interfaces);
    // Creates the process folder or rewrites its files in place.
    void WriteProcess(const FixtureProcess& process);
    void RemoveProcess(int pid);
    // /sys/dev/block/<major>:<minor> as a link into a device folder of the
    // disk (and of the partition, when given), with the disk's removable flag.
    void AddBlockDevice(unsigned major, unsigned minor, const std::string& disk, const std::string& partition, bool removable);
    // Any file below the root, rewritten in place.
    void WriteFile(const std::string& relativePath, std::string_view text);

private:
    std::string root_;
};

} // namespace sorvane
