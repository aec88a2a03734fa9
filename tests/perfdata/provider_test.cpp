// The provider over fixture trees: objects and counters, process slots,
// scopes, the retry stash, the size cap, ticks and times.
#include "perf_fixture.h"
#include "perf_provider.h"
#include "perf_sources.h"
#include "perf_test_util.h"
#include "perf_titles.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

namespace sorvane {
namespace {

using test::BlockSample;
using test::ReadBlock;

// Writes small proc, sys and shm trees with PerfFixture, points a PerfProvider at them, and
// compares the decoded blocks with values worked out by hand. Tests change the tree between reads
// of the same provider, so they also cover what it remembers from one read to the next: process
// slots, counter floors and the block kept for a retry. FakeClock stands in where the time of a
// reading matters. Kernel times are in clock ticks and the expected values in 100 ns units, so
// this factor links them: at 100 ticks a second, one tick is 100,000 units.
const int64_t kTick100ns = 10'000'000 / sysconf(_SC_CLK_TCK);

// Time stands still unless a test changes Reading, so a slow machine cannot make a kept block
// expire. Reads counts the calls to Now, which lets a test prove that several readers shared one
// clock reading.
class FakeClock final : public PerfClock {
public:
    PerfClockReading Now() override
    {
        ++Reads;
        return Reading;
    }
    PerfClockReading Reading{5'000'000'123, 1'700'000'000'250'000'000};  // 2023-11-14 22:13:20.250 UTC
    int Reads = 0;
};

// The counter gives each call in this run its own directory, so a file left by one test cannot
// turn up in the tree of another.
std::string FixtureRoot()
{
    static std::atomic<int> next{0};
    return (test::ScratchDir() + QStringLiteral("/tree%1").arg(next++)).toStdString();
}

// A tree with every file the objects read, and two processes.
void FillFixture(PerfFixture& f)
{
    // After the processor number come user, nice, system, idle, iowait, irq, softirq and steal
    // ticks. The processor tests derive their sums from these, such as 100 + 10 for user time.
    const FixtureCpu cpus[] = {{0, 100, 10, 50, 1000, 20, 1, 2, 3}, {1, 200, 0, 60, 900, 40, 0, 0, 0}};
    f.SetStat(cpus, FixtureSystem{7000, 8000, 900, 3, 1});
    f.SetLoadavg("0.52 1.50 2.25 3/345 9999\n");
    f.SetMeminfo("MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    8000000 kB\n"
                 "Buffers:           20000 kB\nCached:          3000000 kB\nCommitLimit:     9000000 kB\n"
                 "Committed_AS:    4500000 kB\n");
    f.SetVmstat("pgfault 111\npgmajfault 22\npswpin 3\npswpout 4\n");
    // The swap list writes a space in a path as the octal escape \040. The paging file test
    // expects it decoded, as "/swap file".
    const FixtureSwap swaps[] = {{"/swap\\040file", 1000, 250}, {"/dev/sda2", 3000, 0}};
    f.SetSwaps(swaps);
    // Empty lists are not the same as missing files: the disk and network objects still appear in
    // a "Global" block, and a test that needs instances fills the lists itself.
    f.SetMountinfo("");
    f.SetDisks({});
    f.SetInterfaces({});
    // The first line is a heading and must not be counted, so this file holds one semaphore set
    // and the next one two shared memory segments.
    f.WriteFile("proc/sysvipc/sem", "key semid perms nsems\n1 2 600 1\n");
    f.WriteFile("proc/sysvipc/shm", "key shmid perms size\n1 2 600 4096\n3 4 600 4096\n");
    f.WriteFile("proc/locks", "1: POSIX ADVISORY WRITE 1 00:01:1 0 EOF\n2: FLOCK ADVISORY WRITE 2 00:01:2 0 EOF\n3: FLOCK ADVISORY READ 3 00:01:3 0 EOF\n");
    // The prefix of the name decides the kind: "sem." marks a named semaphore, while other files
    // in this directory count as sections.
    f.WriteFile("shm/sem.lock", "");
    f.WriteFile("shm/pulse-shm-1", "");
    f.WriteFile("proc/sys/fs/file-nr", "2048\t0\t9223372036854775807\n");
    f.WriteProcess({.Pid = 1, .Comm = "init", .Exe = "/sbin/init"});
    f.WriteProcess({.Pid = 42, .Comm = "worker", .Exe = "/usr/bin/worker"});
}

// The constructor fills the tree before a provider can be made from it. Later changes go through
// the fixture member and are seen by the provider at its next fresh reading.
struct Tree {
    Tree() : fixture(FixtureRoot()) { FillFixture(fixture); }
    PerfProvider Provider(PerfClock* clock = nullptr) { return PerfProvider(fixture.Roots(), clock); }
    PerfFixture fixture;
};

// --- scopes and objects ----------------------------------------------------------------

// The file lock count: the first count at once, later ones taken on the
// counter's own thread and answered at the refresh after.
TEST(LockCountTest, FirstCountAtOnceThenFromTheCountersThread)
{
    const QString path = test::WriteScratchFile("locks/locks", "1: POSIX\n2: FLOCK\n3: FLOCK\n");
    perf::LockCount locks(path.toStdString());
    EXPECT_EQ(locks.Refresh(), 3);
    test::WriteScratchFile("locks/locks", "1: POSIX\n2: FLOCK\n3: FLOCK\n4: OFDLCK\n5: LEASE\n");
    // This call may still answer with the old count, because the new one is taken on another
    // thread. Only 3 and 5 are possible: a 4 would mean a file counted in part.
    int64_t seen = locks.Refresh();
    EXPECT_TRUE(seen == 3 || seen == 5);  // the new count may be in already
    // Refresh has to be called again and again, since a finished count only shows at a later call.
    // The deadline turns a count that never arrives into a failure instead of a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen != 5 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        seen = locks.Refresh();
    }
    EXPECT_EQ(seen, 5);
}

// The scope is a list of title numbers split by spaces. Extra spaces and repeats do no harm, the
// order asked for is dropped in favour of title order, and "global" in either case selects
// everything even beside a number. Unknown, negative and non-numeric words are skipped, so "999 x
// -4" gives a valid block with no objects instead of an error.
TEST(PerfProvider, ScopesSelectObjectsInTitleOrder)
{
    Tree tree;
    PerfProvider provider(tree.fixture.Roots());
    const struct {
        const char* scope;
        std::vector<int> objects;
    } cases[] = {
        {"Global", {2, 4, 230, 234, 236, 238, 260, 510, 700}},
        {"238 2 ", {2, 238}},
        {"  260", {260}},
        {"238 238", {238}},
        {"999 x -4", {}},
        {"global 700", {2, 4, 230, 234, 236, 238, 260, 510, 700}},
    };
    for (const auto& c : cases) {
        const BlockSample block = ReadBlock(provider, QString::fromLatin1(c.scope));
        EXPECT_EQ(block.Result, _OK) << c.scope;
        EXPECT_EQ(block.Indexes(), c.objects) << c.scope;
    }
}

// Only the processor statistics are set. Objects 4, 510 and 700 drop out one by one while the
// query still succeeds, and object 2 stays although no load average was set, so one absent source
// does not cost the caller the rest of the block.
TEST(PerfProvider, ObjectWhoseFileIsMissingIsLeftOut)
{
    PerfFixture fixture(FixtureRoot());
    const FixtureCpu cpus[] = {{0, 1, 0, 1, 1}};
    fixture.SetStat(cpus);
    PerfProvider provider(fixture.Roots());
    const BlockSample block = ReadBlock(provider, "2 4 238 510 700");
    EXPECT_EQ(block.Result, _OK);
    EXPECT_EQ(block.Indexes(), (std::vector<int>{2, 238}));
}

TEST(PerfProvider, ProcessorCountsIdleAndIowaitAndNeverGoesDown)
{
    Tree tree;
    PerfProvider provider(tree.fixture.Roots());
    BlockSample block = ReadBlock(provider, "238");
    const test::ObjectSample* cpu = block.Find(TITLE_PROCESSOR);
    // The checks below go through this pointer, so a missing object must end the test here.
    ASSERT_TRUE(cpu);
    EXPECT_EQ(cpu->Names(), QStringList({"0", "1", "_Total"}));
    const test::InstanceSample& c0 = cpu->Instances[0];
    // The processor time counter holds idle time, not busy time: 1000 idle plus 20 iowait ticks.
    EXPECT_EQ(c0.Get(TITLE_PROCESSOR_TIME), (1000 + 20) * kTick100ns);
    EXPECT_EQ(c0.Get(TITLE_USER_TIME), (100 + 10) * kTick100ns);
    EXPECT_EQ(c0.Get(TITLE_PRIVILEGED_TIME), 50 * kTick100ns);
    EXPECT_EQ(c0.Get(TITLE_INTERRUPT_TIME), (1 + 2) * kTick100ns);
    EXPECT_EQ(c0.Get(TITLE_STEAL_TIME), 3 * kTick100ns);
    // "_Total" is the mean of the processors.
    EXPECT_EQ(cpu->Instances[2].Get(TITLE_PROCESSOR_TIME), (1020 + 940) * kTick100ns / 2);

    // The kernel's iowait may step back; the idle counter must not.
    const FixtureCpu later[] = {{0, 100, 10, 50, 1005, 5, 1, 2, 3}, {1, 200, 0, 60, 950, 40}};
    tree.fixture.SetStat(later);
    block = ReadBlock(provider, "238");
    cpu = block.Find(TITLE_PROCESSOR);
    EXPECT_EQ(cpu->Instances[0].Get(TITLE_PROCESSOR_TIME), (1005 + 20) * kTick100ns);
    EXPECT_EQ(cpu->Instances[0].Get(TITLE_IO_WAIT_TIME), 20 * kTick100ns);
    EXPECT_EQ(cpu->Instances[1].Get(TITLE_PROCESSOR_TIME), (950 + 40) * kTick100ns);
}

TEST(PerfProvider, SystemMemoryObjectsAndPagingFile)
{
    Tree tree;
    PerfProvider provider(tree.fixture.Roots());
    const BlockSample block = ReadBlock(provider, "2 4 260 700");

    const test::InstanceSample& system = block.Find(TITLE_SYSTEM)->Instances[0];
    EXPECT_EQ(system.Get(TITLE_SYSTEM_UP_TIME), 0);  // boot, in the object's 100 ns time
    // The next five values are those of FixtureSystem in its order: context switches, interrupts,
    // processes created, running and blocked.
    EXPECT_EQ(system.Get(TITLE_CONTEXT_SWITCHES), 7000);
    EXPECT_EQ(system.Get(TITLE_INTERRUPTS), 8000);
    EXPECT_EQ(system.Get(TITLE_PROCESSES_CREATED), 900);
    EXPECT_EQ(system.Get(TITLE_PROCESSOR_QUEUE_LENGTH), 3);
    EXPECT_EQ(system.Get(TITLE_BLOCKED_PROCESSES), 1);
    // Counters are integers, so load averages are carried in thousandths: 0.52 becomes 520 and
    // 2.25 becomes 2250.
    EXPECT_EQ(system.Get(TITLE_LOAD_AVERAGE_1), 520);
    EXPECT_EQ(system.Get(TITLE_LOAD_AVERAGE_5), 1500);
    EXPECT_EQ(system.Get(TITLE_LOAD_AVERAGE_15), 2250);

    const test::InstanceSample& memory = block.Find(TITLE_MEMORY)->Instances[0];
    // The memory file counts in kB of 1024 bytes, while the counters are in bytes. The LL suffix
    // keeps the product in 64 bits.
    EXPECT_EQ(memory.Get(TITLE_AVAILABLE_BYTES), 8000000LL * 1024);
    EXPECT_EQ(memory.Get(TITLE_TOTAL_BYTES), 16000000LL * 1024);
    EXPECT_EQ(memory.Get(TITLE_CACHE_BYTES), 3000000LL * 1024);
    EXPECT_EQ(memory.Get(TITLE_PAGE_FAULTS), 111);
    EXPECT_EQ(memory.Get(TITLE_PAGES_SWAPPED_OUT), 4);
    // The fraction, then its base with the same title index.
    EXPECT_EQ(memory.Get(TITLE_COMMITTED_IN_USE, 0), 4500000LL * 1024);
    EXPECT_EQ(memory.Get(TITLE_COMMITTED_IN_USE, 1), 9000000LL * 1024);
    // A reader of the block finds the base of a fraction by position, as the counter right after
    // it. This loop checks that for every 32-bit-style fraction type in the object, so a counter
    // added between a fraction and its base fails here.
    const auto& counters = memory.Counters;
    for (std::size_t i = 0; i < counters.size(); ++i)
        if ((counters[i].Type & PERF_COUNTER_MASK) == PERF_COUNTER_FRACTION && (counters[i].Type & PERF_TYPE_MASK) == PERF_TYPE_COUNTER) {
            ASSERT_LT(i + 1, counters.size());
            EXPECT_EQ(counters[i + 1].Index, counters[i].Index);
            EXPECT_EQ(counters[i + 1].Type, PERF_LARGE_RAW_BASE);
        }

    const test::InstanceSample& objects = block.Find(TITLE_OBJECTS)->Instances[0];
    EXPECT_EQ(objects.Get(TITLE_PROCESSES), 2);
    // The thread count is the number after the slash in the "3/345" field of the load average
    // file.
    EXPECT_EQ(objects.Get(TITLE_THREADS), 345);
    EXPECT_EQ(objects.Get(TITLE_SEMAPHORES), 1 + 1);  // a System V set and a named semaphore
    EXPECT_EQ(objects.Get(TITLE_SECTIONS), 2 + 1);
    EXPECT_EQ(objects.Get(TITLE_MUTEXES), 3);
    EXPECT_EQ(objects.Get(TITLE_FILE_HANDLES), 2048);  // the kernel's allocated file handles
    // Get answers -1 for a counter the object does not have, which keeps "absent" apart from a
    // true zero.
    EXPECT_EQ(block.Find(TITLE_OBJECTS)->Instances[0].Get(252), -1);  // no events on Linux

    const test::ObjectSample* paging = block.Find(TITLE_PAGING_FILE);
    // Swap areas keep the order of the file, with "_Total" last. Unlike processor time the totals
    // are sums: 1000 + 3000 kB of size and 250 + 0 kB in use.
    EXPECT_EQ(paging->Names(), QStringList({"/swap file", "/dev/sda2", "_Total"}));
    EXPECT_EQ(paging->Instances[0].Get(TITLE_USAGE, 0), 250 * 1024);
    EXPECT_EQ(paging->Instances[0].Get(TITLE_USAGE, 1), 1000 * 1024);
    EXPECT_EQ(paging->Instances[2].Get(TITLE_SIZE_BYTES), 4000 * 1024);
    EXPECT_EQ(paging->Instances[2].Get(TITLE_USAGE_BYTES), 250 * 1024);
}

// Where the kernel does not tell its file count, the Objects object leaves
// that counter out and keeps the others.
TEST(PerfProvider, ObjectsWithoutTheFileCount)
{
    Tree tree;
    // The file has to go before the provider is made, so that no reading ever sees it.
    std::filesystem::remove(tree.fixture.Roots().proc + "/sys/fs/file-nr");
    PerfProvider provider(tree.fixture.Roots());
    std::optional<test::ObjectSample> objects = test::ReadObject(provider, TITLE_OBJECTS);
    ASSERT_TRUE(objects);
    // Five remain: processes, threads, semaphores, sections and mutexes. The file handle counter
    // is left out entirely, not reported as zero.
    EXPECT_EQ(objects->Instances[0].Counters.size(), 5u);
    EXPECT_EQ(objects->Instances[0].Get(TITLE_FILE_HANDLES), -1);
    EXPECT_EQ(objects->Instances[0].Get(TITLE_PROCESSES), 2);
    EXPECT_EQ(objects->Instances[0].Get(TITLE_SECTIONS), 2 + 1);
}

TEST(PerfProvider, NetworkCountersAndBandwidth)
{
    Tree tree;
    // Each row holds bytes, packets, errors and drops received, then the same four sent, then the
    // link speed in megabits a second, where -1 stands for no known speed.
    const FixtureInterface nics[] = {
        {"eth0", 5000, 50, 1, 2, 7000, 70, 3, 4, 1000},
        {"lo", 100, 1, 0, 0, 100, 1, 0, 0, -1},
    };
    tree.fixture.SetInterfaces(nics);
    PerfProvider provider(tree.fixture.Roots());
    std::optional<test::ObjectSample> nic = test::ReadObject(provider, TITLE_NETWORK_INTERFACE);
    ASSERT_TRUE(nic);
    EXPECT_EQ(nic->Names(), QStringList({"eth0", "lo"}));  // no "_Total" for interfaces
    const test::InstanceSample& eth = nic->Instances[0];
    EXPECT_EQ(eth.Get(TITLE_BYTES_RECEIVED), 5000);
    EXPECT_EQ(eth.Get(TITLE_BYTES_SENT), 7000);
    // Totals are made from both directions: 5000 + 7000 bytes, and below 50 + 70 packets.
    EXPECT_EQ(eth.Get(TITLE_BYTES_TOTAL), 12000);
    EXPECT_EQ(eth.Get(TITLE_PACKETS), 120);
    EXPECT_EQ(eth.Get(TITLE_PACKETS_RECEIVED_ERRORS), 1);
    EXPECT_EQ(eth.Get(TITLE_PACKETS_OUTBOUND_DISCARDED), 4);
    // The speed of 1000 megabits is reported in bits a second, as 1000 times 1,000,000.
    EXPECT_EQ(eth.Get(TITLE_CURRENT_BANDWIDTH), 1'000'000'000);
    EXPECT_EQ(nic->Instances[1].Get(TITLE_CURRENT_BANDWIDTH), 0);  // link down: unknown

    // An interface that goes away leaves; counters follow the file.
    const FixtureInterface later[] = {{"eth0", 9000, 90, 1, 2, 7500, 75, 3, 4, 100}};
    tree.fixture.SetInterfaces(later);
    nic = test::ReadObject(provider, TITLE_NETWORK_INTERFACE);
    EXPECT_EQ(nic->Names(), QStringList({"eth0"}));
    EXPECT_EQ(nic->Instances[0].Get(TITLE_BYTES_RECEIVED), 9000);
    EXPECT_EQ(nic->Instances[0].Get(TITLE_CURRENT_BANDWIDTH), 100'000'000);
}

TEST(PerfProvider, PhysicalDisksAreRealDevicesOnly)
{
    Tree tree;
    // The last field says whether the entry is a real device. The loop device and the partition
    // sda1 are not, so they get no instance, and the traffic of sda1, already part of sda, is not
    // counted twice in the total.
    const FixtureDisk disks[] = {
        {7, 0, "loop0", 9, 9, 9, 9, 0, 9, 9, false},
        {8, 0, "sda", 10, 2000, 20, 4000, 2, 300, 900, true},
        {8, 1, "sda1", 5, 1000, 10, 2000, 1, 150, 450, false},
        {259, 0, "nvme0n1", 30, 6000, 40, 8000, 0, 100, 100, true},
    };
    tree.fixture.SetDisks(disks);
    PerfProvider provider(tree.fixture.Roots());
    const std::optional<test::ObjectSample> disk = test::ReadObject(provider, TITLE_PHYSICAL_DISK);
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->Names(), QStringList({"sda", "nvme0n1", "_Total"}));
    const test::InstanceSample& sda = disk->Instances[0];
    EXPECT_EQ(sda.Get(TITLE_DISK_READS), 10);
    EXPECT_EQ(sda.Get(TITLE_DISK_WRITES), 20);
    // Disk statistics count sectors of 512 bytes, so 2000 sectors read are 1,024,000 bytes.
    EXPECT_EQ(sda.Get(TITLE_DISK_READ_BYTES), 2000 * 512);
    EXPECT_EQ(sda.Get(TITLE_DISK_WRITE_BYTES), 4000 * 512);
    // Busy and queue times come in milliseconds and leave in 100 ns units, a factor of 10,000.
    EXPECT_EQ(sda.Get(TITLE_DISK_TIME), 300 * 10000);
    EXPECT_EQ(sda.Get(TITLE_DISK_QUEUE_LENGTH), 900 * 10000);
    EXPECT_EQ(sda.Get(TITLE_CURRENT_DISK_QUEUE), 2);
    const test::InstanceSample& total = disk->Instances[2];
    EXPECT_EQ(total.Get(TITLE_DISK_READ_BYTES), (2000 + 6000) * 512);
    // Like processor time, busy time is averaged so that the total stays on the scale of one disk:
    // 300 and 100 ms give 200. Bytes and the current queue are summed.
    EXPECT_EQ(total.Get(TITLE_DISK_TIME), (300 + 100) * 10000 / 2);  // busy time: the mean
    EXPECT_EQ(total.Get(TITLE_CURRENT_DISK_QUEUE), 2);
}

TEST(PerfProvider, LogicalDisksAreLocalDrivesWithTheirPartitionTraffic)
{
    Tree tree;
    // One of the four mounts should remain. The sysfs mount has no disk behind it, the nfs4 mount
    // is remote, and the last is a second mount of device 8:1, which "/" already shows.
    tree.fixture.SetMountinfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "2 1 0:22 / /sys rw - sysfs sysfs rw\n"
                              "3 1 0:40 / /net/share rw - nfs4 server:/export rw\n"
                              "4 1 8:1 /home /srv/home rw - ext4 /dev/sda1 rw\n");
    tree.fixture.AddBlockDevice(8, 1, "sda", "sda1", false);
    // The whole disk and its partition get different sector counts, so the checks at the end can
    // tell which of the two the drive took its traffic from: 100 and 300 are those of sda1.
    const FixtureDisk disks[] = {{8, 0, "sda", 1, 10, 1, 10, 0, 0, 0, true}, {8, 1, "sda1", 1, 100, 1, 300, 0, 0, 0, false}};
    tree.fixture.SetDisks(disks);
    PerfProvider provider(tree.fixture.Roots());
    const std::optional<test::ObjectSample> drives = test::ReadObject(provider, TITLE_LOGICAL_DISK);
    ASSERT_TRUE(drives);
    EXPECT_EQ(drives->Names(), QStringList({"/", "_Total"}));
    const test::InstanceSample& root = drives->Instances[0];
    // The fixture sets no file system sizes, so the exact numbers are not known here. The test
    // checks only how they relate: free space is the fraction, size its base, and free lies
    // between 0 and size.
    const int64_t free = root.Get(TITLE_FREE_SPACE, 0), size = root.Get(TITLE_FREE_SPACE, 1);
    EXPECT_GT(size, 0);
    EXPECT_GE(free, 0);
    EXPECT_LE(free, size);
    EXPECT_EQ(root.Get(TITLE_FREE_MEGABYTES), free >> 20);
    EXPECT_EQ(root.Get(TITLE_DISK_READ_BYTES), 100 * 512);
    EXPECT_EQ(root.Get(TITLE_DISK_WRITE_BYTES), 300 * 512);
}

// --- processes -----------------------------------------------------------------------------

FixtureProcess Process(int pid, const std::string& name, uint64_t start = 100)
{
    return {.Pid = pid, .Comm = name, .StartTicks = start, .Exe = "/usr/bin/" + name};
}

// A process keeps its slot while it lives. When one ends, the last process moves into the gap, and
// new ones are added at the end, so a reader can follow an instance by position with few moves.
// All steps share one provider, as each expected order depends on the one before.
TEST(PerfProvider, ProcessSlotsStayStableAcrossAppearVanishAndReuse)
{
    PerfFixture fixture(FixtureRoot());
    const FixtureCpu cpus[] = {{0, 1, 0, 1, 1}};
    fixture.SetStat(cpus);
    PerfProvider provider(fixture.Roots());

    const struct {
        const char* step;
        std::function<void()> change;
        QStringList names;
        std::vector<int64_t> pids;
    } steps[] = {
        {"start", [&] { for (auto p : {Process(10, "a"), Process(20, "b"), Process(30, "c")}) fixture.WriteProcess(p); },
         {"Idle", "a", "b", "c", "_Total"}, {0, 10, 20, 30, 0}},
        {"20 ends: the last takes its slot", [&] { fixture.RemoveProcess(20); },
         {"Idle", "a", "c", "_Total"}, {0, 10, 30, 0}},
        {"40 starts: appended", [&] { fixture.WriteProcess(Process(40, "d")); },
         {"Idle", "a", "c", "d", "_Total"}, {0, 10, 30, 40, 0}},
        {"10 ends and its pid is reused, 50 starts",
         [&] { fixture.WriteProcess(Process(10, "e", 500)); fixture.WriteProcess(Process(50, "f")); },
         {"Idle", "d", "c", "e", "f", "_Total"}, {0, 40, 30, 10, 50, 0}},
        {"the last and another end together", [&] { fixture.RemoveProcess(50); fixture.RemoveProcess(40); },
         {"Idle", "e", "c", "_Total"}, {0, 10, 30, 0}},
    };
    // The reuse step shows the rule best. Before it the slots hold a, c, d. Pid 10 returns with
    // start time 500, so a has ended and d, the last, takes its slot. Then e and f are added,
    // giving d, c, e, f. In the final step f and d end together: e, by then the last one alive,
    // moves into the first slot.
    for (const auto& s : steps) {
        s.change();
        std::optional<test::ObjectSample> process = test::ReadObject(provider, TITLE_PROCESS);
        ASSERT_TRUE(process) << s.step;
        EXPECT_EQ(process->Names(), s.names) << s.step;
        std::vector<int64_t> pids;
        // "Idle" and "_Total" are not real processes and both report pid 0, hence the zeros at
        // either end of each expected list.
        for (const auto& i : process->Instances)
            pids.push_back(i.Get(TITLE_ID_PROCESS));
        EXPECT_EQ(pids, s.pids) << s.step;
    }
}

TEST(PerfProvider, ProcessCountersAndTotals)
{
    PerfFixture fixture(FixtureRoot());
    const FixtureCpu cpus[] = {{0, 1, 0, 1, 300, 20}, {1, 1, 0, 1, 400, 10}};
    fixture.SetStat(cpus);
    fixture.WriteProcess({.Pid = 7, .Comm = "tool", .Ppid = 3, .UserTicks = 3, .SystemTicks = 4, .StartTicks = 11, .Nice = -5,
                          .Threads = 5, .VirtualBytes = 123456, .ResidentPages = 7, .MinorFaults = 8, .MajorFaults = 9,
                          .Exe = "/opt/tool", .Fds = 6, .PeakKb = 100});
    fixture.WriteProcess({.Pid = 8, .Comm = "two", .UserTicks = 1, .Threads = 2, .ResidentPages = 1, .Exe = "/bin/two", .Fds = 1});
    PerfProvider provider(fixture.Roots());
    const long page = sysconf(_SC_PAGESIZE);

    std::optional<test::ObjectSample> process = test::ReadObject(provider, TITLE_PROCESS);
    ASSERT_TRUE(process);
    const test::InstanceSample& idle = process->Instances[0];
    // The Idle process gathers the idle and iowait ticks of all processors as a sum, 730, not as
    // the mean that the processor object uses for its total.
    EXPECT_EQ(idle.Get(TITLE_PROCESSOR_TIME), (300 + 20 + 400 + 10) * kTick100ns);
    EXPECT_EQ(idle.Get(TITLE_THREAD_COUNT), 2);  // one per processor
    const test::InstanceSample& tool = process->Instances[1];
    EXPECT_EQ(tool.Name, "tool");
    EXPECT_EQ(tool.Get(TITLE_PROCESSOR_TIME), 7 * kTick100ns);
    EXPECT_EQ(tool.Get(TITLE_USER_TIME), 3 * kTick100ns);
    EXPECT_EQ(tool.Get(TITLE_PRIVILEGED_TIME), 4 * kTick100ns);
    EXPECT_EQ(tool.Get(TITLE_ID_PROCESS), 7);
    EXPECT_EQ(tool.Get(TITLE_CREATING_PROCESS_ID), 3);
    EXPECT_EQ(tool.Get(TITLE_THREAD_COUNT), 5);
    EXPECT_EQ(tool.Get(TITLE_HANDLE_COUNT), 6);
    EXPECT_EQ(tool.Get(TITLE_WORKING_SET), 7 * page);
    // The peak is never below the current size. With 4 KiB pages the recorded 100 KiB wins over 28
    // KiB, but with 16 KiB pages seven pages make 112 KiB and win, so the expected value has to be
    // computed.
    EXPECT_EQ(tool.Get(TITLE_WORKING_SET_PEAK), std::max<int64_t>(100 * 1024, 7 * page));
    EXPECT_EQ(tool.Get(TITLE_VIRTUAL_BYTES), 123456);
    // A nice value of -5 gives 20 - (-5) = 25, so a higher number means a higher priority.
    EXPECT_EQ(tool.Get(TITLE_PRIORITY_BASE), 25);
    // Holds the start of the process since boot, not its age. A reader gets the age by subtracting
    // it from the object's time.
    EXPECT_EQ(tool.Get(TITLE_ELAPSED_TIME), 11 * kTick100ns);
    // Minor and major faults are added, 8 + 9.
    EXPECT_EQ(tool.Get(TITLE_PAGE_FAULTS), 17);
    const test::InstanceSample& total = process->Instances[3];
    EXPECT_EQ(total.Name, "_Total");
    // The total includes Idle: 730 ticks from it, 7 from the first process and 1 from the second.
    EXPECT_EQ(total.Get(TITLE_PROCESSOR_TIME), (730 + 7 + 1) * kTick100ns);
    EXPECT_EQ(total.Get(TITLE_THREAD_COUNT), 2 + 5 + 2);
    EXPECT_EQ(total.Get(TITLE_HANDLE_COUNT), 7);
    EXPECT_EQ(total.Get(TITLE_WORKING_SET), 8 * page);

    // A resident size beyond the known peak raises the peak.
    fixture.WriteProcess({.Pid = 7, .Comm = "tool", .StartTicks = 11, .ResidentPages = 1000, .Exe = "/opt/tool", .PeakKb = 100});
    process = test::ReadObject(provider, TITLE_PROCESS);
    EXPECT_EQ(process->Instances[1].Get(TITLE_WORKING_SET_PEAK), 1000 * page);
}

// The name is the last path part of the executable, without a " (deleted)" ending. With no
// executable, the first argument is used in the same way, and with no arguments the short command
// name. That short name may itself hold brackets and spaces, as in "(odd) name)", which must not
// upset the reading of the fields after it.
TEST(PerfProvider, ProcessNamesComeFromExeArgvOrComm)
{
    PerfFixture fixture(FixtureRoot());
    const FixtureCpu cpus[] = {{0, 1, 0, 1, 1}};
    fixture.SetStat(cpus);
    const struct {
        FixtureProcess process;
        const char* name;
    } cases[] = {
        {{.Pid = 2, .Comm = "prog", .Exe = "/opt/x/prog-1.2"}, "prog-1.2"},
        {{.Pid = 3, .Comm = "old", .Exe = "/usr/bin/old (deleted)"}, "old"},
        {{.Pid = 4, .Comm = "python3", .Cmdline = std::string("/usr/bin/python3\0script.py\0", 27)}, "python3"},
        {{.Pid = 5, .Comm = "kworker/0:1"}, "kworker/0:1"},
        {{.Pid = 6, .Comm = "(odd) name)", .Exe = "/bin/odd"}, "odd"},
        {{.Pid = 9, .Comm = "stuck", .State = 'D', .Cmdline = std::string("/bin/stuck-full\0", 16)}, "stuck"},
    };
    // The pids in the table rise, so the slots come out in table order and the expected list can
    // be built straight from it.
    for (const auto& c : cases)
        fixture.WriteProcess(c.process);
    PerfProvider provider(fixture.Roots());
    QStringList expected{"Idle"};
    for (const auto& c : cases)
        expected << c.name;
    expected << "_Total";
    EXPECT_EQ(test::ReadObject(provider, TITLE_PROCESS)->Names(), expected);

    // Argv is read once the process is no longer in uninterruptible sleep.
    FixtureProcess awake = cases[5].process;
    // The pid and start time stay the same, so the provider meets a known process whose name was
    // only provisional. It must look again instead of keeping "stuck". Slot 6 is the last of the
    // six cases, after Idle.
    awake.State = 'S';
    fixture.WriteProcess(awake);
    EXPECT_EQ(test::ReadObject(provider, TITLE_PROCESS)->Names().at(6), "stuck-full");
}

// --- stash, cap, ticks, times ---------------------------------------------------------------------

int64_t IdleOfCpu0(PerfProvider& provider)
{
    const BlockSample block = ReadBlock(provider, "238");
    const test::ObjectSample* cpu = block.Find(TITLE_PROCESSOR);
    return cpu ? cpu->Instances[0].Get(TITLE_PROCESSOR_TIME) : -1;
}

// Replaces all processors by a single one with no iowait, so its processor time is exactly idle
// times the tick length and shows which version of the file a block was built from.
void SetIdle(PerfFixture& f, uint64_t idle)
{
    const FixtureCpu cpus[] = {{0, 1, 0, 1, idle}};
    f.SetStat(cpus);
}

// The first counter of the first instance of the first object of a raw block.
int64_t FirstValue(const std::vector<uint8_t>& block)
{
    const uint8_t* base = block.data();
    const uint8_t* object = base + reinterpret_cast<const PerfDataBlock*>(base)->HeaderLength;
    const auto* type = reinterpret_cast<const PerfObjectType*>(object);
    const auto* counter = reinterpret_cast<const PerfCounterDefinition*>(object + type->HeaderLength);
    const uint8_t* instance = object + type->DefinitionLength;
    int64_t value = 0;
    std::memcpy(&value, instance + reinterpret_cast<const PerfInstanceDefinition*>(instance)->ByteLength + counter->CounterOffset,
                sizeof value);
    return value;
}

TEST(PerfProvider, RetryAfterMoreDataIsServedFromTheBlockJustBuilt)
{
    Tree tree;
    FakeClock clock;
    PerfProvider provider(tree.fixture.Roots(), &clock);
    SetIdle(tree.fixture, 1000);

    // 64 bytes are too few for this block and 64 KiB are ample, so the first query must fail for
    // size and the retry cannot.
    std::vector<uint8_t> small(64), large(1 << 16);
    // The size goes in as the room in the buffer and comes back as the bytes needed or written, so
    // it is set again before each query.
    uint32_t size = uint32_t(small.size());
    ASSERT_EQ(provider.Query(u"238", small.data(), size), PERF_ANSWER_MORE_DATA);
    const uint32_t needed = size;
    EXPECT_GT(needed, 64u);

    SetIdle(tree.fixture, 2000);  // seen only by a block built anew
    size = uint32_t(large.size());
    ASSERT_EQ(provider.Query(u"238", large.data(), size), PERF_ANSWER_SUCCESS);
    EXPECT_EQ(size, needed);
    // The file says 2000 by now. Getting 1000 proves that the retry received the block whose size
    // was announced, so a caller that allocates exactly that size cannot be outrun by a growing
    // system.
    EXPECT_EQ(FirstValue(large), 1000 * kTick100ns);

    // The kept block served one retry; the next query reads anew.
    EXPECT_EQ(IdleOfCpu0(provider), 2000 * kTick100ns);

    // A kept block is not served to another scope...
    size = uint32_t(small.size());
    ASSERT_EQ(provider.Query(u"238", small.data(), size), PERF_ANSWER_MORE_DATA);
    SetIdle(tree.fixture, 3000);
    // The scope differs from that of the kept block, so it has to be built anew, although the
    // processor object is part of both.
    const BlockSample other = ReadBlock(provider, "2 238");
    EXPECT_EQ(other.Find(TITLE_PROCESSOR)->Instances[0].Get(TITLE_PROCESSOR_TIME), 3000 * kTick100ns);

    // ...nor to a retry that comes more than a second later.
    size = uint32_t(small.size());
    ASSERT_EQ(provider.Query(u"238", small.data(), size), PERF_ANSWER_MORE_DATA);
    SetIdle(tree.fixture, 4000);
    // Moves the clock on by 1.5 seconds, past the one second for which a block is kept.
    clock.Reading.BootTimeNs += 1'500'000'000;
    size = uint32_t(large.size());
    ASSERT_EQ(provider.Query(u"238", large.data(), size), PERF_ANSWER_SUCCESS);
    EXPECT_EQ(FirstValue(large), 4000 * kTick100ns);
}

TEST(PerfProvider, BlockBeyondTheSizeCapFails)
{
    Tree tree;
    PerfProvider provider(tree.fixture.Roots());
    // The buffer below has room for far more than 300 bytes, so the failure can only come from the
    // cap. It is a plain failure and not a request for more room, which would send the caller into
    // retries that cannot succeed.
    provider.SetSizeCap(300);
    std::vector<uint8_t> buffer(1 << 16);
    uint32_t size = uint32_t(buffer.size());
    EXPECT_EQ(provider.Query(u"Global", buffer.data(), size), PERF_ANSWER_FAILURE);
    size = uint32_t(buffer.size());
    EXPECT_EQ(provider.Query(u"", buffer.data(), size), PERF_ANSWER_SUCCESS);  // a header alone fits
}

TEST(PerfProvider, ReadersOfOneTickShareOneReadingAndOneClockRead)
{
    Tree tree;
    FakeClock clock;
    PerfProvider provider(tree.fixture.Roots(), &clock);
    SetIdle(tree.fixture, 1000);
    {
        // While this object lives, queries share one reading of the sources, even when their
        // scopes differ. The braces matter: its destructor ends the tick, and the query after them
        // must see the new file and read the clock a second time.
        PerfTick tick(provider);
        EXPECT_EQ(IdleOfCpu0(provider), 1000 * kTick100ns);
        SetIdle(tree.fixture, 2000);
        const BlockSample second = ReadBlock(provider, "2 238");
        EXPECT_EQ(second.Find(TITLE_PROCESSOR)->Instances[0].Get(TITLE_PROCESSOR_TIME), 1000 * kTick100ns);
        EXPECT_EQ(clock.Reads, 1);
    }
    EXPECT_EQ(IdleOfCpu0(provider), 2000 * kTick100ns);
    EXPECT_EQ(clock.Reads, 2);
}

TEST(PerfProvider, OneClockReadingGivesEveryTimeOfTheBlock)
{
    Tree tree;
    FakeClock clock;
    PerfProvider provider(tree.fixture.Roots(), &clock);
    const BlockSample block = ReadBlock(provider, "Global");
    EXPECT_EQ(clock.Reads, 1);
    EXPECT_EQ(int64_t{block.Header.PerfTime}, 5'000'000'123);
    EXPECT_EQ(int64_t{block.Header.PerfFreq}, 1'000'000'000);
    // The reading of 5,000,000,123 ns is divided by 100 and rounded down to 50,000,001.
    EXPECT_EQ(int64_t{block.Header.PerfTime100nSec}, 50'000'001);
    EXPECT_EQ(int{block.Header.SystemTime.Year}, 2023);
    EXPECT_EQ(int{block.Header.SystemTime.Month}, 11);
    EXPECT_EQ(int{block.Header.SystemTime.Day}, 14);
    EXPECT_EQ(int{block.Header.SystemTime.Hour}, 22);
    EXPECT_EQ(int{block.Header.SystemTime.Minute}, 13);
    EXPECT_EQ(int{block.Header.SystemTime.Second}, 20);
    EXPECT_EQ(int{block.Header.SystemTime.Milliseconds}, 250);
    // Objects carry their time in 100 ns units at 10,000,000 a second, unlike the header, which
    // counts in nanoseconds. All must agree, because rates are worked out from counter and time
    // differences between two blocks.
    for (const test::ObjectSample& object : block.Objects) {
        EXPECT_EQ(object.PerfTime, 50'000'001) << object.Index;
        EXPECT_EQ(object.PerfFreq, 10'000'000) << object.Index;
    }
}

} // namespace
} // namespace sorvane
