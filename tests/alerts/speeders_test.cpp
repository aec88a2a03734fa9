// The alert and log speeders in their sentinels: what they give up as
// static owners, the count they show, the log link their alert finds at
// ignition, re-creation from the settings, and the editors on their pages.
#include "fake_engine.h"
#include "qm_alert.h"
#include "qm_log.h"
#include "sorv_alert_kinds.h"
#include "sorv_alert_speeders.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <QLabel>

using namespace sorvane;
using namespace sorvane::test;

// Exercises speeders that own an alert or a log, each created through its sentinel while a
// FakeEngine stands in for the engine. Firing the alert or writing to the log must come out as a
// count in the speeder's label, and an owned log is listed in its sentinel's multiplexer until the
// speeder is killed. A log action holds just an Id, which Ignite resolves to a link. Settings
// travel through the fake engine's store, with the key set before each save or load. The engine is
// declared first in each test, so it is destroyed after the sentinels.
TEST(AlertSpeeders, StaticOwnersThatShowTheirCounts)
{
    FakeEngine engine;
    _alertsentinel alerts(nullptr);
    _logsentinel logs(nullptr);
    _result r = _ERROR;
    auto* salert = alerts.CreateSpeeder<_salert>("alert1", r);
    auto* slog = logs.CreateSpeeder<_slog>("log1", r);
    ASSERT_EQ(r, _OK);
    for (_speeder* s : {static_cast<_speeder*>(salert), static_cast<_speeder*>(slog)}) {
        EXPECT_TRUE(s->Options.Has(SPEEDER_STATIC));
        EXPECT_TRUE(s->Options.Has(SPEEDER_OWN_PAGE));
        for (auto option : {SPEEDER_ALERTED, SPEEDER_LOGGED, SPEEDER_METERS}) {
            EXPECT_FALSE(s->Options.Has(option));
            EXPECT_TRUE(s->Unsupported.Has(option));
        }
        EXPECT_EQ(s->NBX, 50);
        EXPECT_EQ(s->VerH, 16);
    }
    EXPECT_EQ(salert->IconMuseum, 44);
    EXPECT_EQ(slog->IconMuseum, 45);
    EXPECT_EQ(logs.LogMux().IndexOf(slog->OwnLog()), 0);  // the log joined the multiplexer

    salert->Ignite();
    EXPECT_EQ(salert->TextLabel()->text(), "0");
    for (int k = 0; k < 3; ++k)
        salert->OwnAlert()->Fire("s", "m");  // no action is active
    EXPECT_EQ(salert->TextLabel()->text(), "3");

    slog->Ignite();
    slog->OwnLog()->Flush = 0;
    slog->OwnLog()->SetLogFileName(ScratchDir() + "/speeder.log");
    // Switching logging on opens the file, so the name has to be set before this.
    slog->OwnLog()->SetLogging(true);
    // Each entry brings its own carriage return and counts once, so two calls make the label read
    // 2.
    slog->OwnLog()->WriteEntry("a\r");
    slog->OwnLog()->WriteEntry("b\r");
    EXPECT_EQ(slog->TextLabel()->text(), "2");

    // The speeder goes: its log leaves the multiplexer with it.
    ASSERT_EQ(logs.KillSpeeder(slog), _OK);
    EXPECT_EQ(logs.LogMux().Count(), 0);
}

TEST(AlertSpeeders, TheAlertFindsItsLogAtIgnition)
{
    FakeEngine engine;
    _alertsentinel alerts(nullptr);
    _result r = _ERROR;
    auto* salert = alerts.CreateSpeeder<_salert>("alert1", r);
    _log log;
    auto* action = salert->OwnAlert()->Exec<_alertlog>(ALERT_LOG);

    action->LogId = 4242;  // no such log
    CapturedTrace trace;
    salert->Ignite();
    EXPECT_EQ(trace.Lines("ERROR"), QStringList{"_salert.Ignite: could not find Logger for ID=4242"});
    EXPECT_EQ(action->LinkedLog(), nullptr);

    // Changing LogId alone links nothing: the log must also be registered with the engine under
    // that Id, and Ignite must run again to look it up.
    action->LogId = log.Id;
    engine.logs[log.Id] = &log;
    salert->Ignite();
    EXPECT_EQ(action->LinkedLog(), &log);
}

TEST(AlertSpeeders, StoredSpeedersComeBackWithTheirAlertsAndLogs)
{
    FakeEngine engine;
    _lair& s = engine.settings;
    // The Ids are kept outside the block because the objects that carry them are destroyed at its
    // end.
    uint32_t alertId = 0, logId = 0;
    {
        // This pair lives in a block of its own, so what the second pair holds later can come only
        // from the settings.
        _alertsentinel alerts(nullptr);
        _logsentinel logs(nullptr);
        _result r = _ERROR;
        auto* salert = alerts.CreateSpeeder<_salert>("alert1", r);
        salert->Name = "alert1";
        salert->ClassID = 5;
        salert->OwnAlert()->Exec<_alertnetsend>(ALERT_NETSEND)->To = "desk7";
        alertId = salert->OwnAlert()->Id;
        auto* slog = logs.CreateSpeeder<_slog>("log1", r);
        slog->Name = "log1";
        slog->OwnLog()->SetLogFileName("cpu_%H.log");
        logId = slog->OwnLog()->Id;
        s.SetKey("Sentinels\\Alert Sentinel");
        alerts.SaveOptions(s.Key(), s);
        s.SetKey("Sentinels\\Log Sentinel");
        logs.SaveOptions(s.Key(), s);
    }
    _alertsentinel alerts(nullptr);
    _logsentinel logs(nullptr);
    s.SetKey("Sentinels\\Alert Sentinel");
    ASSERT_EQ(alerts.LoadOptions(s.Key(), s), _OK);
    s.SetKey("Sentinels\\Log Sentinel");
    ASSERT_EQ(logs.LoadOptions(s.Key(), s), _OK);
    // The cast gives null if the speeder was re-created as another class, so the null checks below
    // test the stored type as well.
    auto* salert = qobject_cast<_salert*>(alerts.KERNEL_GetSpeeder(0));
    auto* slog = qobject_cast<_slog*>(logs.KERNEL_GetSpeeder(0));
    ASSERT_NE(salert, nullptr);
    ASSERT_NE(slog, nullptr);
    EXPECT_EQ(salert->OwnAlert()->Id, alertId);
    EXPECT_EQ(salert->OwnAlert()->Exec<_alertnetsend>(ALERT_NETSEND)->To, "desk7");
    EXPECT_EQ(slog->OwnLog()->Id, logId);
    EXPECT_EQ(slog->OwnLog()->LogFileName(), "cpu_%H.log");
    EXPECT_EQ(logs.LogMux().KERNEL_GetLog(0), slog->OwnLog());
    int index = -1;
    EXPECT_EQ(alerts.FindAlert(alertId, index), salert->OwnAlert());
    EXPECT_EQ(logs.FindLog(logId, index), slog->OwnLog());
}

TEST(AlertSpeeders, TheirPagesHostTheEditors)
{
    FakeEngine engine;
    _alertsentinel alerts(nullptr);
    _logsentinel logs(nullptr);
    _result r = _ERROR;
    auto* salert = alerts.CreateSpeeder<_salert>("alert1", r);
    auto* slog = logs.CreateSpeeder<_slog>("log1", r);
    // Declared after the sentinels, the page is destroyed before them and deletes its child editor
    // while the edited alert still exists.
    QWidget page;
    page.resize(400, 300);
    ASSERT_TRUE(salert->OnCreateDesigner(&page));
    ASSERT_NE(salert->Editor(), nullptr);
    EXPECT_EQ(salert->Editor()->parentWidget(), &page);
    // On a page 400 wide, x = 5 and a width of 390 leave 5 pixels free on the right too.
    EXPECT_EQ(salert->Editor()->geometry(), QRect(5, 5, 390, 199));
    EXPECT_EQ(salert->Editor()->NameLABEL()->text(), " notifications ");
    EXPECT_EQ(salert->Editor()->Alert(), salert->OwnAlert());
    // Nothing here hands the log sentinel to the alert side, yet the editor has to reach that
    // sentinel's own multiplexer.
    EXPECT_EQ(salert->Editor()->LogMux(), &logs.LogMux());
    QWidget logPage;
    logPage.resize(400, 300);
    ASSERT_TRUE(slog->OnCreateDesigner(&logPage));
    EXPECT_EQ(slog->Editor()->geometry(), QRect(5, 7, 390, 117));
    EXPECT_EQ(slog->Editor()->Log(), slog->OwnLog());
}
