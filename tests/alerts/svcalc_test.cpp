// The engine's calculator bound to speeders: their variables, the machine's
// constants, the two functions, no current speeder, and a CPU speeder whose
// alert and log go through the framework's calculator seam.
#include "trace_capture.h"
#include "fake_engine.h"
#include "perf_fixture.h"
#include "perf_provider.h"
#include "qm_calc.h"
#include "qm_scpu.h"
#include "qm_system.h"
#include "sorv_cpu_kind.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <unistd.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Wednesday 7 May 2025, 09:05:03.
const QDateTime kNow(QDate(2025, 5, 7), QTime(9, 5, 3));

// Binds a calculator with a fixed clock to one speeder, so time codes and variables have known
// results: Free 5000 of Total 10000 makes $f 5000, $t 10000 and $u 5000. Members are destroyed in
// reverse order, so the calculator goes before the sentinel and the engine.
struct SvcalcTest : ::testing::Test {
    FakeEngine engine;
    ProbeSentinel sentinel;
    _svcalc calc{[] { return kNow; }};
    ProbeSpeeder<_gspeeder>* speeder = nullptr;

    void SetUp() override
    {
        speeder = new ProbeSpeeder<_gspeeder>(&sentinel, "log");
        ASSERT_EQ(sentinel.AddSpeeder(speeder), _OK);
        speeder->Free = 5000;
        speeder->Total = 10000;
        calc.SetCurrentSpeeder(speeder);
    }
};

TEST_F(SvcalcTest, AnswersFromTheCurrentSpeeder)
{
    // The used share is 5000 / 10000 = 50 %, so "> 40" holds and "> 50" does not. A bare number or
    // an empty text is no condition and counts as false. 3000000000 exceeds the signed 32-bit
    // range and compares as expected only with the L suffix.
    const struct {
        const char* src;
        bool holds;
    } cases[] = {
        {"$f > 1000", true}, {"$f < 1000", false}, {"$f >= 5000", true}, {"$f = 5000", true},
        {"$f", false}, {"", false},
        {"$n = \"log\"", true}, {"$n = log", false},
        {"%($u) > 40", true}, {"%($u) > 50", false}, {"avg($f) = 0", true},
        {"3000000000 > $f", false}, {"3000000000L > $f", true},
        {"$1 = 25", false},  // the limit variables exist, but no text reaches them
        {"%H = %H", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calc.Assert(c.src), c.holds) << c.src;

    QString out;
    ASSERT_EQ(calc.Compile("[$n] $u of $t %%: %h:%m:%s on %d, %DAY; %H %I $zz %zz", out), _OK);
    // One arg call fills all three places in a single pass, so a percent sign inside an inserted
    // name is not expanded again. Unknown codes such as $zz and %zz stay in the text as written.
    EXPECT_EQ(out, QStringLiteral("[log] 5000 of 10000 %: 09:05:03 on 07, %1; %2 %3 $zz %zz")
                       .arg(QLocale::system().dayName(3, QLocale::ShortFormat), ComputerName(),
                            calc.Address()));
    QStringList addresses;
    HostAddresses(&addresses);
    // On a machine without addresses value(0) is an empty string, and the calculator must then
    // answer with the same.
    EXPECT_EQ(calc.Address(), addresses.value(0));

    speeder->Total = 0;  // a share of nothing cannot be computed
    CapturedTrace trace;
    // A share of 0 would satisfy this condition, so the false result shows that the failure is not
    // taken for a zero.
    EXPECT_FALSE(calc.Assert("%($u) >= 0"));
    EXPECT_EQ(trace.Errors(), QStringList{"_calc.Expression: error in function \"%\" at 6"});
}

TEST_F(SvcalcTest, NothingWithoutACurrentSpeeder)
{
    CapturedTrace trace;
    // The old text makes it visible that a failed Compile empties its output.
    QString out = "old";
    calc.SetCurrentSpeeder(nullptr);
    EXPECT_EQ(calc.Compile("$f", out), _ERROR);
    EXPECT_TRUE(out.isEmpty());
    // Even a condition without variables is false when no speeder is current.
    EXPECT_FALSE(calc.Assert("1 = 1"));

    // A speeder that goes while it is current is no longer asked.
    calc.SetCurrentSpeeder(speeder);
    EXPECT_TRUE(calc.Assert("1 = 1"));
    ASSERT_EQ(sentinel.KillSpeeder(speeder), _OK);
    EXPECT_EQ(calc.CurrentSpeeder(), nullptr);
    EXPECT_EQ(calc.Compile("$f", out), _ERROR);
    // The trace has been open since the start of the test, so none of the refusals above may
    // report an error.
    EXPECT_TRUE(trace.Errors().isEmpty());
}

// Records what the alert and the log receive.
struct RecordingAlert : AlertSink {
    uint32_t AlertID() const override { return 3; }
    void Fire(const QString& subject, const QString& message) override { fired << subject + '|' + message; }
    QStringList fired;
};
struct RecordingLog : LogSink {
    uint32_t LogID() const override { return 4; }
    void WriteEntry(const QString& line) override { lines << line; }
    QStringList lines;
};

TEST(CalculatorSeam, CpuSpeederAlertAndLogEvaluate)
{
    FakeEngine engine;
    _svcalc calc;
    // The engine keeps a plain pointer to this local object, which is why it is reset at the end
    // of the test.
    engine.calculator = &calc;
    RecordingAlert alert;
    RecordingLog log;
    engine.alerts[3] = &alert;
    engine.logs[4] = &log;

    PerfFixture fixture((ScratchDir() + "/seam").toStdString());
    // One entry per processor of the machine, with numbers running from 0.
    std::vector<FixtureCpu> times(static_cast<std::size_t>(GetCpuCount()));
    for (std::size_t i = 0; i < times.size(); ++i)
        times[i].Number = int(i);
    fixture.SetStat(times);
    PerfProvider provider(fixture.Roots());
    _cpusentinel sentinel(nullptr, &provider);
    sentinel.Init();
    sentinel.SignalSpeeders(SIGNAL_IGNITE);
    sentinel.SignalSpeeders(SIGNAL_APPEAR);
    auto* cpu = qobject_cast<_scpu*>(sentinel.KERNEL_GetSpeeder(0));
    ASSERT_NE(cpu, nullptr);
    cpu->Options.Add(SPEEDER_ALERTED).Add(SPEEDER_LOGGED);
    // The Ids are the keys under which the recorders were registered with the engine above.
    cpu->AttachAlert(3);
    cpu->AttachLog(4);
    cpu->AlertAssert = "$f >= 0";
    cpu->AlertSubj = "cpu";
    cpu->AlertMsg = "$n idle $f%% of $t";
    cpu->LogEntry = "$n;$u;%zz";

    // First sample, then one second with the first processor 75 % busy.
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    // Processor times are counted in clock ticks, and this many make up one second.
    const uint64_t hz = uint64_t(sysconf(_SC_CLK_TCK));
    times[0].User += hz * 3 / 4;
    // Taking the remainder keeps the sum at exactly one second even if the tick rate is not
    // divisible by 4. With 100 ticks, 75 go to User and 25 to Idle, hence $u = 75 and $f = 25.
    times[0].Idle += hz - hz * 3 / 4;
    fixture.SetStat(times);
    // Whatever the first sample recorded is dropped, so the lists below hold the second pulse
    // alone.
    alert.fired.clear();
    log.lines.clear();
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    EXPECT_EQ(alert.fired, QStringList{"cpu|cpu 1 idle 25% of 100"});
    // The carriage return is not part of LogEntry; it is added on the way to the log.
    EXPECT_EQ(log.lines, QStringList{"cpu 1;75;%zz\r"});
    EXPECT_EQ(calc.CurrentSpeeder(), cpu);

    // A condition that does not hold fires nothing; the log goes on.
    cpu->AlertAssert = "$f > 100";
    ASSERT_EQ(sentinel.RefreshPulse(1000), _OK);
    // The one alert is still that of the previous pulse, while the log has gained a second line.
    EXPECT_EQ(alert.fired.size(), 1);
    EXPECT_EQ(log.lines.size(), 2);
    engine.calculator = nullptr;
}

} // namespace
