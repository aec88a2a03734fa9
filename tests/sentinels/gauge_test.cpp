/*
 * Checks a gauge speeder from its values to what the user sees: free and total become a used
 * share, which picks the progress, colour and text of the bar, feeds the history and is mirrored
 * into a linked tray bar. The fixture builds one gauge, hands it to the sentinel and brings it to
 * the running state. Tests then feed it through Show, which scripts the next reading and refreshes
 * at once, and read the result back through Gauge(). The engine is declared before the sentinel,
 * so it outlives the sentinel during teardown.
 */
#include "fake_engine.h"
#include "qm_impulse.h"

#include <gtest/gtest.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

using Gauge = ProbeSpeeder<_gspeeder>;

// A tray icon with two bars, linked as the tray container does it.
struct FakeTray : TrayGaugeLink {
    struct Bar {
        _speeder* speeder = nullptr;
        std::function<void()> unlinked;
        int value = 0;
    } bars[2];
    bool Link(_speeder* s, int bar, std::function<void(TrayGaugeLink*, int)> linked, std::function<void()> unlinked) override
    {
        // A bar holds one speeder at a time. The previous holder is told that it lost the bar
        // before the slot is overwritten, or it would go on believing that it is linked.
        if (bars[bar].unlinked)
            bars[bar].unlinked();
        // The slot is filled before the linked callback runs, because the callback receives this
        // tray and may write a value at once. Filling it afterwards would reset that value to 0.
        bars[bar] = {s, unlinked, 0};
        linked(this, bar);
        return true;
    }
    bool Unlink(int bar) override
    {
        // The callback is copied out first because clearing the slot destroys the stored one. It
        // runs after the clearing, so a nested Unlink from inside it finds an empty slot and
        // notifies nobody twice.
        auto notify = bars[bar].unlinked;
        bars[bar] = {};
        if (notify)
            notify();
        return true;
    }
    void SetBar(int bar, int value) override { bars[bar].value = value; }
};

struct GaugeTest : ::testing::Test {
    FakeEngine engine;
    ProbeSentinel sentinel;
    Gauge* gauge = nullptr;
    void SetUp() override
    {
        gauge = new Gauge(&sentinel, "drive");
        Discard(sentinel.AddSpeeder(gauge), "checked through its effect below");
        gauge->Ignite();
        gauge->Start();
    }
    // Takes free and total rather than the used share: Show(20, 100) leaves the gauge at 80
    // percent used.
    void Show(double free, double total)
    {
        gauge->nextFree = free;
        gauge->nextTotal = total;
        gauge->Refresh(0);
    }
};

} // namespace

// The used share is (total - free) / total, compared strictly with two limits: below the first is
// blue, below the second navy, anything else red. With 75 used, a second limit of 75 gives red and
// one of 76 gives navy.
TEST_F(GaugeTest, ColourLevelsAndUsedShare)
{
    const struct {
        double free, total;
        int l2;
        uint32_t bar;
        TColor color;
    } cases[] = {
        {25, 100, 75, 75, clRed},   // used 75: not below L2 75
        {25, 100, 76, 75, clNavy},  // below L2 76
        {90, 100, 75, 10, clBlue},  // below L1 25
        {0, 0, 75, 0, clBlue},      // nothing to show: 0 %
        {150, 100, 75, 0, clBlue},  // more free than total: never negative
    };
    for (const auto& c : cases) {
        // Limits are indexed from 0, so index 1 is L2. L1 keeps its default of 25 in these cases.
        gauge->KERNEL_SetLimit(1, c.l2);
        Show(c.free, c.total);
        EXPECT_EQ(gauge->Gauge()->Progress(), c.bar) << c.free << "/" << c.total;
        EXPECT_EQ(gauge->Gauge()->Color(), c.color) << c.free << "/" << c.total;
        // The text stays a format with a placeholder; the number travels separately as the
        // progress.
        EXPECT_EQ(gauge->Gauge()->Text(), "%d%%");
    }
    EXPECT_EQ(gauge->VerH, 30);
}

TEST_F(GaugeTest, ErrorShowsAFullBarUntilTheNextValue)
{
    Show(50, 100);
    gauge->ShowError("offline");
    EXPECT_EQ(gauge->Gauge()->Progress(), 100u);
    EXPECT_EQ(gauge->Gauge()->Color(), clRed);
    EXPECT_EQ(gauge->Gauge()->Text(), "offline");
    EXPECT_FALSE(gauge->Gauge()->Art().Has(IMPULSE_PERCENT));
    gauge->ShowNotice("waiting");
    // A notice takes over from the error and changes the colour from red to black.
    EXPECT_EQ(gauge->Gauge()->Color(), clBlack);
    // Painting a value ends the notice by itself; no separate reset call is needed. 40 lies
    // between the two default limits, hence navy.
    gauge->PaintValue(40);
    EXPECT_FALSE(gauge->Options.Has(SPEEDER_NOTICE));
    EXPECT_EQ(gauge->Gauge()->Progress(), 40u);
    EXPECT_EQ(gauge->Gauge()->Color(), clNavy);
}

TEST_F(GaugeTest, RepaintAddsNoSample)
{
    // Two oscillographs fed the same values, one repainted in between: the
    // repaint's sample is replaced by the next value, so the histories agree.
    ProbeSentinel other;
    auto* plain = new Gauge(&other, "plain");
    Discard(other.AddSpeeder(plain), "checked through its effect below");
    for (Gauge* g : {gauge, plain}) {
        // The oscillograph style is used because its history shows whether a repaint was counted
        // as a sample.
        g->Gauge()->SetStyle(IMPULSE_OSCILLO);
        g->Gauge()->SetHistorySize(10);
    }
    const double values[] = {90, 50, 70, 20};
    for (double free : values) {
        for (Gauge* g : {gauge, plain}) {
            // The values are set directly and only the display is refreshed, so both gauges get
            // identical input: used shares of 10, 50, 30 and 80.
            g->Free = free;
            g->Total = 100;
            g->RefreshDisplay(false);
        }
        // Two repaints in a row, since the second must replace the sample of the first instead of
        // adding to it.
        gauge->Repaint();
        gauge->Repaint();
    }
    // Both now end on a repaint's sample, which the 33 has to replace. That makes five real
    // values, of which four are reported, well within the history size of 10.
    plain->Repaint();
    gauge->Repaint();
    plain->PaintValue(33);
    gauge->PaintValue(33);
    EXPECT_EQ(gauge->Gauge()->HistoryValues(), plain->Gauge()->HistoryValues());
    EXPECT_EQ(plain->Gauge()->HistoryValues().size(), 4u);  // the slot at the tail is not drawn
}

TEST_F(GaugeTest, TrayLinkMovesAndNeverDangles)
{
    // The trays are locals and die before the fixture's sentinel does. The gauge must therefore be
    // unlinked or gone by the end of the test, or its teardown would reach a destroyed tray.
    FakeTray first, second;
    Show(50, 100);
    // Attaching passes on the value already shown, so the bar reads 50 without waiting for another
    // refresh.
    EXPECT_EQ(gauge->AttachTray(&first, 1), _OK);
    EXPECT_EQ(first.bars[1].speeder, gauge);
    EXPECT_EQ(first.bars[1].value, 50);
    // The tray bar stays visible when the panel is hidden, and only speeders with this flag are
    // refreshed then.
    EXPECT_TRUE(gauge->Options.Has(SPEEDER_ALWAYS_RUN));
    Show(20, 100);
    EXPECT_EQ(first.bars[1].value, 80);

    // Moving to another icon clears and unlinks the first bar.
    EXPECT_EQ(gauge->AttachTray(&second, 0), _OK);
    EXPECT_EQ(first.bars[1].speeder, nullptr);
    EXPECT_EQ(first.bars[1].value, 0);
    EXPECT_EQ(second.bars[0].speeder, gauge);
    EXPECT_EQ(gauge->TrayBarIndex, 0);

    // Bars are numbered 0 and 1. A refused attach leaves the existing link alone, which is why the
    // detach that follows still succeeds.
    EXPECT_EQ(gauge->AttachTray(&second, 2), _ERROR);
    EXPECT_EQ(gauge->DetachTray(), _OK);
    EXPECT_EQ(second.bars[0].speeder, nullptr);
    EXPECT_FALSE(gauge->Options.Has(SPEEDER_ALWAYS_RUN));
    EXPECT_EQ(gauge->DetachTray(), _ERROR);

    // A gauge that goes takes its link with it.
    Discard(gauge->AttachTray(&first, 0), "checked through its effect below");
    // The gauge is gone after this call, so the fixture's pointer must not be used below.
    Discard(sentinel.KillSpeeder(gauge), "checked through its effect below");
    EXPECT_EQ(first.bars[0].speeder, nullptr);
}

TEST_F(GaugeTest, GaugeSettingsRoundTrip)
{
    gauge->KERNEL_SetColorLimit(0, clLime);
    gauge->KERNEL_SetColorLimit(3, clGray);
    gauge->KERNEL_SetLimit(0, 10);
    gauge->Gauge()->SetStyle(IMPULSE_SPECTRUM);
    gauge->Gauge()->SetHistorySize(0);  // stores nothing, must survive
    _iart art = gauge->Gauge()->Art();
    art.Add(IMPULSE_GRID).Remove(IMPULSE_GRID_DOTS);
    gauge->Gauge()->SetArt(art);
    gauge->Gauge()->SetGridSpan(7);
    engine.settings.SetKey("S\\drive");
    gauge->SaveOptions(engine.settings.Key(), engine.settings);

    ProbeSentinel other;
    auto* copy = new Gauge(&other, "drive");
    Discard(other.AddSpeeder(copy), "checked through its effect below");
    // The key is set again, so loading does not depend on where saving left the settings.
    engine.settings.SetKey("S\\drive");
    copy->LoadOptions(engine.settings.Key(), engine.settings);
    EXPECT_EQ(copy->KERNEL_GetColorLimit(0), clLime);
    EXPECT_EQ(copy->KERNEL_GetColorLimit(3), clGray);
    // The last colour, index 3, is also the one the bar uses as its static colour, so loading has
    // to pass it on to the bar.
    EXPECT_EQ(copy->Gauge()->StaticColor(), clGray);
    EXPECT_EQ(copy->KERNEL_GetLimit(0), 10);
    EXPECT_EQ(copy->Gauge()->Style(), IMPULSE_SPECTRUM);
    EXPECT_EQ(copy->Gauge()->HistorySize(), 0u);
    EXPECT_TRUE(copy->Gauge()->Art().Has(IMPULSE_GRID));
    EXPECT_FALSE(copy->Gauge()->Art().Has(IMPULSE_GRID_DOTS));
    EXPECT_EQ(copy->Gauge()->GridSpan(), 7);
    SpeederValue v;
    // For a gauge, variable 1 resolves to the first limit, here the loaded 10.
    Discard(copy->ResolveVariable("1", v), "checked through its effect below");
    EXPECT_EQ(v.number, 10);
    // Indexes out of range get a fixed answer instead of a read past the array. Colours run from 0
    // to 3, so 4 is the first one outside.
    EXPECT_EQ(copy->KERNEL_GetLimit(5), 0);
    EXPECT_EQ(copy->KERNEL_GetColorLimit(4), TColor(0x1FFFFFFF));
}

TEST_F(GaugeTest, AppendedTextsKeepTheirPercentSigns)
{
    // The bar text is a format, so a percent sign inside the note has to be doubled: "5% off" is
    // appended as "5%% off" and is not taken for a placeholder.
    gauge->GaugeText = GAUGE_PERCENT | GAUGE_NOTE;
    gauge->GaugeNote = "5% off";
    Show(50, 100);
    EXPECT_EQ(gauge->Gauge()->Text(), "%d%% 5%% off");
}

TEST_F(GaugeTest, IgnitionLinksTheStoredTrayBarOrForgetsAMissingIcon)
{
    FakeTray tray;
    engine.trays[1] = &tray;
    // Icon 1 exists, icon 2 is not registered with the engine, and -1 stands for no tray at all.
    const struct {
        int trayIndex, bar;
        bool linked;
    } cases[] = {{1, 1, true}, {2, 0, false}, {-1, 0, false}};
    for (const auto& c : cases) {
        auto* g = new Gauge(&sentinel, QStringLiteral("tray%1").arg(c.trayIndex));
        ASSERT_EQ(sentinel.AddSpeeder(g), _OK);
        // The stored indexes are set before Ignite, because ignition is the step that turns them
        // into a link.
        g->TrayIndex = c.trayIndex;
        g->TrayBarIndex = c.bar;
        g->Ignite();
        EXPECT_EQ(g->Tray(), c.linked ? &tray : nullptr) << c.trayIndex;
        // A missing icon also resets the stored bar to -1, so a stale choice does not stay behind.
        EXPECT_EQ(g->TrayBarIndex, c.linked ? c.bar : -1) << c.trayIndex;
        EXPECT_EQ(tray.bars[c.bar].speeder == g, c.linked) << c.trayIndex;
    }
    sentinel.KillSpeeders();  // before the tray they link to
}
