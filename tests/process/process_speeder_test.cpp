// The Process sentinel's speeders over a fixture machine: two top speeders
// of one resource rank the busiest processes with the pseudo entries and
// the engine itself left out; a named speeder whose process ends shows the
// notice and comes back with 0 as its first value; the terminate entry
// follows the identity of the process shown.
#include "fake_engine.h"
#include "process_machine.h"
#include "qm_sprocess.h"
#include "sorv_process_kind.h"

#include <gtest/gtest.h>

namespace sorvane::test {
namespace {

struct Panel {
    explicit Panel(Machine& m) : cache(&m.provider, m.fixture.Roots().proc), sentinel(nullptr, &cache) {}
    _sprocess* Add(const QString& name, int survey, int resource, const QString& process = QStringLiteral("survey"))
    {
        _result r = _ERROR;
        auto* s = sentinel.CreateSpeeder<_sprocess>(name, r);
        EXPECT_EQ(r, _OK);
        s->Survey = survey;
        s->Resource = resource;
        s->ProcessName = process;
        return s;
    }
    void Start()
    {
        sentinel.Init();
        sentinel.SignalSpeeders(SIGNAL_IGNITE);
        sentinel.SignalSpeeders(SIGNAL_APPEAR);
    }
    _processcache cache;
    _processsentinel sentinel;
};

TEST(ProcessSpeeders, TopRanksAndNamedProcessThatEndsAndReturns)
{
    FakeEngine engine;
    Machine m;
    const int self = int(::getpid());
    m.Write(10, "/usr/bin/busy", 5);
    m.Write(20, "/usr/bin/half", 5);
    m.Write(30, "/usr/bin/calm", 5);
    m.Write(self, "/usr/bin/sorvaned", 5);
    Panel panel(m);
    _sprocess* first = panel.Add(QStringLiteral("top1"), PROCESS_SURVEY_TOP, 1);
    _sprocess* second = panel.Add(QStringLiteral("top2"), PROCESS_SURVEY_TOP, 1);
    _sprocess* named = panel.Add(QStringLiteral("calm"), PROCESS_SURVEY_NAMED, 1, QStringLiteral("calm"));
    panel.Start();
    m.clock.Reading.BootTimeNs += 1'000'000'000;
    ASSERT_EQ(panel.sentinel.RefreshPulse(1000), _OK);

    // The engine is the busiest process, the idle processor is idle.
    m.Write(self, "/usr/bin/sorvaned", 5, kTicksPerSecond);
    m.Write(10, "/usr/bin/busy", 5, kTicksPerSecond / 2);
    m.Write(20, "/usr/bin/half", 5, kTicksPerSecond / 4);
    m.Write(30, "/usr/bin/calm", 5, kTicksPerSecond / 10);
    m.clock.Reading.BootTimeNs += 1'000'000'000;
    ASSERT_EQ(panel.sentinel.RefreshPulse(1000), _OK);
    EXPECT_EQ(first->ProcessName, QStringLiteral("busy"));
    EXPECT_EQ(first->Free, 25.0);
    EXPECT_EQ(first->TotalLabel()->text(), QStringLiteral("cpu,%-busy"));
    EXPECT_EQ(first->FreeLabel()->text(), QStringLiteral("25.00"));
    EXPECT_EQ(second->ProcessName, QStringLiteral("half"));
    EXPECT_EQ(second->Free, 12.5);
    EXPECT_EQ(named->Free, 5.0);
    EXPECT_EQ(named->ShownPid(), 30);

    // Without leaving the engine out it ranks first.
    first->ExcludeSorvane = false;
    m.Write(self, "/usr/bin/sorvaned", 5, 2 * kTicksPerSecond);
    m.clock.Reading.BootTimeNs += 1'000'000'000;
    ASSERT_EQ(panel.sentinel.RefreshPulse(1000), _OK);
    EXPECT_EQ(first->ProcessName, QStringLiteral("sorvaned"));
    first->ExcludeSorvane = true;

    // calm ends: the notice, 0, no value text.
    m.fixture.RemoveProcess(30);
    m.clock.Reading.BootTimeNs += 1'000'000'000;
    ASSERT_EQ(panel.sentinel.RefreshPulse(1000), _OK);
    EXPECT_TRUE(named->Waiting());
    EXPECT_TRUE(named->Options.Has(SPEEDER_NOTICE));
    EXPECT_EQ(named->Free, 0.0);
    EXPECT_EQ(named->FreeLabel()->text(), QString());
    EXPECT_EQ(named->KERNEL_OnTerminate(), _ERROR) << "nothing shown, nothing to end";

    // calm starts again: its first value shows as 0, the next one for real.
    m.Write(31, "/usr/bin/calm", 400, 100);
    m.clock.Reading.BootTimeNs += 1'000'000'000;
    ASSERT_EQ(panel.sentinel.RefreshPulse(1000), _OK);
    EXPECT_FALSE(named->Waiting());
    EXPECT_FALSE(named->Options.Has(SPEEDER_NOTICE));
    EXPECT_EQ(named->Free, 0.0);
    EXPECT_EQ(named->ShownPid(), 31);
    m.Write(31, "/usr/bin/calm", 400, 100 + kTicksPerSecond);
    m.clock.Reading.BootTimeNs += 1'000'000'000;
    ASSERT_EQ(panel.sentinel.RefreshPulse(1000), _OK);
    EXPECT_EQ(named->Free, 50.0);
}

TEST(ProcessSpeeders, TerminateTargetIsNeverALaterProcessWithThePid)
{
    FakeEngine engine;
    Machine m;
    m.Write(40, "/usr/bin/worker", 5);
    Panel panel(m);
    _sprocess* named = panel.Add(QStringLiteral("worker"), PROCESS_SURVEY_NAMED, 5, QStringLiteral("worker"));
    panel.Start();
    ASSERT_EQ(panel.sentinel.RefreshPulse(1000), _OK);
    ASSERT_EQ(named->ShownPid(), 40);
    const int64_t shownStart = named->ShownStartTime();

    // The worker ends and a later worker takes its pid.
    m.Write(40, "/usr/bin/worker", 700);
    ASSERT_EQ(panel.cache.Refresh(), _OK);
    EXPECT_EQ(panel.cache.Monitor()->FindProcess(40, shownStart), nullptr);
    EXPECT_EQ(named->KERNEL_OnTerminate(), _ERROR) << "the process shown has gone; the later one is not it";
}

TEST(ProcessSpeeders, StoredKeys)
{
    FakeEngine engine;
    Machine m;
    Panel panel(m);
    _sprocess* s = panel.Add(QStringLiteral("p"), PROCESS_SURVEY_TOP, 3);
    s->Total = 2.5e7;
    s->ExcludeSorvane = false;
    engine.settings.SetKey(QStringLiteral("Speeder"));
    s->SaveOptions(QStringLiteral("\\Speeder"), engine.settings);
    _sprocess* t = panel.Add(QStringLiteral("q"), PROCESS_SURVEY_NAMED, 0, QStringLiteral("x"));
    t->LoadOptions(QStringLiteral("\\Speeder"), engine.settings);
    EXPECT_EQ(t->ProcessName, QStringLiteral("survey"));
    EXPECT_EQ(t->Survey, PROCESS_SURVEY_TOP);
    EXPECT_EQ(t->Resource, 3);
    EXPECT_EQ(t->Total, 2.5e7);
    EXPECT_FALSE(t->ExcludeSorvane);
}

} // namespace
} // namespace sorvane::test
