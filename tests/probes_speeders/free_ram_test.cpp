// Freeing memory: what a run may take (never beyond MemAvailable less the
// reserve, 64-bit sizes), that it runs on a worker while the window thread
// keeps going, the RAM gauge's automatic runs after the grace period, the
// menu item, the stored level and the designer page.
#include "fake_engine.h"
#include "perf_fixture.h"
#include "qm_free_ram.h"
#include "qm_impulse.h"
#include "qm_sizeedit.h"
#include "sorv_memory_kinds.h"
#include "sorv_memory_pages.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QMenu>
#include <QSpinBox>

#include <atomic>

namespace sorvane::test {
namespace {

constexpr int64_t kMiB = int64_t(1) << 20;

// Every call takes the next number of a static counter, so two fixtures of one process get
// different trees (freeram0, freeram1). The function only composes the path. The counter is
// atomic, so calls from two threads could not get the same number.
std::string FixtureRoot()
{
    static std::atomic<int> next{0};
    return (ScratchDir() + QStringLiteral("/freeram%1").arg(next++)).toStdString();
}

// Takes bytes and writes kB as the kernel does. The division drops what is below 1024 bytes, so
// callers pass whole MiB to get the same figure back. Swap is zero, as it plays no part here.
std::string Meminfo(int64_t totalBytes, int64_t availableBytes)
{
    return "MemTotal: " + std::to_string(totalBytes / 1024) + " kB\nMemAvailable: " + std::to_string(availableBytes / 1024) +
           " kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n";
}

// Runs the window thread's event loop in slices of up to 10 ms until the condition holds or 20
// seconds have passed. A plain sleep would not do, since what is reported on the window thread
// needs its events processed. The condition is asked once more at the end, so a timeout gives
// false.
template <class Done>
bool Await(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(FreeRamPlan, NeverBeyondAvailableLessTheReserve)
{
    // In the first case the share decides: 536870912 / 100 = 5368709, times 50 = 268435450, six
    // bytes short of an exact half. In the second, half would be 128 MiB, but 100 available less a
    // reserve of 64 leaves 36. With 60 MiB available the difference would be negative, and the
    // size has to be 0, not a wrapped unsigned number. On the large machine 90 % is 57.6 GiB, and
    // 60 less 3.2 allows 56.8.
    const struct {
        const char* what;
        int64_t total, available;
        int percent;
        uint64_t size;
    } cases[] = {
        // whole hundredths of the RAM, as many as the share asks
        {"512 MB, half", 512 * kMiB, 400 * kMiB, 50, uint64_t(512 * kMiB / 100 * 50)},
        {"cut to the limit", 256 * kMiB, 100 * kMiB, 50, 36 * kMiB},
        {"nothing above the reserve", 256 * kMiB, 60 * kMiB, 50, 0},
        // 64 GiB: sizes beyond 32 bits; the reserve is a twentieth
        {"large machine", 64 * 1024 * kMiB, 60 * 1024 * kMiB, 90, uint64_t(60 * 1024 * kMiB) - uint64_t(64 * 1024 * kMiB) / 20},
        {"percent beyond 100", 256 * kMiB, 256 * kMiB, 150, 256 * kMiB - 64 * kMiB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MeminfoFields fields;
        fields.Total = c.total;
        fields.Available = c.available;
        const FreeRamPlan plan = PlanFreeRam(fields, c.percent);
        EXPECT_EQ(plan.Size, c.size);
        // The two checks together fix the split: the rest is the remainder of the division by 100,
        // and no byte of the size is lost or counted twice. A size of 0 gives 0 for both.
        EXPECT_EQ(plan.Chunk * 100 + plan.Rest, plan.Size);
        EXPECT_LT(plan.Rest, 100u);
    }
    // A size that is no multiple of 100 leaves a rest after the hundred chunks.
    MeminfoFields odd;
    // One hundredth is 123457 bytes, so 50 of them make 6172850: a hundred chunks of 61728 and 50
    // bytes over. The available figure is far above that, which keeps the limit out of this case.
    odd.Total = 123457 * 100;
    odd.Available = 1024 * kMiB;
    const FreeRamPlan plan = PlanFreeRam(odd, 50);
    EXPECT_EQ(plan.Size, 123457u * 50);
    EXPECT_EQ(plan.Chunk, 61728u);
    EXPECT_EQ(plan.Rest, 50u);
}

TEST(FreeRamRun, WritesOnAWorkerAndReportsOnTheWindowThread)
{
    PerfFixture fixture{FixtureRoot()};
    fixture.SetMeminfo(Meminfo(256 * kMiB, 100 * kMiB));
    _freeram run(fixture.Roots().proc);
    run.RAMFree = 50;
    std::vector<int> progress;
    // offThread can only go from false to true, so a single progress call on another thread is
    // enough to fail the check after the run.
    bool started = false, finished = false, offThread = false;
    run.OnStart = [&] { started = true; };
    run.OnProgress = [&](int p) {
        offThread = offThread || !IsWindowThread();
        progress.push_back(p);
        return _ERROR;  // ignored
    };
    // Sets the flag Await waits for, and only when the call comes on the window thread. A finish
    // reported from the worker would therefore show up as a timeout.
    run.OnFinish = [&] { finished = IsWindowThread(); };
    ASSERT_EQ(run.KERNEL_FreeRAM(), _OK);
    EXPECT_EQ(run.KERNEL_FreeRAM(), _ERROR);  // one run at a time
    ASSERT_TRUE(Await([&] { return finished; }));
    EXPECT_TRUE(started);
    EXPECT_FALSE(offThread);
    EXPECT_NE(run.WorkerThreadId(), CurrentThreadId());
    EXPECT_EQ(run.Plan().Size, uint64_t(36 * kMiB));  // 128 MiB asked, 100 − 64 allowed
    EXPECT_TRUE(run.Written());
    // One call for each chunk, numbered 0 to 99. 36 MiB is 37748736 bytes, 100 chunks of 377487
    // and a rest of 36, and that rest brings no call of its own.
    ASSERT_EQ(progress.size(), 100u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 99);
}

// Members are destroyed in reverse order, so the sentinel goes before the fixture tree it reads
// and before the engine. The ram pointer is looked up in the sentinel and must not be used after
// it.
struct RamTest : ::testing::Test {
    FakeEngine engine;
    PerfFixture fixture{FixtureRoot()};
    std::unique_ptr<_memsentinel> sentinel;
    _sram* ram = nullptr;

    void SetUp() override
    {
        fixture.SetMeminfo(Meminfo(256 * kMiB, 100 * kMiB));
        sentinel = std::make_unique<_memsentinel>(nullptr, fixture.Roots().proc);
        // Init comes before the two signals, and the speeder is looked up after them. Tests of
        // this fixture thus start with a plugged RAM gauge and 256 MiB of RAM.
        sentinel->Init();
        sentinel->SignalSpeeders(SIGNAL_IGNITE);
        sentinel->SignalSpeeders(SIGNAL_APPEAR);
        ram = qobject_cast<_sram*>(sentinel->KERNEL_GetSpeeder(0));
        ASSERT_NE(ram, nullptr);
    }
};

TEST_F(RamTest, FreesByItselfOnlyAfterTheGraceAndAboveTheThreshold)
{
    EXPECT_EQ(ram->FreeLevel, 128 * kMiB);  // half the RAM
    ram->FreeAuto = true;
    // Picks a style other than the progressor, so that the check after the run can tell that the
    // earlier style was put back.
    ram->Gauge()->SetStyle(IMPULSE_GRADIENT);
    fixture.SetMeminfo(Meminfo(256 * kMiB, 12 * kMiB));  // 95.3 % used
    // 29 ticks of 1000 ms stay one second short of the 30000 ms grace; the next tick completes it
    // and starts the run. With 12 MiB available, less than the 64 MiB reserve, there is nothing to
    // take, yet the run still starts and finishes.
    for (int s = 0; s < 29; ++s)
        ASSERT_EQ(sentinel->RefreshPulse(1000), _OK);
    EXPECT_FALSE(ram->Freeing());
    ASSERT_EQ(sentinel->RefreshPulse(1000), _OK);
    ASSERT_TRUE(ram->Freeing());
    EXPECT_EQ(ram->Gauge()->Style(), IMPULSE_PROGRESSOR);
    EXPECT_TRUE(ram->Options.Has(SPEEDER_STASIS));
    EXPECT_EQ(ram->FreeRAM(), _ERROR);  // one run at a time
    ASSERT_TRUE(Await([&] { return !ram->Freeing(); }));
    EXPECT_EQ(ram->Gauge()->Style(), IMPULSE_GRADIENT);
    EXPECT_FALSE(ram->Options.Has(SPEEDER_STASIS));
    // The countdown stands at the full grace again, so another automatic run has to wait the whole
    // 30 seconds.
    EXPECT_EQ(ram->Countdown(), 30000);
    EXPECT_EQ(ram->Total, double(256 * kMiB));  // readings again

    // Below the threshold nothing runs, however long it waits.
    fixture.SetMeminfo(Meminfo(256 * kMiB, 100 * kMiB));
    // 156 of 256 MiB used is about 61 %. Forty seconds is longer than the grace, so it is the
    // threshold that holds the run back.
    for (int s = 0; s < 40; ++s)
        ASSERT_EQ(sentinel->RefreshPulse(1000), _OK);
    EXPECT_FALSE(ram->Freeing());
}

TEST_F(RamTest, MenuItemComesFirstAndFrees)
{
    QMenu menu;
    menu.addAction("other");
    ASSERT_EQ(sentinel->OnCreateMainMenu(&menu), _OK);
    // The menu already held an entry, so finding the new one in front shows that it was inserted
    // and not appended.
    QAction* item = menu.actions().front();
    EXPECT_EQ(item->objectName(), "FreeRamMENU");
    EXPECT_EQ(item->text(), "<2>");
    EXPECT_EQ(item->shortcut(), QKeySequence("Alt+Shift+Backspace"));
    item->trigger();
    EXPECT_TRUE(ram->Freeing());
    ASSERT_TRUE(Await([&] { return !ram->Freeing(); }));
}

TEST_F(RamTest, LevelBeyond32BitsIsStoredAndThePageKeepsBothEditsInStep)
{
    // 6 GiB is 6442450944, above the 4294967295 that 32 bits can hold; a narrower store would
    // bring back another number.
    ram->FreeLevel = 6 * 1024 * kMiB;
    ram->FreeThreshold = 90;
    ram->FreeAuto = true;
    _lair& s = engine.settings;
    s.SetKey("Sentinels\\Memory\\Speeders\\ram");
    ram->SaveOwnOptions(s.Key(), s);
    // A second speeder that is never plugged: it gets its values from the settings alone.
    _sram other(sentinel.get());
    other.LoadOwnOptions(s.Key(), s);
    EXPECT_EQ(other.FreeLevel, 6 * 1024 * kMiB);
    EXPECT_EQ(other.FreeThreshold, 90);
    EXPECT_TRUE(other.FreeAuto);

    ASSERT_EQ(sentinel->RefreshPulse(1000), _OK);  // Total is known
    ram->FreeAuto = false;
    QWidget panel;
    panel.resize(300, 200);
    ASSERT_TRUE(ram->OnCreateDesigner(&panel));
    auto* page = panel.findChild<RamPage*>();
    ASSERT_NE(page, nullptr);
    // 25 % of the 256 MiB total is 64 MiB. The percent edit sets the level and the size edit;
    // further down, setting 128 MiB in the size edit brings the percent to 50.
    page->PercentSpin()->setValue(25);
    EXPECT_EQ(ram->FreeLevel, 64 * kMiB);
    EXPECT_EQ(page->SizeEdit()->Value(), 64 * kMiB);
    page->PercentSpin()->setValue(150);  // put back to 100
    EXPECT_EQ(page->PercentSpin()->value(), 100);
    EXPECT_EQ(ram->FreeLevel, 256 * kMiB);
    page->SizeEdit()->SetValue(128 * kMiB);
    EXPECT_EQ(page->PercentSpin()->value(), 50);
    EXPECT_EQ(ram->FreeLevel, 128 * kMiB);
    // The threshold can be edited only while automatic freeing is on, which is why FreeAuto was
    // cleared before the page was made.
    EXPECT_FALSE(page->ThresholdSpin()->isEnabled());
    page->AutoCheck()->setChecked(true);
    EXPECT_TRUE(ram->FreeAuto);
    EXPECT_TRUE(page->ThresholdSpin()->isEnabled());
    page->ThresholdSpin()->setValue(80);
    EXPECT_EQ(ram->FreeThreshold, 80);
}

} // namespace
} // namespace sorvane::test
