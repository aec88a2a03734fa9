// The Memory, FSR and Kernel sentinels over fixture trees: memory figures
// with and without swap, counts over all processes, the Objects counts, and
// the lines of what this system does not have.
#include "fake_engine.h"
#include "perf_fixture.h"
#include "qm_impulse.h"
#include "sorv_memory_kinds.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>

namespace sorvane::test {
namespace {

// Numbers the directories with a static counter, so fixtures of one process do not write into each
// other's trees.
std::string FixtureRoot()
{
    static std::atomic<int> next{0};
    return (ScratchDir() + QStringLiteral("/memory%1").arg(next++)).toStdString();
}

// Brings a sentinel to the state where RefreshPulse can be called: Init, then ignite, then appear.
// Whatever decides which speeders are plugged, such as the unlinked list or the hidden option, has
// to be set before this.
void Start(_sentinel& sentinel)
{
    sentinel.Init();
    sentinel.SignalSpeeders(SIGNAL_IGNITE);
    sentinel.SignalSpeeders(SIGNAL_APPEAR);
}

// Takes kB, not bytes. MemFree stays at 100 kB whatever the arguments, so a reader that took it in
// place of MemAvailable would give 102400 bytes and fail the comparisons.
std::string Meminfo(int64_t totalKb, int64_t availableKb, int64_t swapTotalKb, int64_t swapFreeKb)
{
    return "MemTotal:       " + std::to_string(totalKb) + " kB\nMemFree:          100 kB\nMemAvailable:   " +
           std::to_string(availableKb) + " kB\nSwapTotal:      " + std::to_string(swapTotalKb) +
           " kB\nSwapFree:       " + std::to_string(swapFreeKb) + " kB\n";
}

// The sentinel is built from the fixture's proc path, so the fixture has to be declared before it;
// the figures are written later by each test, before Start.
struct MemorySentinelTest : ::testing::Test {
    FakeEngine engine;
    PerfFixture fixture{FixtureRoot()};
    _memsentinel sentinel{nullptr, fixture.Roots().proc};

    // Looks the speeder up at every call, so it can be used only after Start. The cast gives null
    // if another kind of speeder stands at the index.
    _sram* Ram() { return qobject_cast<_sram*>(sentinel.KERNEL_GetSpeeder(0)); }
    _sswap* Swap() { return qobject_cast<_sswap*>(sentinel.KERNEL_GetSpeeder(1)); }
};

TEST_F(MemorySentinelTest, RamFromMemAvailableAndSwapWithOrWithoutSwap)
{
    struct Case {
        const char* name;
        int64_t totalKb, availableKb, swapTotalKb, swapFreeKb;
        uint32_t ramProgress;  // the gauge shows the used share
        bool noSwap;
        uint32_t swapProgress;
    };
    // The gauges show the used share: (8000000 - 2000000) / 8000000 is 75 %, and for swap (4000000
    // - 3000000) / 4000000 is 25 %. The rows run in order over one sentinel. The third checks that
    // the notice set by the second goes away once there is swap again.
    const Case cases[] = {
        {"with swap", 8000000, 2000000, 4000000, 3000000, 75, false, 25},
        {"without swap", 8000000, 6000000, 0, 0, 25, true, 0},
        {"swap switched on again", 8000000, 4000000, 1000000, 500000, 50, false, 50},
    };
    // Start values of 1 kB that differ from every row below, so a speeder that was not refreshed
    // cannot pass by chance.
    fixture.SetMeminfo(Meminfo(1, 1, 1, 1));
    Start(sentinel);
    ASSERT_EQ(sentinel.SpeederCount(), 2);
    ASSERT_NE(Ram(), nullptr);
    ASSERT_NE(Swap(), nullptr);
    EXPECT_EQ(Ram()->Name, QStringLiteral("ram"));
    EXPECT_EQ(Ram()->IconMuseum, 1);
    EXPECT_EQ(Swap()->Name, QStringLiteral("swp"));
    EXPECT_EQ(Swap()->IconMuseum, 2);
    EXPECT_EQ(Ram()->NBX, 10);  // the speeder's 20, 10 narrower

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fixture.SetMeminfo(Meminfo(c.totalKb, c.availableKb, c.swapTotalKb, c.swapFreeKb));
        ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
        // The figures are kept in bytes as doubles. Whole numbers of this size (8000000 * 1024 =
        // 8192000000) are held exactly, so comparing for equality is sound.
        EXPECT_EQ(Ram()->Free, double(c.availableKb) * 1024);
        EXPECT_EQ(Ram()->Total, double(c.totalKb) * 1024);
        EXPECT_EQ(Ram()->Gauge()->Progress(), c.ramProgress);
        EXPECT_EQ(Swap()->Free, double(c.swapFreeKb) * 1024);
        EXPECT_EQ(Swap()->Total, double(c.swapTotalKb) * 1024);
        EXPECT_EQ(Swap()->Options.Has(SPEEDER_NOTICE), c.noSwap);
        // Without swap there is no share to show: the gauge carries a text, and the row's
        // swapProgress of 0 is not looked at.
        if (c.noSwap)
            EXPECT_EQ(Swap()->Gauge()->Text(), QStringLiteral("<224>"));
        else
            EXPECT_EQ(Swap()->Gauge()->Progress(), c.swapProgress);
    }
}

TEST_F(MemorySentinelTest, UnreadableFiguresReadZeroOfZero)
{
    fixture.SetMeminfo(Meminfo(8000000, 2000000, 100, 50));
    Start(sentinel);
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    // Makes sure the fixture file was readable before it is removed; otherwise the zeros below
    // would prove nothing.
    ASSERT_GT(Ram()->Total, 0);
    ::unlink((fixture.Roots().proc + "/meminfo").c_str());
    // The file stays open; a new sentinel cannot open it.
    _memsentinel fresh{nullptr, fixture.Roots().proc};
    Start(fresh);
    ASSERT_EQ(fresh.RefreshPulse(1000), _OK);
    auto* ram = qobject_cast<_sram*>(fresh.KERNEL_GetSpeeder(0));
    ASSERT_NE(ram, nullptr);
    // A sentinel that finds no figures still refreshes with _OK, and its speeder reads 0 of 0
    // instead of failing.
    EXPECT_EQ(ram->Free, 0);
    EXPECT_EQ(ram->Total, 0);
}

TEST_F(MemorySentinelTest, ASpeederOnItsOwnTimerReadsFreshFigures)
{
    fixture.SetMeminfo(Meminfo(8000000, 2000000, 0, 0));
    Start(sentinel);
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    // With its own frequency the speeder is pulsed directly, without the sentinel's tick. It has
    // to read the file itself: reusing the figures of the last tick would leave 2000000 kB here.
    ASSERT_EQ(Ram()->SetFrequency(500), _OK);
    fixture.SetMeminfo(Meminfo(8000000, 3000000, 0, 0));
    Ram()->RefreshPulse(500);
    EXPECT_EQ(Ram()->Free, 3000000.0 * 1024);
}

TEST_F(MemorySentinelTest, UnlinkedSpeedersAreNotPlugged)
{
    // Set before Start, as that is where the speeders are plugged. The RAM speeder keeps index 0;
    // nothing takes the place of the swap speeder.
    engine.unlinked << QStringLiteral("swp");
    fixture.SetMeminfo(Meminfo(1, 1, 1, 1));
    Start(sentinel);
    ASSERT_EQ(sentinel.SpeederCount(), 1);
    EXPECT_NE(Ram(), nullptr);
}

// Processes of a fixture tree: thread and descriptor counts per process.
struct Processes {
    // Writes a base system: one processor, 37 tasks and some memory. Tests that need other figures
    // must write them after making this object, or the constructor would overwrite them.
    explicit Processes(PerfFixture& f) : fixture(f)
    {
        fixture.SetStat(std::vector<FixtureCpu>{{.Number = 0, .User = 100, .Idle = 100}});
        fixture.SetLoadavg("0.00 0.00 0.00 1/37 999\n");
        fixture.SetMeminfo(Meminfo(1000, 500, 0, 0));
    }
    // Derives name, start time and program path from the pid, so the processes differ in all of
    // them. The task count in loadavg is not touched; a test that expects a thread total sets it
    // as well.
    void Add(int pid, int threads, int fds)
    {
        fixture.WriteProcess({.Pid = pid, .Comm = "p" + std::to_string(pid), .StartTicks = uint64_t(pid),
                              .Threads = threads, .Exe = "/usr/bin/p" + std::to_string(pid), .Fds = fds});
    }
    // A reference only: the fixture must outlive this object.
    PerfFixture& fixture;
};

// For text speeders only. The cast is not checked, so any other kind would mean a call through a
// null pointer.
QString TextOf(_speeder* speeder) { return qobject_cast<_tspeeder*>(speeder)->TextLabel()->text(); }

constexpr const char* kFileNr = "proc/sys/fs/file-nr";

TEST(FsrSentinelTest, CountsOfTheWholeSystemAndNoGuiObjects)
{
    FakeEngine engine;
    PerfFixture fixture{FixtureRoot()};
    Processes processes{fixture};
    // The threads add up to 1 + 5 + 2 = 8, the figure written to loadavg below. The descriptors
    // add up to 14, while the handle line must show 1184, so it cannot come from a sum over the
    // processes.
    processes.Add(1, 1, 4);
    processes.Add(200, 5, 10);
    processes.Add(300, 2, 0);
    fixture.SetLoadavg("0.00 0.00 0.00 1/8 999\n");  // the kernel's tasks: the threads of the three
    // The first field is the number of allocated file handles, the last the system's maximum; the
    // line shows the first.
    fixture.WriteFile(kFileNr, "1184\t0\t9223372036854775807\n");
    PerfProvider provider{fixture.Roots()};
    _fsrsentinel sentinel{nullptr, &provider};
    ASSERT_FALSE(sentinel.Dead());
    Start(sentinel);

    struct Line {
        const char* name;
        const char* anchor;
        int icon;
        QString text;  // after the first refresh
    };
    // In the order the sentinel plugs its speeders. The indices 2, 3 and 4 used further down rely
    // on this order.
    const Line lines[] = {
        {"usr", "_ssysusr32", 4, QStringLiteral("<225>")},  {"gdi", "_ssysgdi32", 3, QStringLiteral("<225>")},
        {"thread", "_ssysthread", 40, QStringLiteral("9")},  // with the one idle thread of the processor
        {"process", "_ssysprocess", 40, QStringLiteral("3")},
        {"handle", "_ssyshandles", 40, QStringLiteral("1184")},  // every open file of the system
    };
    // Stops the test on a different count, since the loop indexes the table by the sentinel's
    // count and would run past its end.
    ASSERT_EQ(sentinel.SpeederCount(), int(std::size(lines)));
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    for (int i = 0; i < sentinel.SpeederCount(); ++i) {
        SCOPED_TRACE(lines[i].name);
        _speeder* s = sentinel.KERNEL_GetSpeeder(i);
        EXPECT_EQ(s->Name, QString::fromLatin1(lines[i].name));
        EXPECT_EQ(s->IconMuseum, lines[i].icon);
        EXPECT_EQ(s->HelpAnchor(), QString::fromLatin1(lines[i].anchor));
        EXPECT_EQ(TextOf(s), lines[i].text);
        EXPECT_TRUE(s->Unsupported.Has(SPEEDER_GAUGE));
        const bool unsupported = lines[i].text == QStringLiteral("<225>");
        // Checked both ways: the notice is set on the two lines without a count and must be absent
        // from the others.
        EXPECT_EQ(s->Options.Has(SPEEDER_NOTICE), unsupported);
        // A count the system lacks is no number for alerts and logs.
        if (unsupported)
            EXPECT_EQ(s->Free, 0);
    }

    // A process ends: the counts follow.
    fixture.RemoveProcess(200);
    fixture.SetLoadavg("0.00 0.00 0.00 1/3 999\n");
    fixture.WriteFile(kFileNr, "1170\t0\t9223372036854775807\n");
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    EXPECT_EQ(TextOf(sentinel.KERNEL_GetSpeeder(2)), QStringLiteral("4"));
    EXPECT_EQ(TextOf(sentinel.KERNEL_GetSpeeder(3)), QStringLiteral("2"));
    // Free carries the same count as the text, as a number.
    EXPECT_EQ(sentinel.KERNEL_GetSpeeder(3)->Free, 2);
    EXPECT_EQ(TextOf(sentinel.KERNEL_GetSpeeder(4)), QStringLiteral("1170"));
}

// Where the kernel does not tell its file count, the handle line says so and
// the other counts still show; an idle thread is counted per processor.
TEST(FsrSentinelTest, WithoutTheKernelsFileCountTheHandleLineIsNotSupported)
{
    FakeEngine engine;
    PerfFixture fixture{FixtureRoot()};
    Processes processes{fixture};
    const std::vector<FixtureCpu> cpus{{.Number = 0, .User = 100, .Idle = 100}, {.Number = 1, .User = 100, .Idle = 100}};
    // Replaces the single processor that Processes wrote, so it has to come after that object is
    // made. No file-nr is written in this test.
    fixture.SetStat(cpus);
    processes.Add(1, 3, 4);
    fixture.SetLoadavg("0.00 0.00 0.00 1/3 999\n");
    PerfProvider provider{fixture.Roots()};
    _fsrsentinel sentinel{nullptr, &provider};
    Start(sentinel);
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    _speeder* handles = sentinel.KERNEL_GetSpeeder(4);
    EXPECT_EQ(TextOf(handles), QStringLiteral("<225>"));
    EXPECT_TRUE(handles->Options.Has(SPEEDER_NOTICE));
    EXPECT_EQ(handles->Free, 0);
    EXPECT_EQ(TextOf(sentinel.KERNEL_GetSpeeder(2)), QStringLiteral("5"));  // three threads, two idle ones
    EXPECT_EQ(TextOf(sentinel.KERNEL_GetSpeeder(3)), QStringLiteral("1"));
}

TEST(KernelSentinelTest, ObjectCountsAndNoEvents)
{
    FakeEngine engine;
    PerfFixture fixture{FixtureRoot()};
    Processes processes{fixture};
    processes.Add(1, 1, 0);
    processes.Add(2, 1, 0);
    // The heading line is not counted. The two semaphore sets here and shm/sem.one make the 3 of
    // the semaphore line. The one shared memory segment and the files buffer and other make the 3
    // of the sections line, to which sem.one does not count.
    fixture.WriteFile("proc/sysvipc/sem", "key semid perms\n1 2 3\n4 5 6\n");
    fixture.WriteFile("proc/sysvipc/shm", "key shmid perms\n1 2 3\n");
    fixture.WriteFile("proc/locks", "1: POSIX ADVISORY WRITE 1 00:1:2 0 EOF\n2: FLOCK ADVISORY WRITE 2 00:1:3 0 EOF\n3: FLOCK ADVISORY WRITE 3 00:1:4 0 EOF\n");
    fixture.WriteFile("shm/sem.one", "");
    fixture.WriteFile("shm/buffer", "");
    fixture.WriteFile("shm/other", "");
    PerfProvider provider{fixture.Roots()};
    _kernelsentinel sentinel{nullptr, &provider};
    ASSERT_FALSE(sentinel.Dead());
    sentinel.Options.Remove(SENTINEL_HIDDEN);  // the kind starts hidden
    Start(sentinel);

    const struct {
        const char* name;
        const char* anchor;
        QString text;
    } lines[] = {
        {"thread", "_sthread", QStringLiteral("37")},        {"process", "_sprocesses", QStringLiteral("2")},
        {"event", "_sevent", QStringLiteral("<225>")},       {"mutex", "_smutex", QStringLiteral("3")},
        {"semaphore", "_ssemaphore", QStringLiteral("3")}, {"sections", "_ssection", QStringLiteral("3")},
    };
    ASSERT_EQ(sentinel.SpeederCount(), int(std::size(lines)));
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    for (int i = 0; i < sentinel.SpeederCount(); ++i) {
        SCOPED_TRACE(lines[i].name);
        _speeder* s = sentinel.KERNEL_GetSpeeder(i);
        EXPECT_EQ(s->Name, QString::fromLatin1(lines[i].name));
        EXPECT_EQ(s->IconMuseum, 22);
        EXPECT_EQ(s->HelpAnchor(), QString::fromLatin1(lines[i].anchor));
        EXPECT_EQ(TextOf(s), lines[i].text);
    }
}

TEST(KernelSentinelTest, ASpeederRefreshedAloneTakesOnlyItsOwnCount)
{
    FakeEngine engine;
    PerfFixture fixture{FixtureRoot()};
    Processes processes{fixture};
    processes.Add(1, 1, 0);
    PerfProvider provider{fixture.Roots()};
    _kernelsentinel sentinel{nullptr, &provider};
    sentinel.Options.Remove(SENTINEL_HIDDEN);
    Start(sentinel);
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    auto* threads = qobject_cast<_skernel*>(sentinel.KERNEL_GetSpeeder(0));
    auto* procs = qobject_cast<_skernel*>(sentinel.KERNEL_GetSpeeder(1));
    // The figures both speeders hold before the change; the checks at the end compare against
    // these.
    ASSERT_EQ(procs->Current, 1);
    ASSERT_EQ(threads->Current, 37);

    fixture.SetLoadavg("0.00 0.00 0.00 1/50 999\n");
    processes.Add(2, 1, 0);
    // The second process is already in the tree when the thread speeder alone is pulsed. It moves
    // from 37 to 50, while the process speeder keeps 1 and does not change to 2.
    ASSERT_EQ(threads->SetFrequency(2000), _OK);
    threads->RefreshPulse(2000);
    EXPECT_EQ(threads->Current, 50);
    EXPECT_EQ(procs->Current, 1);  // the others wait for the panel's tick
}

} // namespace
} // namespace sorvane::test
