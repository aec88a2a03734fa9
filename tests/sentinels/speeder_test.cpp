/*
 * Follows a single speeder through its life: stages from creation to shutdown, its own timer, the
 * placing of its controls, the variables that texts and conditions can use, alerts and logs, and
 * its stored settings. Most tests add a probe to the fixture's sentinel, ignite and start it where
 * timing matters, and then drive it directly. Small recording sinks and a scripted calculator
 * stand in for alerts, logs and expressions, so the tests see exactly what a refresh sends out.
 * The fake engine supplies the shared clock, settings and registries.
 */
#include "fake_engine.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

using namespace sorvane;
using namespace sorvane::test;

namespace {

struct SpeederTest : ::testing::Test {
    FakeEngine engine;
    ProbeSentinel sentinel;
    // The sentinel takes the speeder over; tests keep the plain pointer only to drive it.
    ProbeSpeeder<_tspeeder>* Add(const QString& name)
    {
        auto* s = new ProbeSpeeder<_tspeeder>(&sentinel, name);
        EXPECT_EQ(sentinel.AddSpeeder(s), _OK);
        return s;
    }
};

// Records alerts and log lines.
struct RecordingAlert : AlertSink {
    uint32_t AlertID() const override { return 7; }
    // Subject and message are joined by a bar, so one string shows both and their order.
    void Fire(const QString& subject, const QString& message) override { fired << subject + "|" + message; }
    QStringList fired;
};
struct RecordingLog : LogSink {
    uint32_t LogID() const override { return 9; }
    void WriteEntry(const QString& line) override { lines << line; }
    QStringList lines;
};
// Conditions are not evaluated: Assert returns whatever the test has put into holds. The current
// speeder is recorded to show whose values an expression would read.
struct ScriptedCalculator : SpeederCalculator {
    _speeder* current = nullptr;
    bool holds = true;
    void SetCurrentSpeeder(_speeder* s) override { current = s; }
    bool Assert(const QString&) override { return holds; }
    _result Compile(const QString& text, QString& out) override
    {
        // The output is written even when "bad" fails, so a caller that ignored the result would
        // log it and be noticed.
        out = "compiled:" + text;
        return text == "bad" ? _ERROR : _OK;
    }
};

} // namespace

TEST_F(SpeederTest, LifecycleStagesAndStoppedFlag)
{
    // Created directly and not through Add, because adding already moves the speeder on to the
    // plugged stage.
    auto* s = new ProbeSpeeder<_tspeeder>(&sentinel);
    EXPECT_EQ(s->Stage, SPEEDER_CREATED);
    EXPECT_TRUE(s->Options.Has(SPEEDER_STOPPED));
    Discard(sentinel.AddSpeeder(s), "checked through its effect below");
    EXPECT_EQ(s->Stage, SPEEDER_PLUGGED);
    s->Ignite();
    EXPECT_EQ(s->Stage, SPEEDER_IGNITED);
    EXPECT_EQ(s->Nick, "probe");  // an empty nick becomes the name
    s->Start();
    EXPECT_FALSE(s->Options.Has(SPEEDER_STOPPED));
    s->Start();  // asserted, state stays consistent
    EXPECT_FALSE(s->Options.Has(SPEEDER_STOPPED));
    s->Stop();
    EXPECT_TRUE(s->Options.Has(SPEEDER_STOPPED));
    s->Expire();
    EXPECT_TRUE(s->Options.Has(SPEEDER_EXPIRED));
    // Igniting again brings an expired speeder back: the flag is cleared, so a renewed start is
    // possible.
    s->Ignite();
    EXPECT_FALSE(s->Options.Has(SPEEDER_EXPIRED));
    s->Shutdown();
    EXPECT_EQ(s->Stage, SPEEDER_SHUTDOWN);
}

TEST_F(SpeederTest, UnstopKeepsRunningThroughStop)
{
    auto* s = Add("u");
    s->Ignite();
    s->Start();
    // While this option is set, Stop leaves the speeder running. Once it is off, a further Stop is
    // needed to end it.
    s->ChangeOption({SPEEDER_UNSTOP}, true);
    s->Stop();
    EXPECT_FALSE(s->Options.Has(SPEEDER_STOPPED));
    // Switching it off stops it while the member is still set: it runs on.
    s->ChangeOption({SPEEDER_UNSTOP}, false);
    EXPECT_FALSE(s->Options.Has(SPEEDER_STOPPED));
    s->Stop();
    EXPECT_TRUE(s->Options.Has(SPEEDER_STOPPED));
}

TEST_F(SpeederTest, FrequencyAndPrivateTimer)
{
    auto* s = Add("t");
    // Equal to the main timer: no private timer, stored as 0.
    EXPECT_EQ(s->SetFrequency(1000), _OK);
    EXPECT_EQ(s->Frequency, 0);
    EXPECT_EQ(s->PrivateTimer(), nullptr);
    // A stored 0 means that the speeder follows the main timer, so the effective interval is
    // reported instead of the 0.
    EXPECT_EQ(s->GetFrequency(), 1000);

    // Before ignition the timer exists but does not run.
    EXPECT_EQ(s->SetFrequency(50), _OK);
    ASSERT_NE(s->PrivateTimer(), nullptr);
    EXPECT_FALSE(s->PrivateTimer()->isActive());
    // Ignition alone does not run the timer; only Start does, so a prepared but stopped speeder
    // causes no refreshes.
    s->Ignite();
    EXPECT_FALSE(s->PrivateTimer()->isActive());
    s->Start();
    EXPECT_TRUE(s->PrivateTimer()->isActive());

    QElapsedTimer t;
    t.start();
    // Timers fire only while events are processed. The loop leaves as soon as two refreshes have
    // arrived, and the limit of five seconds keeps a dead timer from hanging the test.
    while (s->refreshes < 2 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(s->refreshes, 2);
    // The bound is well under the interval of 50, because a timer may fire somewhat early.
    EXPECT_GE(s->lastElapsed, 30u);

    // A hidden sentinel stops the timer unless the speeder must run.
    sentinel.HideSentinel();
    EXPECT_FALSE(s->PrivateTimer()->isActive());
    sentinel.ShowSentinel();
    EXPECT_TRUE(s->PrivateTimer()->isActive());
    // With this option the private timer survives hiding, in line with the rule for the common
    // tick.
    s->ChangeOption({SPEEDER_ALWAYS_RUN}, true);
    sentinel.HideSentinel();
    EXPECT_TRUE(s->PrivateTimer()->isActive());

    // Going back to 0 removes the timer altogether; it is not merely stopped.
    EXPECT_EQ(s->SetFrequency(0), _OK);
    EXPECT_EQ(s->PrivateTimer(), nullptr);

    // A self-timed speeder decides on its own when to refresh, so a frequency is refused and the
    // stored value stays as it was.
    s->Options.Add(SPEEDER_SELF_TIMED);
    EXPECT_EQ(s->SetFrequency(200), _ERROR);
    EXPECT_EQ(s->Frequency, 0);
}

TEST_F(SpeederTest, RefreshNowWithoutFrequencyUsesTheEngineTickAndRefreshesTheSourceForItself)
{
    // With this option the data source is refreshed for one speeder at a time, and the probe
    // records which speeder it was asked for.
    sentinel.Options.Add(SENTINEL_SPEEDER_ENGINE);
    auto* s = Add("n");
    s->Ignite();
    // Without a frequency of its own the speeder has no interval to report, so the time since the
    // engine's last tick is passed as elapsed.
    engine.sinceLastTick = 321;
    s->KERNEL_OnIconDblClick();  // the default hit handler refreshes
    EXPECT_EQ(s->refreshes, 1);
    EXPECT_EQ(s->lastElapsed, 321u);
    EXPECT_EQ(s->Frequency, 0);
    ASSERT_EQ(sentinel.engineSpeeders.size(), 1u);
    EXPECT_EQ(sentinel.engineSpeeders[0], s);
    // The current speeder is set only for the duration of the refresh and is cleared again
    // afterwards.
    EXPECT_EQ(sentinel.CurrentSpeeder, nullptr);
}

TEST_F(SpeederTest, LayoutOfTheCommonControls)
{
    auto* s = Add("lay");
    // The orientation must be set before SetBounds, since it decides which preferred sizes the
    // bounds are stored in.
    sentinel.Options.Add(SENTINEL_HORIZONTAL);
    // Named, iconed and split (the defaults), no meters.
    s->SetBounds(10, 4, 200, 30);
    EXPECT_EQ(s->HorW, 200);
    EXPECT_EQ(s->HorH, 30);
    // The splitter takes the last 3 pixels, and with a gap of 2 it costs the content 5. One pixel
    // is left free above and below, so 30 becomes 28.
    EXPECT_EQ(s->SplitterControl()->geometry(), QRect(10 + 200 - 3, 5, 3, 28));
    EXPECT_EQ(s->IconControl()->geometry(), QRect(10, 5, 16, 16));
    // The icon is 16 wide plus a gap of 2, so the nick starts at 10 + 18 = 28. Its own 40 plus 2
    // make up the 42 used for the value area.
    EXPECT_EQ(s->NickLabel()->geometry(), QRect(28, 6, 40, 16));
    // The meter labels are placed even while meters are off. Both sit 12 above the lower edge, at
    // 4 + 30 - 12 = 22, and the total starts 2 pixels after the free label ends at 60.
    EXPECT_EQ(s->FreeLabel()->geometry(), QRect(10, 4 + 30 - 12, 50, 10));
    EXPECT_EQ(s->TotalLabel()->geometry(), QRect(62, 22, 10 + 195 - 62 - 2, 10));
    // value area: after icon (18) and nick (42), width minus split (5)
    EXPECT_EQ(s->TextLabel()->geometry(), QRect(10 + 18 + 42, 6, 200 - 5 - 18 - 42, 16));

    // Nothing shown but the value: it starts at the left edge.
    s->Options.Remove(SPEEDER_NAMED).Remove(SPEEDER_ICONED).Remove(SPEEDER_SPLIT).Add(SPEEDER_SPLIT_LEFT);
    s->SetBounds(0, 0, 120, 20);
    EXPECT_EQ(s->TextLabel()->geometry().left(), 0);
    EXPECT_EQ(s->TextLabel()->geometry().width(), 120);

    // Left splitter moves the value area right by 5.
    s->Options.Add(SPEEDER_SPLIT);
    s->SetBounds(0, 0, 120, 20);
    EXPECT_EQ(s->SplitterControl()->geometry(), QRect(0, 1, 3, 18));
    EXPECT_EQ(s->TextLabel()->geometry(), QRect(5, 2, 115, 16));

    // Vertical: only the height is kept.
    sentinel.Options.Remove(SENTINEL_HORIZONTAL);
    s->SetBounds(0, 0, 90, 44);
    EXPECT_EQ(s->VerH, 44);
    // The width of 90 is not stored: it belongs to the panel here, and the 120 from the horizontal
    // layout must survive a change of orientation.
    EXPECT_EQ(s->HorW, 120);
}

TEST_F(SpeederTest, SplitterDragNeverGoesBelowSixteenPixels)
{
    sentinel.Options.Add(SENTINEL_HORIZONTAL);
    auto* s = Add("split");
    s->SetBounds(2, 2, 100, 20);
    // The first call only records where the drag began. 530 is 30 further right, so 100 grows to
    // 130, while 0 would give a negative width and is held at 16.
    s->KERNEL_OnSplitMoved(500);
    EXPECT_TRUE(sentinel.SplittingMark);
    s->KERNEL_OnSplitMoving(530);
    EXPECT_EQ(s->Bounds().width(), 130);
    s->KERNEL_OnSplitMoving(0);
    EXPECT_EQ(s->Bounds().width(), 16);
    s->KERNEL_OnSplitFinish();
    EXPECT_FALSE(sentinel.SplittingMark);
    s->KERNEL_OnSplitMoving(900);  // not dragging any more
    EXPECT_EQ(s->Bounds().width(), 16);
}

TEST_F(SpeederTest, VariablesAndFunctions)
{
    // A name of 300 characters, to test that string variables are cut to 255.
    auto* s = Add(QString(300, 'n'));
    s->Free = 2.5;
    s->Total = 10.5;
    s->Average = 3.5;
    engine.ticks = 77;
    const struct {
        const char* name;
        int64_t number;
    } cases[] = {{"f", 2}, {"t", 10}, {"u", 8}, {"a", 4}, {"A", 7}, {"p", 0}, {"P", 77}, {"1", 0}, {"2", 0}};
    // Fractions are rounded, and a half goes to the even neighbour: 2.5 gives 2 and 10.5 gives 10,
    // but 3.5 gives 4. The two derived values, used and total less average, are 8 and 7.
    for (const auto& c : cases) {
        SpeederValue v;
        ASSERT_EQ(s->ResolveVariable(c.name, v), _OK) << c.name;
        EXPECT_EQ(v.number, c.number) << c.name;
    }
    SpeederValue v;
    ASSERT_EQ(s->ResolveVariable("n", v), _OK);
    EXPECT_EQ(v.kind, SpeederValue::String);
    EXPECT_EQ(v.text.size(), 255);
    EXPECT_EQ(s->ResolveVariable("i", v), _OK);  // the text speeder's label
    EXPECT_EQ(s->ResolveVariable("zz", v), _ERROR);
    EXPECT_EQ(s->ResolveFunction(1, 21, v), _OK);
    // The argument as a percentage of the total: 21 / 10.5 * 100 = 200. The result is not capped
    // at 100.
    EXPECT_EQ(v.number, 200);  // 21 / 10.5
    // Function 1 divides by the total, so 0 has to be refused; function 0 does not need it and
    // still succeeds.
    s->Total = 0;
    EXPECT_EQ(s->ResolveFunction(1, 5, v), _ERROR);  // no share of nothing
    EXPECT_EQ(s->ResolveFunction(0, 5, v), _OK);
    EXPECT_EQ(v.number, 0);
}

TEST_F(SpeederTest, AlertAndLogAfterEachRefresh)
{
    ScriptedCalculator calc;
    engine.calculator = &calc;
    // Allocated separately so that the test can delete them while the speeder is still attached.
    auto* alert = new RecordingAlert;
    auto* log = new RecordingLog;
    engine.alerts[7] = alert;
    engine.logs[9] = log;
    auto* s = Add("watched");
    // The flags enable alerting and logging; the two attach calls then look up the targets by
    // identifier in the engine.
    s->Options.Add(SPEEDER_ALERTED).Add(SPEEDER_LOGGED);
    s->AttachAlert(7);
    s->AttachLog(9);
    s->AlertSubj = "subj";
    s->AlertMsg = "msg";
    s->LogEntry = "entry";

    s->RefreshPulse(0);
    EXPECT_TRUE(alert->fired.isEmpty());  // an empty condition never fires
    // The entry is compiled before it is written and ends with a carriage return.
    EXPECT_EQ(log->lines, QStringList{"compiled:entry\r"});

    s->AlertAssert = "f > 1";
    s->RefreshPulse(0);
    EXPECT_EQ(alert->fired, QStringList{"subj|compiled:msg"});
    EXPECT_EQ(calc.current, s);

    calc.holds = false;
    s->LogEntry = "bad";  // a failed compile writes nothing
    s->RefreshPulse(0);
    EXPECT_EQ(alert->fired.size(), 1);
    // Two lines come from the first two refreshes; the third adds none because its entry did not
    // compile.
    EXPECT_EQ(log->lines.size(), 2);

    // The links clear themselves when the alert and log go.
    delete alert;
    delete log;
    // Without this clearing, the next refresh would call into deleted objects.
    EXPECT_EQ(s->Alert(), nullptr);
    EXPECT_EQ(s->Log(), nullptr);
    s->RefreshPulse(0);  // nothing to fire, no crash

    // Unknown identifiers are dropped at ignition.
    s->AlertID = 12345;
    s->Ignite();
    EXPECT_EQ(s->AlertID, 0u);
    // The calculator is a local and dies before the fixture's engine, so the engine must not keep
    // pointing to it.
    engine.calculator = nullptr;
}

TEST_F(SpeederTest, CommonSettingsRoundTrip)
{
    auto* s = Add("disk");
    s->Plug();
    s->Nick = "Disk";
    s->HorW = 140;
    s->VerH = 33;
    s->NBX = 30;
    s->Frequency = 5000;
    s->IconMuseum = 17;
    s->AlertID = 4;
    s->AlertAssert = "f<10";
    s->LogEntry = "%n %f";
    // Flags are changed in both directions, because a flag that is on by default must also come
    // back as off.
    s->Options.Add(SPEEDER_HIDDEN).Add(SPEEDER_METERS).Remove(SPEEDER_NAMED).Add(SPEEDER_LOGGED);
    FontRec bold = s->NickFont();
    bold.SetStyle(FONT_BOLD, true);
    s->SetNickFont(bold);
    s->RefreshLabels();
    s->SetNick("Disk");
    engine.settings.SetKey("Sentinels\\Probe Sentinel\\Speeders\\disk");
    s->SaveOptions(engine.settings.Key(), engine.settings);

    ProbeSentinel other;
    // A new speeder under another sentinel has only defaults, so whatever matches below was read
    // from the settings.
    auto* copy = new ProbeSpeeder<_tspeeder>(&other, "disk");
    Discard(other.AddSpeeder(copy), "checked through its effect below");
    engine.settings.SetKey("Sentinels\\Probe Sentinel\\Speeders\\disk");
    copy->LoadOptions(engine.settings.Key(), engine.settings);
    EXPECT_EQ(copy->Nick, "Disk");
    EXPECT_EQ(copy->HorW, 140);
    EXPECT_EQ(copy->VerH, 33);
    EXPECT_EQ(copy->NBX, 30);
    EXPECT_EQ(copy->Frequency, 5000);
    EXPECT_EQ(copy->IconMuseum, 17);
    EXPECT_EQ(copy->AlertID, 4u);
    EXPECT_EQ(copy->AlertAssert, "f<10");
    EXPECT_EQ(copy->LogEntry, "%n %f");
    EXPECT_TRUE(copy->Options.Has(SPEEDER_HIDDEN));
    EXPECT_TRUE(copy->Options.Has(SPEEDER_METERS));
    EXPECT_FALSE(copy->Options.Has(SPEEDER_NAMED));
    EXPECT_TRUE(copy->Options.Has(SPEEDER_LOGGED));
    // The whole font record is compared, not just the bold style.
    EXPECT_EQ(copy->NickFont(), bold);

    // The icon is read only when the user may choose it.
    auto* fixedIcon = new ProbeSpeeder<_tspeeder>(&other, "fixed");
    Discard(other.AddSpeeder(fixedIcon), "checked through its effect below");
    fixedIcon->Options.Remove(SPEEDER_ICON_CHOICE);
    fixedIcon->IconMuseum = 3;
    // It loads the entry saved above, which holds icon 17. Without the choice option that value is
    // ignored and the 3 set by the program stays.
    fixedIcon->LoadOptions(engine.settings.Key(), engine.settings);
    EXPECT_EQ(fixedIcon->IconMuseum, 3);
}

TEST_F(SpeederTest, TextSpeederNeverStoresItsStateStyle)
{
    auto* s = Add("state");
    s->Plug();
    // With this option an error changes the font itself, so the user's own style has to be kept
    // apart from the one on display.
    s->Options.Add(SPEEDER_STATE_STYLE);
    s->ShowError("down");
    EXPECT_TRUE(s->TextFont().Has(FONT_BOLD));
    EXPECT_EQ(s->TextLabel()->text(), "down");
    engine.settings.SetKey("x\\state");
    s->SaveOptions(engine.settings.Key(), engine.settings);
    EXPECT_TRUE(s->TextFont().Has(FONT_BOLD));  // still shown bold
    EXPECT_EQ(engine.settings.ReadInteger("Text Label\\Art", -1), -1);  // a subkey, not a value
    engine.settings.SetKey("x\\state\\Text Label");
    // The stored style is 0, the plain one, although the label is bold at this moment. Otherwise a
    // save during an error would make bold permanent.
    EXPECT_EQ(engine.settings.ReadInteger("Art", -1), 0);
}
