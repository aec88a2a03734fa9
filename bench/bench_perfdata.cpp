// One full provider tick ("Global" and the per-client scopes of an engine
// tick), on this machine as it is, on this machine with 300 processes, and on
// a fixture tree of 300 processes.
//
// Counted per tick after the first: heap allocations (malloc is replaced,
// see counting_new.h), opens of shared files (open(), which the provider uses for
// /proc/stat, /proc/meminfo and the other global files and folders), and
// opens of per-process files (openat() below the /proc folder).
#include "counting_new.h"
#include "perf_fixture.h"
#include "perf_provider.h"
#include "perf_titles.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// Atomic because any thread may open files; relaxed adds are enough, since only the totals are
// read.
std::atomic<uint64_t> gOpens{0};
std::atomic<uint64_t> gOpenats{0};

} // namespace

// --- counting opens --------------------------------------------------------------------------

// The mode argument exists only when a file may be created.
#define SORVANE_MODE_ARGUMENT(flags, mode)                   \
    mode_t mode = 0;                                         \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                   \
        va_list args;                                        \
        va_start(args, flags);                               \
        mode = mode_t(va_arg(args, int));                    \
        va_end(args);                                        \
    }

// RTLD_NEXT takes the next definition of the name in the search order after this program's own,
// which is the C library's. Calling open by name in here would come back to the counting version
// and never end.
template <class Function>
Function Real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

extern "C" {

int open(const char* path, int flags, ...)
{
    // Looked up on the first call and kept, so later calls pay only for the count and the jump.
    static const auto real = Real<int (*)(const char*, int, ...)>("open");
    SORVANE_MODE_ARGUMENT(flags, mode)
    gOpens.fetch_add(1, std::memory_order_relaxed);
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    SORVANE_MODE_ARGUMENT(flags, mode)
    gOpenats.fetch_add(1, std::memory_order_relaxed);
    return real(dir, path, flags, mode);
}

} // extern "C"

namespace {

using sorvane::PerfProvider;

// The scopes the readers of one engine tick ask for: processors, processes,
// kernel objects, system, network, and a counter monitor over three objects.
const char16_t* const kClientScopes[] = {u"238", u"230", u"260", u"2", u"510", u"4 236 234 "};

// One reading of the three running totals; they are never reset, so a cost is the difference of
// two readings.
struct Counts {
    uint64_t allocations, opens, openats;
    static Counts Now() { return {sorvane::bench::AllocationCount(), gOpens.load(), gOpenats.load()}; }
};

// Does one tick: either the client scopes in turn or the single Global query. Every answer goes
// into the same buffer, over the one before, and a failed query marks the run as skipped but still
// reaches EndTick.
void Tick(benchmark::State& state, PerfProvider& provider, std::vector<uint8_t>& buffer, bool clients)
{
    provider.BeginTick();
    if (clients) {
        for (const char16_t* scope : kClientScopes) {
            uint32_t size = uint32_t(buffer.size());
            if (provider.Query(scope, buffer.data(), size) != sorvane::PERF_ANSWER_SUCCESS)
                state.SkipWithError("query failed");
        }
    } else {
        uint32_t size = uint32_t(buffer.size());
        if (provider.Query(u"Global", buffer.data(), size) != sorvane::PERF_ANSWER_SUCCESS)
            state.SkipWithError("query failed");
        benchmark::DoNotOptimize(size);
    }
    provider.EndTick();
}

void RunTicks(benchmark::State& state, PerfProvider& provider, bool clients)
{
    // Made before the first reading, so this large allocation stays out of the counts.
    std::vector<uint8_t> buffer(sorvane::kPerfDataSizeCap);
    Tick(state, provider, buffer, clients);  // the first tick opens and sizes everything
    Tick(state, provider, buffer, clients);
    const Counts before = Counts::Now();
    for (auto _ : state)
        Tick(state, provider, buffer, clients);
    const Counts after = Counts::Now();
    const double ticks = double(state.iterations());
    state.counters["allocs_per_tick"] = double(after.allocations - before.allocations) / ticks;
    // A total for the whole loop, unlike the two rates: a single reopening in 1,000 ticks shows as
    // 1 here, where a rate would show 0.001.
    state.counters["global_opens"] = double(after.opens - before.opens);
    state.counters["process_opens_per_tick"] = double(after.openats - before.openats) / ticks;
}

void BM_TickMachine(benchmark::State& state)
{
    PerfProvider provider;
    RunTicks(state, provider, state.range(0) != 0);
}
BENCHMARK(BM_TickMachine)->ArgName("clients")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// This machine with sleeping children added until it runs 300 processes.
void BM_TickMachine300(benchmark::State& state)
{
    // Process folders in /proc are named by number, so a first character that is a digit marks
    // one: 1234 counts, meminfo does not.
    std::size_t running = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc"))
        running += std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0])) ? 1 : 0;
    std::vector<pid_t> children;
    // With 180 processes running, 120 children are forked; with 300 or more, none.
    while (running + children.size() < 300) {
        const pid_t child = fork();
        // The child must never leave this loop, or it would run the benchmark a second time. pause
        // returns after a handled signal, hence the loop.
        if (child == 0) {
            for (;;)
                pause();
        }
        // At a process limit the run goes on with fewer; the children counter tells how many were
        // made.
        if (child < 0)
            break;
        children.push_back(child);
    }
    {
        PerfProvider provider;
        RunTicks(state, provider, state.range(0) != 0);
    }
    // All are killed before any is waited for, so they end side by side.
    for (pid_t child : children)
        kill(child, SIGKILL);
    // Without the wait the dead children would stay in /proc as zombies and be counted by the next
    // run.
    for (pid_t child : children)
        waitpid(child, nullptr, 0);
    state.counters["children"] = double(children.size());
}
BENCHMARK(BM_TickMachine300)->ArgName("clients")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A machine with 300 processes, 4 processors, 3 disks, 3 interfaces, one swap area.
class Fixture300 {
public:
    Fixture300()
    {
        // An array, not a literal, because mkdtemp writes the name it made over the X's.
        char pattern[] = "/tmp/sorvane-bench-XXXXXX";
        root_ = mkdtemp(pattern);
        tree_ = std::make_unique<sorvane::PerfFixture>(root_);
        sorvane::PerfFixture& f = *tree_;
        const sorvane::FixtureCpu cpus[] = {{0, 500, 5, 300, 9000, 40}, {1, 400, 0, 200, 9100, 30}, {2, 450, 1, 250, 9050, 20},
                                            {3, 300, 2, 100, 9300, 10}};
        f.SetStat(cpus, {123456, 654321, 4567, 2, 0});
        f.SetLoadavg("0.50 0.40 0.30 2/900 4567\n");
        f.SetMeminfo("MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    8000000 kB\n"
                     "Buffers:           20000 kB\nCached:          3000000 kB\nSwapCached:            0 kB\n"
                     "CommitLimit:     9000000 kB\nCommitted_AS:    4500000 kB\n");
        f.SetVmstat("pgfault 1000\npgmajfault 10\npswpin 0\npswpout 0\n");
        const sorvane::FixtureSwap swaps[] = {{"/dev/sda2", 4000000, 1000}};
        f.SetSwaps(swaps);
        f.SetMountinfo("21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n22 21 0:20 / /proc rw - proc proc rw\n");
        // The numbers 8 and 1 of sda1 are the 8:1 that the mountinfo text above gives for the root
        // folder, so the two agree.
        const sorvane::FixtureDisk disks[] = {{8, 0, "sda", 1000, 90000, 2000, 80000, 1, 5000, 9000, true},
                                              {8, 1, "sda1", 900, 80000, 1900, 70000, 1, 4000, 8000, false},
                                              {259, 0, "nvme0n1", 3000, 300000, 4000, 200000, 0, 3000, 4000, true}};
        f.SetDisks(disks);
        const sorvane::FixtureInterface nics[] = {
            {"lo", 1000, 10, 0, 0, 1000, 10}, {"eth0", 900000, 900, 0, 0, 80000, 800, 0, 0, 1000}, {"wlan0", 5, 1, 0, 0, 5, 1}};
        f.SetInterfaces(nics);
        for (int i = 0; i < 300; ++i) {
            // The numbers have gaps: 100, 107 and so on to 2193. The other values follow from i
            // too, so the process with i = 10 has pid 170, 2 threads, Fds 10 and 11 MiB of
            // VirtualBytes.
            const int pid = 100 + i * 7;
            f.WriteProcess({.Pid = pid,
                            .Comm = "proc" + std::to_string(i),
                            .UserTicks = uint64_t(i * 3),
                            .SystemTicks = uint64_t(i),
                            .StartTicks = uint64_t(1000 + i),
                            .Threads = 1 + i % 9,
                            .VirtualBytes = uint64_t(1 + i) << 20,
                            .ResidentPages = uint64_t(100 + i),
                            .Exe = "/usr/bin/program-" + std::to_string(i),
                            .Fds = i % 12,
                            .PeakKb = uint64_t(2000 + i)});
        }
    }
    ~Fixture300()
    {
        // With an error code remove_all reports a failure instead of throwing it out of the
        // destructor; what cannot be removed stays behind.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    sorvane::PerfRoots Roots() const { return tree_->Roots(); }

private:
    std::string root_;
    std::unique_ptr<sorvane::PerfFixture> tree_;
};

void BM_TickFixture300(benchmark::State& state)
{
    // Built on the first run and shared by the later ones and by both arguments, so the 300
    // processes are written once; the folder is removed at program exit. The provider is new for
    // each run.
    static Fixture300 fixture;
    PerfProvider provider(fixture.Roots());
    RunTicks(state, provider, state.range(0) != 0);
}
BENCHMARK(BM_TickFixture300)->ArgName("clients")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
