// _heart over fixture trees (processor times → loads) and on this machine
// (a busy child pinned to processor 0).
#include "perf_fixture.h"
#include "qm_heart.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sorvane {
namespace {

// Jiffies per 1000 ms.
const uint64_t kHz = uint64_t(sysconf(_SC_CLK_TCK));

// The counter gives each call a new number, so two Machines in one process get separate
// directories (heart0, heart1, ...) and can't overwrite each other's files.
std::string FixtureRoot()
{
    static std::atomic<int> next{0};
    return (test::ScratchDir() + QStringLiteral("/heart%1").arg(next++)).toStdString();
}

// A fixture tree plus the processor times written into it. Changing times has no effect on a
// provider until Write() runs, so tests edit first, then write, then call Update. Number is set to
// the position in the vector, which keeps times[i] and GetPulse(i) about the same processor.
struct Machine {
    explicit Machine(int cpus) : fixture(FixtureRoot()), times(std::size_t(cpus))
    {
        for (int i = 0; i < cpus; ++i)
            times[std::size_t(i)].Number = i;
        Write();
    }
    void Write() { fixture.SetStat(times); }
    // Every processor idle for the given jiffies more.
    void Idle(uint64_t jiffies)
    {
        for (FixtureCpu& c : times)
            c.Idle += jiffies;
        Write();
    }
    PerfFixture fixture;
    std::vector<FixtureCpu> times;
};

TEST(Heart, ProcessorTimesGiveLoads)
{
    // In the braces the second field is busy time, the fifth idle and the sixth I/O wait. Load is
    // what idle leaves of the interval: with 100 jiffies a second, 25 more idle over 1000 ms is 25
    // % idle, load 75. Two cases pin the limits: 105 idle jiffies in 100 give 0 and not -5, and an
    // I/O wait falling from 300 to 200 adds nothing, so the 50 idle jiffies alone decide.
    const struct {
        const char* what;
        FixtureCpu before, after;
        uint32_t interval;
        int load;
    } cases[] = {
        {"idle all the time", {0, 0, 0, 0, 1000}, {0, 0, 0, 0, 1000 + kHz}, 1000, 0},
        {"busy all the time", {0, 0, 0, 0, 1000}, {0, kHz, 0, 0, 1000}, 1000, 100},
        {"a quarter idle", {0, 0, 0, 0, 1000}, {0, 0, 0, 0, 1000 + kHz / 4}, 1000, 75},
        {"waiting for I/O counts as idle", {0, 0, 0, 0, 1000, 50}, {0, 0, 0, 0, 1000 + kHz / 4, 50 + kHz / 4}, 1000, 50},
        {"half idle over two seconds", {0, 0, 0, 0, 1000}, {0, 0, 0, 0, 1000 + kHz}, 2000, 50},
        {"idle a little past the interval", {0, 0, 0, 0, 1000}, {0, 0, 0, 0, 1000 + kHz + kHz / 20}, 1000, 0},
        {"I/O wait that steps back", {0, 0, 0, 0, 1000, 300}, {0, 0, 0, 0, 1000 + kHz / 2, 200}, 1000, 50},
        {"an interval of 0", {0, 0, 0, 0, 1000}, {0, 0, 0, 0, 1000}, 0, 0},
    };
    for (const auto& c : cases) {
        Machine machine(1);
        machine.times[0] = c.before;
        machine.Write();
        PerfProvider provider(machine.fixture.Roots());
        _heart heart(&provider);
        ASSERT_EQ(heart.Total(), 1) << c.what;
        // The counters are totals since an arbitrary start, so this sample can only serve as the
        // baseline for the next one.
        ASSERT_EQ(heart.Update(1000), _OK) << c.what;
        EXPECT_EQ(heart.GetPulse(0), 0) << c.what << ": the first sample only records";
        machine.times[0] = c.after;
        machine.Write();
        ASSERT_EQ(heart.Update(c.interval), _OK) << c.what;
        EXPECT_EQ(heart.GetPulse(0), c.load) << c.what;
        EXPECT_EQ(heart.TotalPulse(), c.load) << c.what;
    }
}

TEST(Heart, MeanLoadAndOneProcessorAtATime)
{
    Machine machine(2);
    PerfProvider provider(machine.fixture.Roots());
    _heart heart(&provider);
    ASSERT_EQ(heart.Total(), 2);
    Discard(heart.Update(1000), "checked through its effect below");
    // At 100 jiffies a second this is 75 idle out of 100, which leaves a load of 25.
    machine.times[0].Idle += kHz * 75 / 100;  // 25 %
    machine.times[1].Idle += kHz * 50 / 100;  // 50 %
    machine.Write();
    Discard(heart.Update(1000), "checked through its effect below");
    EXPECT_EQ(heart.GetPulse(0), 25);
    EXPECT_EQ(heart.GetPulse(1), 50);
    EXPECT_EQ(heart.TotalPulse(), 38);  // 37.5 to the even neighbour

    // Only processor 1 is measured; processor 0 keeps its load and counter.
    machine.times[0].Idle += kHz;
    machine.times[1].Idle += kHz * 90 / 100;
    machine.Write();
    Discard(heart.UpdateCPU(1000, 1), "checked through its effect below");
    EXPECT_EQ(heart.GetPulse(0), 25);
    EXPECT_EQ(heart.GetPulse(1), 10);
    EXPECT_TRUE(heart.CPUVector().Has(0));  // restored afterwards
    EXPECT_TRUE(heart.CPUVector().Has(1));
    machine.Idle(kHz);
    // One interval applies to both processors. Processor 0 has gathered 1 + 1 idle seconds since
    // its last sample, so 2 of 2 give load 0; processor 1 has 1 of 2, so load 50.
    Discard(heart.Update(2000), "checked through its effect below");
    EXPECT_EQ(heart.GetPulse(0), 0);   // idle for both seconds since its last sample
    EXPECT_EQ(heart.GetPulse(1), 50);  // idle for one of them
}

TEST(Heart, MoreThanThirtyTwoProcessors)
{
    // Forty processors need indexes that a 32-bit mask can't hold. Processor i idles for 100 - i
    // percent, so its load equals its index and a mix-up between two processors shows at once.
    Machine machine(40);
    PerfProvider provider(machine.fixture.Roots());
    _heart heart(&provider);
    ASSERT_EQ(heart.Total(), 40);
    Discard(heart.Update(1000), "checked through its effect below");
    for (int i = 0; i < 40; ++i)
        machine.times[std::size_t(i)].Idle += kHz * uint64_t(100 - i) / 100;
    machine.Write();
    Discard(heart.Update(1000), "checked through its effect below");
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(heart.GetPulse(i), i) << i;
    // An index outside 0 to 39 reads as 0 instead of failing.
    EXPECT_EQ(heart.GetPulse(40), 0);
    EXPECT_EQ(heart.GetPulse(-1), 0);

    _cpuvector vector = _cpuvector::All();
    vector.Remove(35);
    heart.SetCPUVector(vector);
    // A fully idle second would bring each measured processor down to 0, so a 35 that survives
    // proves the removed processor was skipped.
    machine.Idle(kHz);
    Discard(heart.Update(1000), "checked through its effect below");
    EXPECT_EQ(heart.GetPulse(35), 35);  // not measured
    EXPECT_EQ(heart.GetPulse(39), 0);
    EXPECT_EQ(heart.GetPulse(0), 0);
}

TEST(Heart, DeadOutsideTheNtFamily)
{
    Machine machine(1);
    PerfProvider provider(machine.fixture.Roots());
    // The other tests leave the second argument at its default. With 4 the object is dead, and
    // Update refuses although the fixture tree is complete.
    _heart heart(&provider, 4);
    EXPECT_TRUE(heart.Dead());
    EXPECT_EQ(heart.Update(1000), _ERROR);
}

TEST(HeartOnThisMachine, BusyChildPinnedToProcessorZeroRaisesItsLoad)
{
    const pid_t child = sorvane::test::StartBusyChild(0);
    ASSERT_GE(child, 0);
    PerfProvider provider;
    _heart heart(&provider);
    ASSERT_FALSE(heart.Dead());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the child has settled on processor 0
    Discard(heart.Update(1000), "checked through its effect below");
    // A sleep can overrun, so the time really spent is measured and passed as the interval. Idle
    // jiffies of a longer stretch set against a fixed 1000 ms would make the load read too low.
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    Discard(heart.Update(uint32_t(elapsed.count())), "checked through its effect below");
    const int load = heart.GetPulse(0);
    sorvane::test::EndChild(child);
    // The bound of 90 leaves room for other work in the scheduler and for counters that move in
    // whole jiffies.
    EXPECT_GE(load, 90);
}

} // namespace
} // namespace sorvane
