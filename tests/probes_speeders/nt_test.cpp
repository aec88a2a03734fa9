// The NT sentinel over a fixture /proc: the counter tree with its help
// texts, adding a counter from it (and refusing anything else), a counter
// whose instance vanishes and comes back, and a readout made again from its
// stored identity — also when its counter no longer exists; the readout's
// page acting at once, and its "v" for alerts.
#include "fake_engine.h"
#include "perf_fixture.h"
#include "perf_titles.h"
#include "qm_calc.h"
#include "qm_monitor_view.h"
#include "qm_snt.h"
#include "sorv_nt_kind.h"
#include "sorv_nt_pages.h"
#include "test_support.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <atomic>

namespace sorvane::test {
namespace {

// Moves boot and wall time on by one second at each reading, before returning it. Time between
// readings thus depends on how often the clock is asked, not on how fast the test runs, and two
// readings never carry the same time.
class FakeBootClock final : public PerfClock {
public:
    PerfClockReading Now() override
    {
        Reading.BootTimeNs += 1'000'000'000;
        Reading.WallTimeNs += 1'000'000'000;  // a new block at every reading
        return Reading;
    }
    PerfClockReading Reading{};
};

// Only composes a fresh path for each call, so that no test of this process finds another's
// fixture tree.
std::string FixtureRoot()
{
    static std::atomic<int> next{0};
    return (ScratchDir() + QStringLiteral("/nt%1").arg(next++)).toStdString();
}

// The declaration order matters: the provider holds a pointer to the clock and the sentinel is
// given the provider. Destruction in reverse order ends each user before what it uses.
struct NtTest : ::testing::Test {
    FakeEngine engine;
    PerfFixture fixture{FixtureRoot()};
    FakeBootClock clock;
    std::unique_ptr<PerfProvider> provider;
    std::unique_ptr<_ntsentinel> sentinel;
    QWidget sentinelPage, speederPage;

    void SetUp() override
    {
        // The names and help texts are loaded first, since the tests look for tree items by the
        // names GetName answers and compare the help texts.
        ASSERT_EQ(LoadPerformanceNamesCache(), _OK);
        ASSERT_EQ(LoadPerformanceHelpsCache(), _OK);
        SetCpus(2);
        fixture.SetLoadavg("0.00 0.00 0.00 1/10 99\n");
        // The stat and loadavg files are written before this, so the provider finds a system with
        // two processors when it is made.
        provider = std::make_unique<PerfProvider>(fixture.Roots(), &clock);
        sentinel = std::make_unique<_ntsentinel>(nullptr, provider.get());
        sentinelPage.resize(400, 300);
        speederPage.resize(400, 300);
    }
    // Rewrites stat with processors 0 to count - 1, with user times of 100, 200 and so on. A
    // smaller count makes the higher processors vanish, and a larger one later brings them back
    // with the same figures.
    void SetCpus(int count)
    {
        std::vector<FixtureCpu> cpus;
        for (int n = 0; n < count; ++n)
            cpus.push_back({.Number = n, .User = uint64_t(100 * (n + 1)), .Idle = 1000});
        fixture.SetStat(cpus);
    }
    // The processor time of the second processor, added from the tree.
    _snt* AddProcessorTime()
    {
        // Builds the page and its tree, which Find needs. Any step that fails gives null, and
        // callers assert on it before going on.
        if (!sentinel->OnCreateDesigner(&sentinelPage, &speederPage, nullptr))
            return nullptr;
        QTreeWidgetItem* processor = Find(QStringLiteral("(%1) %2").arg(TITLE_PROCESSOR).arg(_pulse::GetName(TITLE_PROCESSOR)));
        QTreeWidgetItem* second = processor ? Find("[1] 1", processor) : nullptr;
        if (!second)
            return nullptr;
        // OnDesignerAddSpeeder takes its counter from the tree's current item, so the selection
        // has to be made first.
        sentinel->Page()->Tree()->setCurrentItem(
            Find(QStringLiteral("%1: %2").arg(TITLE_PROCESSOR_TIME).arg(_pulse::GetName(TITLE_PROCESSOR_TIME)), second));
        _speeder* made = nullptr;
        return sentinel->OnDesignerAddSpeeder(made) == _OK ? qobject_cast<_snt*>(made) : nullptr;
    }
    // Compares the whole text of the first column and looks at one level only, not at
    // grandchildren. Without a parent it searches the top level, so the result of a failed search
    // must not be passed on as the parent: it would silently search the objects instead.
    QTreeWidgetItem* Find(const QString& text, QTreeWidgetItem* under = nullptr)
    {
        _monitorview* tree = sentinel->Page()->Tree();
        const int count = under ? under->childCount() : tree->topLevelItemCount();
        for (int i = 0; i < count; ++i) {
            QTreeWidgetItem* item = under ? under->child(i) : tree->topLevelItem(i);
            if (item->text(0) == text)
                return item;
        }
        return nullptr;
    }
};

TEST_F(NtTest, TreeOfObjectsInstancesAndCountersWithHelp)
{
    ASSERT_TRUE(sentinel->OnCreateDesigner(&sentinelPage, &speederPage, nullptr));
    // The tree has three kinds of text: an object is "(index) name", an instance "[number] name"
    // and a counter "index: name". Instance numbers start at 0, so "[1] 1" is the second
    // processor.
    QTreeWidgetItem* processor = Find(QStringLiteral("(%1) %2").arg(TITLE_PROCESSOR).arg(_pulse::GetName(TITLE_PROCESSOR)));
    ASSERT_NE(processor, nullptr);
    QTreeWidgetItem* second = Find("[1] 1", processor);
    ASSERT_NE(second, nullptr);
    const QString timeName = _pulse::GetName(TITLE_PROCESSOR_TIME);
    QTreeWidgetItem* time = Find(QStringLiteral("%1: %2").arg(TITLE_PROCESSOR_TIME).arg(timeName), second);
    ASSERT_NE(time, nullptr);
    MonitorNode node;
    // Record fills the node from the item and answers whether it could. The style tells a counter
    // from the object and instance rows above it.
    ASSERT_TRUE(_monitorview::Record(time, node));
    EXPECT_EQ(node.Style, PSTYLE_COUNTER);
    EXPECT_EQ(node.InstanceName, "1");
    EXPECT_EQ(node.ObjectIndex, TITLE_PROCESSOR);

    // An object without instances holds its counters directly.
    QTreeWidgetItem* system = Find(QStringLiteral("(%1) %2").arg(TITLE_SYSTEM).arg(_pulse::GetName(TITLE_SYSTEM)));
    ASSERT_NE(system, nullptr);
    ASSERT_GT(system->childCount(), 0);
    ASSERT_TRUE(_monitorview::Record(system->child(0), node));
    EXPECT_EQ(node.Style, PSTYLE_COUNTER);
    // The node still held instance "1" from the processor's counter, so this also shows that
    // Record overwrites the name with an empty one.
    EXPECT_TRUE(node.InstanceName.isEmpty());

    // Read again because the node now describes the system object's counter, and the help index
    // compared below must be the processor time's.
    ASSERT_TRUE(_monitorview::Record(time, node));
    sentinel->Page()->Tree()->setCurrentItem(time);
    EXPECT_EQ(sentinel->Page()->Tree()->SelectedName(), timeName);
    // Checked apart from the comparison below, which would also hold if both texts were empty.
    EXPECT_FALSE(sentinel->Page()->HelpMemo()->toPlainText().isEmpty());
    EXPECT_EQ(sentinel->Page()->HelpMemo()->toPlainText(), _pulse::GetHelp(node.CounterHelpIndex));
    // An existing readout gets no tree.
    _snt existing(sentinel.get());
    EXPECT_FALSE(sentinel->OnCreateDesigner(&sentinelPage, &speederPage, &existing));
}

TEST_F(NtTest, CounterWhoseInstanceVanishesShowsNotFoundAndComesBack)
{
    ASSERT_TRUE(sentinel->OnCreateDesigner(&sentinelPage, &speederPage, nullptr));
    _monitorview* tree = sentinel->Page()->Tree();
    QTreeWidgetItem* processor = Find(QStringLiteral("(%1) %2").arg(TITLE_PROCESSOR).arg(_pulse::GetName(TITLE_PROCESSOR)));
    ASSERT_NE(processor, nullptr);
    QTreeWidgetItem* second = Find("[1] 1", processor);
    ASSERT_NE(second, nullptr);

    _speeder* made = nullptr;
    // An object and an instance are no counters: adding either is refused and leaves the sentinel
    // without speeders.
    for (QTreeWidgetItem* refused : {processor, second}) {
        tree->setCurrentItem(refused);
        EXPECT_EQ(sentinel->OnDesignerAddSpeeder(made), _ERROR);
        EXPECT_EQ(sentinel->SpeederCount(), 0);
    }
    tree->setCurrentItem(Find(QStringLiteral("%1: %2").arg(TITLE_PROCESSOR_TIME).arg(_pulse::GetName(TITLE_PROCESSOR_TIME)), second));
    ASSERT_EQ(sentinel->OnDesignerAddSpeeder(made), _OK);
    auto* counter = qobject_cast<_snt*>(made);
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(counter->Meter(), nullptr);
    EXPECT_EQ(counter->Meter()->InstanceName, "1");
    EXPECT_EQ(counter->Name, _pulse::GetName(TITLE_PROCESSOR_TIME));

    // The same readout goes through all steps without being added again. Each state but the last
    // is refreshed twice, so it has to hold over a further tick and not just at the change. In the
    // last step the second processor is back and the readout must find it again by itself.
    const struct {
        int cpus;
        bool found;
    } steps[] = {{2, true}, {2, true}, {1, false}, {1, false}, {2, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.cpus);
        SetCpus(step.cpus);
        ASSERT_EQ(sentinel->RefreshPulse(1000), _OK);
        EXPECT_EQ(counter->Options.Has(SPEEDER_ERROR), !step.found);
        EXPECT_EQ(counter->Meter()->Valid, step.found);
        if (step.found) {
            EXPECT_FALSE(counter->GaugeNote.isEmpty());
            EXPECT_FALSE(counter->FreeLabel()->text().isEmpty());
        } else {
            // While the instance is gone the last value must not stay: the number goes to 0 and
            // the label is emptied.
            EXPECT_EQ(counter->Free, 0);
            EXPECT_TRUE(counter->FreeLabel()->text().isEmpty());
        }
    }
    EXPECT_EQ(counter->Path(), counter->Meter()->Path);
    EXPECT_EQ(counter->TotalLabel()->text(), counter->Path());
}

TEST_F(NtTest, StoredIdentityMakesTheMeterAgainAndSurvivesAMissingCounter)
{
    _lair& s = engine.settings;
    const struct {
        const char* what;
        int counterIndex;
        bool found;
    } cases[] = {{"known counter", TITLE_PROCESSOR_TIME, true}, {"counter gone", 99998, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a key of its own, so the second cannot read what the first stored.
        s.SetKey(QStringLiteral("Sentinels\\NT\\Speeders\\%1").arg(c.what));
        {
            _snt stored(sentinel.get(), &sentinel->Monitor());
            // Scale, precision and suffix are chosen by hand, so finding them again later shows
            // that they came from the settings. The second case differs in the counter index
            // alone.
            stored.Identity = {.CounterName = "time", .ObjectIndex = TITLE_PROCESSOR, .InstanceName = "0", .CounterIndex = c.counterIndex,
                               .CounterType = PERF_100NSEC_TIMER_INV, .Scale = 0.5, .Precision = 3, .Suffix = " pc"};
            stored.Total = 50;
            stored.SaveOwnOptions(s.Key(), s);
        }
        _result r = _ERROR;
        // The speeder is made first, then given its options, and only then added, ignited and
        // started. The meter is built from the stored identity, so the options have to be loaded
        // before that.
        auto* again = qobject_cast<_snt*>(sentinel->SpawnSpeeder(0, r));
        ASSERT_NE(again, nullptr);
        again->LoadOwnOptions(s.Key(), s);
        ASSERT_EQ(sentinel->AddSpeeder(again), _OK);
        again->Ignite();
        again->Start();
        EXPECT_EQ(again->Total, 50);
        // A meter is expected in both cases. With a counter that does not exist it still carries
        // the stored scale, precision, suffix and instance, and the refresh below sets the error
        // option.
        ASSERT_NE(again->Meter(), nullptr);
        EXPECT_EQ(again->Meter()->Scale, 0.5);
        EXPECT_EQ(again->Meter()->Precision, 3);
        EXPECT_EQ(again->Meter()->Suffix, " pc");
        EXPECT_EQ(again->Meter()->InstanceName, "0");
        // A counter the system does not have shows "counter not found".
        ASSERT_EQ(sentinel->RefreshPulse(1000), _OK);
        EXPECT_EQ(again->Options.Has(SPEEDER_ERROR), !c.found);
        // Saved again, the identity is unchanged.
        again->SaveOwnOptions(s.Key(), s);
        // Reads the settings back into a speeder without a monitor or a meter: the identity must
        // not depend on the counter being found, or saving would lose it.
        _snt reread(sentinel.get());
        reread.LoadOwnOptions(s.Key(), s);
        EXPECT_EQ(reread.Identity.CounterIndex, c.counterIndex);
        EXPECT_EQ(reread.Identity.Suffix, " pc");
        EXPECT_EQ(reread.Identity.Scale, 0.5);
        EXPECT_EQ(reread.Identity.InstanceName, "0");
    }
}

TEST_F(NtTest, ReadoutPageActsAtOnceAndRefusesWhatIsNoNumber)
{
    _snt* counter = AddProcessorTime();
    ASSERT_NE(counter, nullptr);
    for (int tick = 0; tick < 2; ++tick)
        ASSERT_EQ(sentinel->RefreshPulse(1000), _OK);
    _meter* meter = counter->Meter();
    ASSERT_NE(meter, nullptr);
    ASSERT_TRUE(meter->Valid);

    QWidget page;
    page.resize(400, 200);
    ASSERT_TRUE(counter->OnCreateDesigner(&page));
    auto* controls = page.findChild<CounterPage*>();
    ASSERT_NE(controls, nullptr);
    // The scale is shown with seven decimals, so the expected text has to be formatted in the same
    // way.
    EXPECT_EQ(controls->ScaleCombo()->currentText(), QString::number(meter->Scale, 'f', 7));
    EXPECT_EQ(controls->ScaleCombo()->count(), 9);
    EXPECT_EQ(controls->PrecisionSpin()->value(), meter->Precision);
    EXPECT_FALSE(controls->HexCheck()->isEnabled()) << "a counter meter has no number style";

    controls->PrecisionSpin()->setValue(4);
    EXPECT_EQ(meter->Precision, 4);
    controls->SuffixEdit()->setText(" pc");
    EXPECT_EQ(meter->Suffix, " pc");
    // No tick lies between the edit and this check: the label is rewritten as soon as the suffix
    // changes.
    EXPECT_EQ(counter->FreeLabel()->text(), meter->GetDisplay());
    EXPECT_TRUE(counter->FreeLabel()->text().endsWith(" pc"));
    controls->ScaleCombo()->setEditText("10");
    EXPECT_EQ(meter->Scale, 10);
    // The limit edit writes the readout's Total.
    controls->LimitEdit()->setText("25");
    EXPECT_EQ(counter->Total, 25);

    // Text that is no number is traced and changes nothing; the number style
    // belongs to number meters only.
    CapturedTrace trace;
    // The edits before this left a scale of 10 and a limit of 25. Both refused texts have to leave
    // these as they are, and each has to leave its own line in the trace.
    controls->ScaleCombo()->setEditText("ten");
    controls->LimitEdit()->setText("x");
    // The box is disabled, which keeps the user's clicks out but not a call from code. The handler
    // therefore still runs and has to check the kind of meter itself.
    controls->HexCheck()->setChecked(true);
    EXPECT_EQ(meter->Scale, 10);
    EXPECT_EQ(counter->Total, 25);
    const QString asserted = trace.Lines("ASSERT").join('\n');
    EXPECT_TRUE(asserted.contains("_snt.KERNEL_OnChangeScale: invalid Scale float: \"ten\"")) << asserted.toStdString();
    EXPECT_TRUE(asserted.contains("_snt.KERNEL_OnChangeLimit: invalid Limit float: \"x\"")) << asserted.toStdString();
    EXPECT_TRUE(asserted.contains("_snt.KERNEL_OnChangeHex: KMeter must be _nmeter")) << asserted.toStdString();
}

// "v" answers the meter's value by its kind; an alert's calculator reads a
// counter meter's value as a floating-point number, not rounded.
TEST_F(NtTest, VariableVIsTheMetersValueByKind)
{
    _snt* counter = AddProcessorTime();
    ASSERT_NE(counter, nullptr);
    for (int tick = 0; tick < 2; ++tick)
        ASSERT_EQ(sentinel->RefreshPulse(1000), _OK);
    auto* measured = dynamic_cast<_i64meter*>(counter->Meter());
    ASSERT_NE(measured, nullptr);
    // Written after the ticks, as another refresh would replace it. 37.625 is 37 + 5/8, which a
    // double holds exactly, so it can be compared for equality.
    measured->Value = 37.625;  // what a counter meter can hold between two integers

    SpeederValue v;
    ASSERT_EQ(counter->GetVariable("v", v), _OK);
    EXPECT_EQ(v.kind, SpeederValue::Float);
    EXPECT_EQ(v.real, 37.625);
    _svcalc calc;
    // "$v" is resolved against the current speeder, so this has to be set before Assert or
    // Compile.
    calc.SetCurrentSpeeder(counter);
    // A value cut to 37 would fail here. One rounded up to 38 would pass both comparisons, and it
    // is the compiled text "37.625" below that rules it out.
    EXPECT_TRUE(calc.Assert("$v > 37.5"));
    EXPECT_FALSE(calc.Assert("$v > 38"));
    QString compiled;
    ASSERT_EQ(calc.Compile("$v", compiled), _OK);
    EXPECT_EQ(compiled, "37.625");

    // Other names go to the base; without a meter "v" is not there either.
    ASSERT_EQ(counter->GetVariable("n", v), _ERROR);
    // Made without a monitor and never started, so it has no meter to ask.
    _snt bare(sentinel.get());
    EXPECT_EQ(bare.GetVariable("v", v), _ERROR);
}

} // namespace
} // namespace sorvane::test
