// The NT sentinel over a fixture /proc: the counter tree with its help
// texts, adding a counter from it (and refusing anything else), a counter
// whose instance vanishes and comes back, and a readout made again from its
// stored identity — also when its counter no longer exists.
#include "fake_engine.h"
#include "perf_fixture.h"
#include "perf_titles.h"
#include "qm_monitor_view.h"
#include "qm_snt.h"
#include "sorv_nt_kind.h"
#include "sorv_nt_pages.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <atomic>

namespace sorvane::test {
namespace {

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

std::string FixtureRoot()
{
    static std::atomic<int> next{0};
    return (ScratchDir() + QStringLiteral("/nt%1").arg(next++)).toStdString();
}

struct NtTest : ::testing::Test {
    FakeEngine engine;
    PerfFixture fixture{FixtureRoot()};
    FakeBootClock clock;
    std::unique_ptr<PerfProvider> provider;
    std::unique_ptr<_ntsentinel> sentinel;
    QWidget sentinelPage, speederPage;

    void SetUp() override
    {
        ASSERT_EQ(LoadPerformanceNamesCache(), _OK);
        ASSERT_EQ(LoadPerformanceHelpsCache(), _OK);
        SetCpus(2);
        fixture.SetLoadavg("0.00 0.00 0.00 1/10 99\n");
        provider = std::make_unique<PerfProvider>(fixture.Roots(), &clock);
        sentinel = std::make_unique<_ntsentinel>(nullptr, provider.get());
        sentinelPage.resize(400, 300);
        speederPage.resize(400, 300);
    }
    void SetCpus(int count)
    {
        std::vector<FixtureCpu> cpus;
        for (int n = 0; n < count; ++n)
            cpus.push_back({.Number = n, .User = uint64_t(100 * (n + 1)), .Idle = 1000});
        fixture.SetStat(cpus);
    }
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
    QTreeWidgetItem* processor = Find(QStringLiteral("(%1) %2").arg(TITLE_PROCESSOR).arg(_pulse::GetName(TITLE_PROCESSOR)));
    ASSERT_NE(processor, nullptr);
    QTreeWidgetItem* second = Find("[1] 1", processor);
    ASSERT_NE(second, nullptr);
    const QString timeName = _pulse::GetName(TITLE_PROCESSOR_TIME);
    QTreeWidgetItem* time = Find(QStringLiteral("%1: %2").arg(TITLE_PROCESSOR_TIME).arg(timeName), second);
    ASSERT_NE(time, nullptr);
    MonitorNode node;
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
    EXPECT_TRUE(node.InstanceName.isEmpty());

    ASSERT_TRUE(_monitorview::Record(time, node));
    sentinel->Page()->Tree()->setCurrentItem(time);
    EXPECT_EQ(sentinel->Page()->Tree()->SelectedName(), timeName);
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
        s.SetKey(QStringLiteral("Sentinels\\NT\\Speeders\\%1").arg(c.what));
        {
            _snt stored(sentinel.get(), &sentinel->Monitor());
            stored.Identity = {.CounterName = "time", .ObjectIndex = TITLE_PROCESSOR, .InstanceName = "0", .CounterIndex = c.counterIndex,
                               .CounterType = PERF_100NSEC_TIMER_INV, .Scale = 0.5, .Precision = 3, .Suffix = " pc"};
            stored.Total = 50;
            stored.SaveOwnOptions(s.Key(), s);
        }
        _result r = _ERROR;
        auto* again = qobject_cast<_snt*>(sentinel->SpawnSpeeder(0, r));
        ASSERT_NE(again, nullptr);
        again->LoadOwnOptions(s.Key(), s);
        ASSERT_EQ(sentinel->AddSpeeder(again), _OK);
        again->Ignite();
        again->Start();
        EXPECT_EQ(again->Total, 50);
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
        _snt reread(sentinel.get());
        reread.LoadOwnOptions(s.Key(), s);
        EXPECT_EQ(reread.Identity.CounterIndex, c.counterIndex);
        EXPECT_EQ(reread.Identity.Suffix, " pc");
        EXPECT_EQ(reread.Identity.Scale, 0.5);
        EXPECT_EQ(reread.Identity.InstanceName, "0");
    }
}

} // namespace
} // namespace sorvane::test
