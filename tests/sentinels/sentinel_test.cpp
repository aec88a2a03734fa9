/*
 * Exercises the panel that holds the speeders: which of them a tick refreshes, how signals pass
 * through the list, how rectangles are worked out, and how the list is searched, reordered, saved
 * and rebuilt. Tests add probe speeders through the fixture, which hands them to the sentinel, and
 * mostly count refreshes or compare bounds. Speeders have to be ignited and then made to appear
 * before ticks are tested. The fake engine holds the shared state, such as the settings, the
 * designer log and the help requests, and outlives the sentinel.
 */
#include "fake_engine.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <QMenu>

using namespace sorvane;
using namespace sorvane::test;

namespace {

using Probe = ProbeSpeeder<_tspeeder>;

struct SentinelTest : ::testing::Test {
    FakeEngine engine;
    ProbeSentinel sentinel;
    // The sizes are set after the speeder has joined, so they override whatever joining gave it.
    // Horizontal panels use horW and horH, vertical ones only verH.
    Probe* Add(const QString& name, int horW = 100, int horH = 20, int verH = 20)
    {
        auto* s = new Probe(&sentinel, name);
        EXPECT_EQ(sentinel.AddSpeeder(s), _OK);
        s->HorW = horW;
        s->HorH = horH;
        s->VerH = verH;
        return s;
    }
    void IgniteAndStart()
    {
        // Ignition comes first, as it prepares the speeders; appearing then starts them, unless
        // the sentinel is hidden.
        sentinel.SignalSpeeders(SIGNAL_IGNITE);
        sentinel.SignalSpeeders(SIGNAL_APPEAR);
    }
};

} // namespace

TEST_F(SentinelTest, DueRuleOfOneTick)
{
    Probe* plain = Add("plain");
    Probe* timed = Add("timed");
    Probe* mainPulse = Add("mainpulse");
    Probe* hidden = Add("hidden");
    Probe* fixed = Add("static");
    Probe* always = Add("always");
    IgniteAndStart();
    // 300 differs from the main timer's interval, so both speeders get a private timer. The main
    // pulse flag below puts one of them back on the common tick.
    Discard(timed->SetFrequency(300), "checked through its effect below");
    Discard(mainPulse->SetFrequency(300), "checked through its effect below");
    mainPulse->Options.Add(SPEEDER_MAIN_PULSE);
    hidden->Options.Add(SPEEDER_HIDDEN);
    fixed->Options.Add(SPEEDER_STATIC);
    always->Options.Add(SPEEDER_ALWAYS_RUN);

    EXPECT_EQ(sentinel.RefreshPulse(1000), _OK);
    EXPECT_EQ(sentinel.engineRefreshes, 1);  // the data source once per tick
    EXPECT_EQ(plain->refreshes, 1);
    EXPECT_EQ(timed->refreshes, 0);  // its own timer refreshes it
    EXPECT_EQ(mainPulse->refreshes, 1);
    EXPECT_EQ(hidden->refreshes, 0);
    EXPECT_EQ(fixed->refreshes, 0);
    EXPECT_EQ(always->refreshes, 1);
    EXPECT_EQ(plain->lastElapsed, 1000u);

    // A refuel takes the private-timer speeders too.
    EXPECT_EQ(sentinel.RefuelPulse(), _OK);
    EXPECT_EQ(timed->refreshes, 1);
    EXPECT_EQ(hidden->refreshes, 0);

    // A hidden sentinel: only the speeders that must run.
    sentinel.HideSentinel();
    Discard(sentinel.RefreshPulse(1000), "checked through its effect below");
    EXPECT_EQ(plain->refreshes, 2);  // refuel counted one
    // Three refreshes: the first tick, the refuel and the tick under the hidden sentinel.
    EXPECT_EQ(always->refreshes, 3);

    // A refusing data source ends the tick for this sentinel.
    sentinel.ShowSentinel();
    // The source is asked before the speeders are refreshed, so a refusal leaves their counts
    // unchanged and its result is returned to the caller.
    sentinel.engineResult = _ERROR;
    EXPECT_EQ(sentinel.RefreshPulse(1000), _ERROR);
    EXPECT_EQ(plain->refreshes, 2);

    // Replenishing refreshes every speeder whatever its state.
    sentinel.engineResult = _OK;
    // Unlike the refuel, this also reaches hidden and static speeders, which had not been
    // refreshed once until now.
    Discard(sentinel.ReplenishPulse(), "checked through its effect below");
    EXPECT_EQ(hidden->refreshes, 1);
    EXPECT_EQ(fixed->refreshes, 1);
}

TEST_F(SentinelTest, NoSourceRefreshWhenNoSpeederIsDue)
{
    // The only speeder is hidden, so nothing would use new data and the source is not even asked.
    Probe* s = Add("only");
    IgniteAndStart();
    s->Options.Add(SPEEDER_HIDDEN);
    Discard(sentinel.RefreshPulse(1000), "checked through its effect below");
    EXPECT_EQ(sentinel.engineRefreshes, 0);
}

TEST_F(SentinelTest, SignalsReachEverySpeederInOrder)
{
    Add("a");
    Add("b");
    sentinel.SignalSpeeders(SIGNAL_IGNITE);
    engine.starting = true;
    sentinel.SignalSpeeders(SIGNAL_START);
    // One signal passes through the whole list before the next begins: a and b for ignition, then
    // a and b for the start.
    EXPECT_EQ(engine.ignition, (QStringList{"<85>a...", "<85>b...", "<84>a...", "<84>b..."}));
    for (_speeder* s : sentinel.Speeders())
        EXPECT_FALSE(s->Options.Has(SPEEDER_STOPPED));
    // Stopping comes before shutdown, so a speeder is already at rest when it enters its last
    // stage.
    sentinel.SignalSpeeders(SIGNAL_STOP);
    sentinel.SignalSpeeders(SIGNAL_SHUTDOWN);
    for (_speeder* s : sentinel.Speeders()) {
        EXPECT_TRUE(s->Options.Has(SPEEDER_STOPPED));
        EXPECT_EQ(s->Stage, SPEEDER_SHUTDOWN);
    }
}

TEST_F(SentinelTest, AHiddenPanelStopsWithoutAssertions)
{
    Add("a");
    Add("b");
    sentinel.HideSentinel();
    // Under a hidden sentinel the speeders are ignited but not started, so they are still stopped
    // when the stop signal arrives. That must not count as a faulty second stop.
    IgniteAndStart();
    for (_speeder* s : sentinel.Speeders())
        ASSERT_TRUE(s->Options.Has(SPEEDER_STOPPED));
    // Capturing begins here, so only lines traced by the stop and the shutdown are examined.
    const CapturedTrace trace(0);
    sentinel.SignalSpeeders(SIGNAL_STOP);
    sentinel.SignalSpeeders(SIGNAL_SHUTDOWN);
    EXPECT_EQ(trace.Lines(QStringLiteral("ASSERT")), QStringList());
}

TEST_F(SentinelTest, HorizontalArrangement)
{
    sentinel.Options.Add(SENTINEL_HORIZONTAL);
    Probe* a = Add("a", 80, 20);
    Probe* b = Add("b", 60, 30);
    Probe* c = Add("c", 70, 25);

    // Width given: 100 → share 96/3 - 2 = 30 at x 2, 34, 66.
    sentinel.Arrange(0, 0, 100, 40);
    // The frame takes 4 of the width and 5 of the height, so a height of 40 leaves 35.
    EXPECT_EQ(a->Bounds(), QRect(2, 2, 30, 35));
    EXPECT_EQ(b->Bounds(), QRect(34, 2, 30, 35));
    EXPECT_EQ(c->Bounds(), QRect(66, 2, 30, 35));

    // Worked out: preferred widths, largest preferred height.
    a->HorW = 80, a->HorH = 20, b->HorW = 60, b->HorH = 30, c->HorW = 70, c->HorH = 25;
    // A width or height of -1 asks the sentinel to work it out from its speeders.
    sentinel.Arrange(5, 6, -1, -1);
    EXPECT_EQ(a->Bounds(), QRect(2, 2, 80, 30));
    // Each left edge is the previous one plus that speeder's width plus a gap of 2: 2 + 80 + 2 =
    // 84, then 84 + 60 + 2 = 146.
    EXPECT_EQ(b->Bounds(), QRect(84, 2, 60, 30));
    EXPECT_EQ(c->Bounds(), QRect(146, 2, 70, 30));
    EXPECT_EQ(sentinel.geometry(), QRect(5, 6, 146 + 70 + 2 + 2, 35));

    // Hidden speeders take no room; the last visible one takes the rest.
    b->Options.Add(SPEEDER_HIDDEN);
    sentinel.Arrange(0, 0, 101, 40);
    // Two visible speeders share 101 - 4 = 97: 97 / 2 rounds down to 48, less the gap is 46. The
    // last one starts at 50 and runs to 97, which makes it 47 wide, so the rounding remainder is
    // not lost.
    EXPECT_EQ(a->Bounds(), QRect(2, 2, 46, 35));
    EXPECT_EQ(c->Bounds(), QRect(50, 2, 47, 35));

    // Everything hidden: a strip 8 high, no division by zero.
    a->Options.Add(SPEEDER_HIDDEN);
    c->Options.Add(SPEEDER_HIDDEN);
    sentinel.Arrange(0, 0, 101, 40);
    EXPECT_EQ(sentinel.height(), 8);
    // With no visible speeder to measure, an open width falls back on the remembered vertical
    // width.
    sentinel.VerticalWidth = 77;
    sentinel.Arrange(0, 0, -1, -1);
    EXPECT_EQ(sentinel.geometry(), QRect(0, 0, 77, 8));
}

TEST_F(SentinelTest, VerticalArrangement)
{
    Probe* a = Add("a", 100, 20, 20);
    // A height of 99 makes a mistake visible: if the hidden speeder were counted, b would start
    // far below 22.
    Probe* hidden = Add("h", 100, 20, 99);
    Probe* b = Add("b", 100, 20, 30);
    hidden->Options.Add(SPEEDER_HIDDEN);
    sentinel.Arrange(0, 0, 150, -1);
    // Each speeder gets the panel width less 6. They are stacked without gaps, so b starts at 2 +
    // 20 = 22 and ends at 52, and 4 more give the height of 56.
    EXPECT_EQ(a->Bounds(), QRect(2, 2, 144, 20));
    EXPECT_EQ(b->Bounds(), QRect(2, 22, 144, 30));
    EXPECT_EQ(sentinel.height(), 56);
    EXPECT_EQ(sentinel.VerticalWidth, 150);

    int index = -1;
    EXPECT_EQ(sentinel.SpeederAt(10, 30, index), b);
    // The index counts hidden speeders too, since it is the position in the full list: b is third.
    EXPECT_EQ(index, 2);
    // 60 lies below the last speeder. A miss also resets the index to -1, so a stale hit cannot be
    // used by mistake.
    EXPECT_EQ(sentinel.SpeederAt(10, 60, index), nullptr);
    EXPECT_EQ(index, -1);
}

TEST_F(SentinelTest, ListOperationsAndNames)
{
    Probe* a = Add("Ping");
    Probe* b = Add("other");
    _result r = _ERROR;
    // The flag asks for an exact match of case: without it "ping" finds "Ping", with it the search
    // fails.
    EXPECT_EQ(sentinel.FindSpeeder("ping", false, r), 0);
    EXPECT_EQ(r, _OK);
    EXPECT_EQ(sentinel.FindSpeeder("ping", true, r), -1);
    EXPECT_EQ(r, _ERROR);
    EXPECT_EQ(sentinel.FindSpeeder("", false, r), -1);

    // Names are compared without regard to case, so "Ping" already occupies "ping" and the first
    // free number is appended.
    EXPECT_EQ(sentinel.GenerateSpeederName(nullptr, "ping", false), "ping1");
    EXPECT_EQ(sentinel.GenerateSpeederName(a, "ping", false), "ping");  // itself does not count
    // With the last argument true a number is appended even though "new" itself is free.
    EXPECT_EQ(sentinel.GenerateSpeederName(nullptr, "new", true), "new1");
    Add("ping1");
    EXPECT_EQ(sentinel.GenerateSpeederName(nullptr, "ping", false), "ping2");
    // Names become settings keys.
    EXPECT_EQ(sentinel.GenerateSpeederName(nullptr, "", false), "");
    // A backslash separates levels of a settings key, so such a name would split into two keys.
    // The empty answer means refusal.
    EXPECT_EQ(sentinel.GenerateSpeederName(nullptr, "a\\b", false), "");

    EXPECT_EQ(sentinel.ExchangeSpeeders(a, b), _OK);
    EXPECT_EQ(sentinel.KERNEL_GetSpeeder(0), b);
    // One bad index is enough to refuse the exchange.
    EXPECT_EQ(sentinel.ExchangeSpeedersByIndex(0, 9), _ERROR);
    EXPECT_EQ(sentinel.ExchangeSpeeders(a, nullptr), _ERROR);

    // The speeder is removed and the designer is told its name; the pointer is of no use
    // afterwards. The other speeder and "ping1" remain.
    EXPECT_EQ(sentinel.KillSpeeder(a), _OK);
    EXPECT_EQ(sentinel.SpeederCount(), 2);
    EXPECT_EQ(sentinel.KillSpeederByIndex(5), _ERROR);
    EXPECT_EQ(sentinel.KERNEL_GetSpeeder(5), nullptr);
    EXPECT_TRUE(engine.designer.contains("remove Ping"));
}

TEST_F(SentinelTest, UnlinkedSpeedersAreNotCreated)
{
    engine.unlinked = {"clip"};
    // The result starts as success, so the error checked below must have been set by the call.
    _result r = _OK;
    EXPECT_EQ(sentinel.CreateSpeeder<Probe>("clip", r), nullptr);
    EXPECT_EQ(r, _ERROR);
    EXPECT_EQ(sentinel.SpeederCount(), 0);
    EXPECT_NE(sentinel.CreateSpeeder<Probe>("Clip", r), nullptr);  // compared exactly
    EXPECT_EQ(r, _OK);
    EXPECT_EQ(sentinel.SpeederCount(), 1);
}

TEST_F(SentinelTest, SettingsWithDynamicSpeeders)
{
    sentinel.Options.Add(SENTINEL_DYNAMIC).Add(SENTINEL_HORIZONTAL);
    sentinel.Transparency = 200;
    sentinel.Glue = 2;
    sentinel.BackColor = clNavy;
    Probe* a = Add("fixed");
    auto* spawned = new Probe(&sentinel, "mine");
    // The class identifier is saved with the speeder, so that loading can create it again by
    // class.
    spawned->ClassID = 7;
    Discard(sentinel.AddSpeeder(spawned), "checked through its effect below");
    Probe* gone = Add("gone");
    gone->ClassID = 7;
    a->ClassID = 5;
    Discard(sentinel.KillSpeeder(gone), "checked through its effect below");
    Discard(sentinel.ExchangeSpeeders(a, spawned), "checked through its effect below");  // mine first, fixed second

    _lair& s = engine.settings;
    // An old entry from an earlier run must vanish with the next save.
    s.SetKey("Sentinels\\Probe Sentinel\\Speeders\\gone");
    Discard(s.WriteInteger("ClassID", 7), "checked through its effect below");
    s.SetKey("Sentinels\\Probe Sentinel");
    sentinel.SaveOptions(s.Key(), s);
    s.SetKey("Sentinels\\Probe Sentinel\\Speeders");
    // Subkeys come back as fixed, then mine, although mine is first in the list. The list order
    // therefore has to be stored in the entries themselves.
    EXPECT_EQ(s.SubKeys(), (QStringList{"fixed", "mine"}));

    // A stored entry whose class makes nothing, and one of an unknown class.
    s.SetKey("Sentinels\\Probe Sentinel\\Speeders\\empty");
    Discard(s.WriteInteger("ClassID", 8), "checked through its effect below");
    s.SetKey("Sentinels\\Probe Sentinel\\Speeders\\unknown");
    Discard(s.WriteInteger("ClassID", 99), "checked through its effect below");

    ProbeSentinel restored;
    // Dynamic mode is switched on by hand, while the horizontal flag is left unset so that it has
    // to come from the settings.
    restored.Options.Add(SENTINEL_DYNAMIC);
    // This speeder exists before loading, as one added by the program would. Its stored entry must
    // be applied to it and not create a second one of the same name.
    auto* plugged = new Probe(&restored, "fixed");
    Discard(restored.AddSpeeder(plugged), "checked through its effect below");
    s.SetKey("Sentinels\\Probe Sentinel");
    EXPECT_EQ(restored.LoadOptions(s.Key(), s), _OK);
    // Of the four stored entries, "fixed" is already present, "mine" is created, and the empty and
    // unknown ones are skipped without failing the load.
    ASSERT_EQ(restored.SpeederCount(), 2);  // plugged one + re-created "mine"
    EXPECT_EQ(restored.KERNEL_GetSpeeder(1)->Name, "mine");
    EXPECT_EQ(restored.KERNEL_GetSpeeder(1)->ClassID, 7);
    // The re-created speeder was appended at the end; sorting by the stored order puts it back in
    // front.
    restored.SortSpeedersByOrder();
    EXPECT_EQ(restored.KERNEL_GetSpeeder(0)->Name, "mine");
    EXPECT_EQ(restored.Transparency, 200);
    EXPECT_EQ(restored.Glue, 2);
    EXPECT_EQ(restored.BackColor, clNavy);
    EXPECT_TRUE(restored.IsHorizontal());
    EXPECT_TRUE(restored.LoadingMark);
    EXPECT_EQ(restored.Key, "Sentinels\\Probe Sentinel");
}

// Damaged positions and sizes load without overflowing the rectangle.
TEST_F(SentinelTest, ExtremeStoredBoundsStayInRange)
{
    _lair& s = engine.settings;
    s.SetKey("Sentinels\\Probe Sentinel");
    // The last pair tests the sum: each number fits on its own, but a left edge near the maximum
    // plus a width of 100 would pass the 32-bit range.
    for (const auto& [x, w] : {std::pair{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, {INT32_MAX - 5, 100}}) {
        ASSERT_EQ(s.WriteInteger("PosX", x), _OK);
        ASSERT_EQ(s.WriteInteger("PosY", x), _OK);
        ASSERT_EQ(s.WriteInteger("PosW", w), _OK);
        ASSERT_EQ(s.WriteInteger("PosH", w), _OK);
        ProbeSentinel restored;
        ASSERT_EQ(restored.LoadOptions(s.Key(), s), _OK);
        const QRect r = restored.StoredBounds;
        // Computed in 64 bits, because the absolute value of the smallest 32-bit number, or the
        // sum with the width, could overflow in the check itself.
        EXPECT_LE(std::abs(int64_t(r.x())) + r.width(), int64_t(1) << 21) << x << " " << w;
        EXPECT_GE(r.width(), 0);
        EXPECT_GE(r.height(), 0);
    }
}

TEST_F(SentinelTest, PopupEntries)
{
    sentinel.Options.Add(SENTINEL_HORIZONTAL);
    Add("a", 50);
    Probe* b = Add("b", 50);
    b->Options.Add(SPEEDER_STATIC);
    QMenu menu;
    _result r = _OK;
    // 500 lies to the right of both speeders. A miss must leave the menu untouched, so the caller
    // is not left with a half-filled popup.
    EXPECT_EQ(sentinel.OnCreatePopupMenu(&menu, 500, 5, r), nullptr);
    EXPECT_EQ(r, _ERROR);
    EXPECT_TRUE(menu.actions().isEmpty());

    EXPECT_EQ(sentinel.OnCreatePopupMenu(&menu, 60, 5, r), b);
    EXPECT_EQ(r, _OK);
    ASSERT_EQ(menu.actions().size(), 3);
    // The sentinel's entry comes first, followed by those of the speeder under the point.
    EXPECT_EQ(menu.actions()[0]->text(), "Probe Sentinel <0>");
    EXPECT_EQ(menu.actions()[1]->text(), "b <0>");
    EXPECT_EQ(menu.actions()[2]->text(), "b <1>");
    EXPECT_FALSE(menu.actions()[2]->isEnabled());  // static, not self-timed
    // The first of the speeder's two entries opens help and passes the engine a page with an
    // anchor for the speeder.
    menu.actions()[1]->trigger();
    EXPECT_EQ(engine.help, QStringList{"main.htm#_speeder"});
}
