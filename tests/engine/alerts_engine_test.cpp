// Alerts and logs in the running engine (offscreen): a processor speeder
// whose condition always holds feeds an alert with its log, window and
// program actions on and writes its own lines to a log; and alerts and logs
// stored by one engine are read back by the next start.
#include "engine_fixture.h"
#include "qm_alert.h"
#include "qm_log.h"
#include "sorv_alert_kinds.h"
#include "sorv_alert_speeders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// A script that appends its arguments, in brackets, as one line per run.
struct Recorder {
    QString record = ScratchDir() + "/runs.txt";
    QString script = WriteScratchFile("record.sh", "#!/bin/sh\nout=\"$1\"; shift\nline=\"\"\n"
                                                   "for a in \"$@\"; do line=\"$line[$a]\"; done\n"
                                                   "printf '%s\\n' \"$line\" >> \"$out\"\n");
    Recorder() { QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); }
    QStringList Lines() const { return QString::fromUtf8(ReadFile(record)).split('\n', Qt::SkipEmptyParts); }
};

struct AlertsEngineTest : EngineFixture {
    QString logDir = ScratchDir() + "/logs";
    Recorder recorder;

    // An alert speeder and a log speeder as the designer adds them, the
    // alert's log, window and program actions on, and the first processor
    // speeder feeding both.
    void Configure(TPULSE& engine)
    {
        ASSERT_TRUE(QDir().mkpath(logDir));
        _result r = _ERROR;
        auto* logs = Named(engine, "Log Sentinel");
        auto* slog = logs->CreateSpeeder<_slog>("log1", r);
        ASSERT_EQ(r, _OK);
        slog->Name = "log1";
        slog->Ignite();
        slog->OwnLog()->SetLogFileName(logDir + "/cpu.log");
        slog->OwnLog()->SetLogging(true);

        auto* salert = Named(engine, "Alert Sentinel")->CreateSpeeder<_salert>("alert1", r);
        ASSERT_EQ(r, _OK);
        salert->Name = "alert1";
        salert->Ignite();
        _alert& alert = *salert->OwnAlert();
        alert.Exec<_alertlog>(ALERT_LOG)->SetLogEngine(slog->OwnLog());
        alert.Exec<_alertlog>(ALERT_LOG)->SetActive(true);
        alert.Exec<_alertwin>(ALERT_WIN)->Level = 2;
        alert.Exec<_alertwin>(ALERT_WIN)->SetActive(true);
        alert.Exec<_alertrun>(ALERT_RUN)->Exe = recorder.script + " " + recorder.record + " \"over the limit\" -v";
        alert.Exec<_alertrun>(ALERT_RUN)->SetActive(true);

        _speeder* cpu = Named(engine, "CPU Sentinel")->KERNEL_GetSpeeder(0);
        ASSERT_NE(cpu, nullptr);
        cpu->Options.Add(SPEEDER_ALERTED).Add(SPEEDER_LOGGED);
        cpu->AlertAssert = "$f >= 0";
        cpu->AlertSubj = "CPU";
        cpu->AlertMsg = "load $f";
        cpu->LogEntry = "cpu $f";
        cpu->AttachAlert(alert.Id);
        cpu->AttachLog(slog->OwnLog()->Id);
        ASSERT_EQ(cpu->Alert(), &alert);
    }
    static _salert* Alert(TPULSE& engine) { return qobject_cast<_salert*>(Named(engine, "Alert Sentinel")->KERNEL_GetSpeeder(0)); }
    static _slog* Log(TPULSE& engine) { return qobject_cast<_slog*>(Named(engine, "Log Sentinel")->KERNEL_GetSpeeder(0)); }
};

} // namespace

TEST_F(AlertsEngineTest, AConditionThatHoldsRunsTheAlertAndWritesTheLogAtEveryRefresh)
{
    auto engine = Start();
    engine->Freeze();
    Configure(*engine);
    constexpr int kRefreshes = 3;
    for (int k = 0; k < kRefreshes; ++k)
        engine->TIMERTimer();

    _salert* salert = Alert(*engine);
    EXPECT_EQ(salert->OwnAlert()->Count, kRefreshes);
    EXPECT_EQ(salert->TextLabel()->text(), QString::number(kRefreshes));
    EXPECT_EQ(Log(*engine)->TextLabel()->text(), QString::number(2 * kRefreshes));

    // Per refresh: the alert's line, then the speeder's own, each ended by CR.
    const QString text = QString::fromUtf8(ReadFile(logDir + "/cpu.log"));
    ASSERT_TRUE(text.endsWith('\r')) << text.toStdString();
    const QStringList lines = text.chopped(1).split('\r');
    ASSERT_EQ(lines.size(), 2 * kRefreshes) << text.toStdString();
    QStringList messages;
    for (int k = 0; k < kRefreshes; ++k) {
        const auto m = QRegularExpression("^CPU: load (\\d+(\\.\\d+)?)$").match(lines[2 * k]);
        ASSERT_TRUE(m.hasMatch()) << lines[2 * k].toStdString();
        EXPECT_EQ(lines[2 * k + 1], "cpu " + m.captured(1));
        messages << "load " + m.captured(1);
    }

    // One non-modal box per refresh, with the subject and the compiled text.
    QStringList shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible() && box->windowTitle() == "CPU") {
            shown << box->text();
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            box->close();
        }
    shown.sort();
    messages.sort();
    EXPECT_EQ(shown, messages);

    // The program ran once per refresh, with its own arguments only.
    QElapsedTimer wait;
    wait.start();
    while (recorder.Lines().size() < kRefreshes && wait.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(recorder.Lines(), QStringList(kRefreshes, "[over the limit][-v]"));
    engine->FormClose();
}

TEST_F(AlertsEngineTest, AlertsAndLogsAreReadBackByTheNextStart)
{
    uint32_t alertId = 0, logId = 0;
    {
        auto engine = Start();
        engine->Freeze();
        Configure(*engine);
        _alert& alert = *Alert(*engine)->OwnAlert();
        alert.Exec<_alertmail>(ALERT_MAIL)->Server = "smtp.example.org";
        alert.Exec<_alertnetsend>(ALERT_NETSEND)->To = "desk7";
        Log(*engine)->OwnLog()->Flush = 5000;
        Log(*engine)->OwnLog()->TimeLimit = 60000;
        alertId = alert.Id;
        logId = Log(*engine)->OwnLog()->Id;
        engine->FormClose();
    }
    auto engine = Start();
    _salert* salert = Alert(*engine);
    _slog* slog = Log(*engine);
    ASSERT_NE(salert, nullptr);
    ASSERT_NE(slog, nullptr);
    EXPECT_EQ(salert->Name, "alert1");
    _alert& alert = *salert->OwnAlert();
    EXPECT_EQ(alert.Id, alertId);
    EXPECT_EQ(alert.Exec<_alertmail>(ALERT_MAIL)->Server, "smtp.example.org");
    EXPECT_EQ(alert.Exec<_alertnetsend>(ALERT_NETSEND)->To, "desk7");
    EXPECT_TRUE(alert.Exec<_alertrun>(ALERT_RUN)->Active());
    EXPECT_EQ(alert.Exec<_alertrun>(ALERT_RUN)->Exe, recorder.script + " " + recorder.record + " \"over the limit\" -v");
    EXPECT_TRUE(alert.Exec<_alertwin>(ALERT_WIN)->Active());
    EXPECT_EQ(alert.Exec<_alertwin>(ALERT_WIN)->Level, 2);
    // The alert's log action found its log again at ignition.
    EXPECT_EQ(alert.Exec<_alertlog>(ALERT_LOG)->LinkedLog(), slog->OwnLog());
    EXPECT_TRUE(alert.Exec<_alertlog>(ALERT_LOG)->Active());

    _log& log = *slog->OwnLog();
    EXPECT_EQ(log.Id, logId);
    EXPECT_EQ(log.LogFileName(), logDir + "/cpu.log");
    EXPECT_EQ(log.Flush, 5000);
    EXPECT_EQ(log.TimeLimit, 60000u);
    EXPECT_TRUE(log.Logging());

    _speeder* cpu = Named(*engine, "CPU Sentinel")->KERNEL_GetSpeeder(0);
    EXPECT_EQ(cpu->Alert(), &alert);
    EXPECT_EQ(cpu->Log(), &log);

    // The program's and the window's values lie under each other's names.
    _lair& s = engine->Settings();
    s.SetKey("Sentinels\\Alert Sentinel\\Speeders\\alert1\\Alerts\\AlertWin");
    EXPECT_EQ(s.ReadString("Exe", ""), alert.Exec<_alertrun>(ALERT_RUN)->Exe);
    s.SetKey("Sentinels\\Alert Sentinel\\Speeders\\alert1\\Alerts\\AlertRun");
    EXPECT_EQ(s.ReadInteger("Exe", -1), 2);
    s.SetKey("Sentinels\\Log Sentinel\\Speeders\\log1\\Log");
    EXPECT_EQ(s.ReadString("File", ""), logDir + "/cpu.log");
    engine->FormClose();
}
