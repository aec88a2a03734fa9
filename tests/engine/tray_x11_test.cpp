// The tray icons in a real status area: the engine starts without a tray
// host and runs on; once trayer takes the status area its icons dock there
// with their hints, and a double click on the gauge icon runs the engine's
// hide/show action.
#include "../settings/qstring_print.h"
#include "fake_platform.h"
#include "sorv_main.h"
#include "test_support.h"
#include "x11_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSystemTrayIcon>

using namespace sorvane;
using namespace sorvane::test;

namespace {

bool Docked(const _tray& icon) { return icon.SystemIcon() && icon.SystemIcon()->geometry().isValid(); }

} // namespace

TEST(TrayX11, IconsDockInATrayHostThatComesLaterAndTakeClicks)
{
    FakeKeyGrabber keys;
    FakeDisplayModes modes;
    FakeWindowShell shell;
    TPULSE engine({}, EngineFolders::ForExecutable(BinDir() + "/sorvaned"), {&modes, &keys, &shell});
    ASSERT_EQ(engine.Launch(), _OK);
    QCoreApplication::processEvents();
    ASSERT_EQ(engine.State(), SORV_RUNNING);  // no status area yet: the engine runs all the same
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    ASSERT_EQ(engine.KTrayContainer.Count(), 1);
    _traypulse* gauge = engine.KTrayContainer.Item(0);
    EXPECT_TRUE(gauge->ExplorerError());

    QProcess trayer;
    trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120", "--heighttype", "pixel",
                            "--height", "24", "--SetDockType", "true"});
    ASSERT_TRUE(trayer.waitForStarted());
    EXPECT_TRUE(WaitUntil([&] { return QSystemTrayIcon::isSystemTrayAvailable() && Docked(engine.MainTray()) && Docked(*gauge); },
                          std::chrono::seconds(15)));
    int docked = 0;
    for (const _tray* icon : {static_cast<const _tray*>(&engine.MainTray()), static_cast<const _tray*>(gauge)})
        docked += Docked(*icon);
    EXPECT_EQ(docked, 2);
    EXPECT_EQ(engine.MainTray().SystemIcon()->toolTip(), "Sorvane");
    EXPECT_EQ(gauge->SystemIcon()->toolTip(), gauge->Hint());
    EXPECT_FALSE(gauge->Hint().isEmpty());

    // The status area may still lay its icons out: the pointer goes to where
    // the gauge icon is when the double click starts.
    ASSERT_TRUE(engine.Options.Visible);
    for (int attempt = 0; attempt < 3 && engine.Options.Visible; ++attempt) {
        WaitUntil([] { return false; }, std::chrono::milliseconds(300));
        const QPoint centre = gauge->SystemIcon()->geometry().center();
        ASSERT_EQ(RunTool("xdotool", {"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y())}), 0);
        ASSERT_EQ(RunTool("xdotool", {"click", "--repeat", "2", "--delay", "60", "1"}), 0);
        WaitUntil([&] { return !engine.Options.Visible; }, std::chrono::seconds(2));
    }
    EXPECT_FALSE(engine.Options.Visible);

    engine.FormClose();
    trayer.kill();
    trayer.waitForFinished();
}
