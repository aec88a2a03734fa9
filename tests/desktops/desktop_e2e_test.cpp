// The engine and the rescue list: windows that a crashed run left withdrawn
// are shown again when the engine starts next.
#include "qm_desktop.h"
#include "test_support.h"
#include "x11_client.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace sorvane {
namespace {

using test::WaitUntil;

bool Managed(XWindow window)
{
    return test::Xprop(ClientWindows::Native().Desktop(), {"-root", "_NET_CLIENT_LIST"})
        .contains(QStringLiteral("0x%1").arg(window, 0, 16));
}

TEST(DesktopEndToEnd, TheNextStartShowsTheWindowsOfTheRescueList)
{
    QProcess window;
    window.start(test::BinDir() + "/../tests/desk_window", {"Left", "left behind", "200", "200", "300", "200"});
    ASSERT_TRUE(WaitUntil([&] { return window.canReadLine(); }));
    const XWindow id = window.readLine().trimmed().toUInt();
    ASSERT_TRUE(WaitUntil([&] { return Managed(id); }));

    // As a run that was killed after a switch leaves it: withdrawn, listed.
    ASSERT_TRUE(ClientWindows::Native().Withdraw(id));
    ASSERT_TRUE(WaitUntil([&] { return !Managed(id); }));
    QDir().mkpath(QFileInfo(_vdesktop::RescuePath()).absolutePath());
    QFile list(_vdesktop::RescuePath());
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(QByteArray::number(id) + ' ' + QByteArray::number(id, 16).toUpper() + '\r');
    list.close();

    QProcess engine;
    engine.setProcessChannelMode(QProcess::ForwardedChannels);
    engine.start(test::BinDir() + "/sorvaned", {});
    ASSERT_TRUE(engine.waitForStarted(10000));
    EXPECT_TRUE(WaitUntil([&] { return Managed(id); }, std::chrono::seconds(30)));
    EXPECT_TRUE(WaitUntil([&] { return !QFile::exists(_vdesktop::RescuePath()); }));

    ::kill(pid_t(engine.processId()), SIGTERM);
    EXPECT_TRUE(engine.waitForFinished(30000));
    EXPECT_EQ(engine.exitCode(), 0);
    window.kill();
    window.waitForFinished();
}

} // namespace
} // namespace sorvane
