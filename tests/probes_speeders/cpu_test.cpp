// The CPU sentinel: one speeder per processor over fixture processor times,
// which processors a tick measures, and real readings of the Drive and CPU
// sentinels made through the registry of kinds on this machine.
#include "fake_engine.h"
#include "perf_fixture.h"
#include "qm_drives.h"
#include "qm_format.h"
#include "qm_heart.h"
#include "qm_impulse.h"
#include "qm_scpu.h"
#include "qm_system.h"
#include "qm_units.h"
#include "sorv_cpu_kind.h"
#include "sorv_drive_kind.h"
#include "sorv_registry.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <sched.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace sorvane::test {
namespace {

// Jiffies per second.
const uint64_t kHz = uint64_t(sysconf(_SC_CLK_TCK));

std::string FixtureRoot()
{
    static std::atomic<int> next{0};
    return (ScratchDir() + QStringLiteral("/cpus%1").arg(next++)).toStdString();
}

// Processor times of as many processors as the machine has online (the
// heart counts them).
struct Processors {
    Processors() : fixture(FixtureRoot()), times(std::size_t(GetCpuCount()))
    {
        for (std::size_t i = 0; i < times.size(); ++i)
            times[i].Number = int(i);
        Write();
    }
    void Write() { fixture.SetStat(times); }
    // One second of a processor: busy the given share, idle the rest.
    void Second(int cpu, double busy)
    {
        times[std::size_t(cpu)].User += uint64_t(double(kHz) * busy);
        times[std::size_t(cpu)].Idle += kHz - uint64_t(double(kHz) * busy);
    }
    PerfFixture fixture;
    std::vector<FixtureCpu> times;
};

struct CpuSentinelTest : ::testing::Test {
    FakeEngine engine;
    Processors cpus;
    PerfProvider provider{cpus.fixture.Roots()};
    _cpusentinel sentinel{nullptr, &provider};

    _scpu* Cpu(int index) { return qobject_cast<_scpu*>(sentinel.KERNEL_GetSpeeder(index)); }
    void Start()
    {
        sentinel.Init();
        sentinel.SignalSpeeders(SIGNAL_IGNITE);
        sentinel.SignalSpeeders(SIGNAL_APPEAR);
    }
};

TEST_F(CpuSentinelTest, OneSpeederPerProcessorShowingItsLoad)
{
    engine.unlinked << QStringLiteral("cpu 1");  // not consulted for processors
    Start();
    const int count = int(cpus.times.size());
    ASSERT_EQ(sentinel.Heart()->Total(), count);
    ASSERT_EQ(sentinel.SpeederCount(), count);
    for (int i = 0; i < count; ++i) {
        _scpu* cpu = Cpu(i);
        ASSERT_NE(cpu, nullptr);
        EXPECT_EQ(cpu->Name, Format(u"cpu %d", i + 1));
        EXPECT_EQ(cpu->Processor(), i);
        EXPECT_EQ(cpu->Heart(), sentinel.Heart());
    }
    _scpu* first = Cpu(0);
    EXPECT_EQ(first->Gauge()->Style(), IMPULSE_OSCILLO);
    EXPECT_EQ(first->Gauge()->BackColor(), clBlack);
    EXPECT_TRUE(first->Gauge()->Art().Has(IMPULSE_GRID));
    EXPECT_EQ(first->KERNEL_GetColorLimit(3), TColor(65280));
    EXPECT_TRUE(first->Unsupported.Has(SPEEDER_METERS));
    EXPECT_EQ(first->NBX, 10);

    EXPECT_EQ(sentinel.RefreshPulse(1000), _OK);  // the first sample only records
    for (int i = 0; i < count; ++i)
        cpus.Second(i, i == 0 ? 0.75 : 0.0);
    cpus.Write();
    EXPECT_EQ(sentinel.RefreshPulse(1000), _OK);
    EXPECT_EQ(first->Free, 25);
    EXPECT_EQ(first->Total, 100);
    EXPECT_EQ(first->Gauge()->Progress(), 75u);
    for (int i = 1; i < count; ++i)
        EXPECT_EQ(Cpu(i)->Free, 100) << i;
}

TEST_F(CpuSentinelTest, ASpeederWithItsOwnFrequencyHasItsProcessorMeasuredAlone)
{
    if (cpus.times.size() < 2)
        GTEST_SKIP() << "needs two processors";
    Start();
    _scpu* second = Cpu(1);
    ASSERT_EQ(second->SetFrequency(300), _OK);
    _heart* heart = sentinel.Heart();
    Discard(sentinel.RefuelPulse(), "checked through its effect below");  // every processor records its first sample

    // The panel's tick measures the first processor only.
    cpus.Second(0, 1.0);
    cpus.Second(1, 1.0);
    cpus.Write();
    Discard(sentinel.RefreshPulse(1000), "checked through its effect below");
    EXPECT_EQ(heart->GetPulse(0), 100);
    EXPECT_EQ(heart->GetPulse(1), 0);
    EXPECT_EQ(second->Free, 100);  // not refreshed by the tick

    // The speeder's own refresh measures its processor only; it shows the
    // load measured before (the new one is for its next refresh).
    cpus.Second(0, 0.0);
    cpus.Write();
    second->RefreshPulse(1000);
    EXPECT_EQ(heart->GetPulse(1), 100);
    EXPECT_EQ(heart->GetPulse(0), 100);  // not measured again
    EXPECT_EQ(second->Free, 100);
    second->RefreshPulse(1000);
    EXPECT_EQ(second->Free, 0);
}

// --- this machine, through the registry of kinds -------------------------------------------------------

std::unique_ptr<_sentinel> Kind(const char* name)
{
    for (const SentinelKind& kind : InternalSentinelTable())
        if (QLatin1String(kind.name) == QLatin1String(name)) {
            std::unique_ptr<_sentinel> sentinel(kind.create(nullptr));
            sentinel->Init();
            sentinel->SignalSpeeders(SIGNAL_IGNITE);
            sentinel->SignalSpeeders(SIGNAL_APPEAR);
            return sentinel;
        }
    return nullptr;
}

TEST(SentinelsOnThisMachine, TheDriveSentinelShowsTheRootDrive)
{
    FakeEngine engine;
    std::unique_ptr<_sentinel> sentinel = Kind("Drive Sentinel");
    auto* drives = dynamic_cast<_drivessentinel*>(sentinel.get());
    ASSERT_NE(drives, nullptr);
    ASSERT_EQ(drives->RefreshPulse(1000), _OK);
    _sdrive* root = drives->FindDrive("/");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->Ready());
    const DriveSpace space = GetDriveSpace("/");
    ASSERT_TRUE(space.Ok);
    EXPECT_EQ(root->Total, space.Total);
    EXPECT_NEAR(root->Free, space.Free, 64.0 * 1024 * 1024);  // others write meanwhile
    EXPECT_EQ(root->FreeLabel()->text(), FormatSize(root->Free));
}

TEST(SentinelsOnThisMachine, ABusyChildPinnedToTheFirstProcessorRaisesCpu1)
{
    FakeEngine engine;
    const pid_t child = sorvane::test::StartBusyChild(0);
    ASSERT_GE(child, 0);
    std::unique_ptr<_sentinel> sentinel = Kind("CPU Sentinel");
    ASSERT_NE(sentinel, nullptr);
    ASSERT_GE(sentinel->SpeederCount(), 1);
    _speeder* cpu1 = sentinel->KERNEL_GetSpeeder(0);
    EXPECT_EQ(cpu1->Name, "cpu 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the child has settled on processor 0
    Discard(sentinel->RefreshPulse(1000), "checked through its effect below");
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const _result result = sentinel->RefreshPulse(uint32_t(elapsed.count()));
    sorvane::test::EndChild(child);
    ASSERT_EQ(result, _OK);
    EXPECT_LE(cpu1->Free, 10);
    EXPECT_GE(static_cast<_gspeeder*>(cpu1)->Gauge()->Progress(), 90u);
}

} // namespace
} // namespace sorvane::test
