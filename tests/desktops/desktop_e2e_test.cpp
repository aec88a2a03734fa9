// The engine and its desks: windows that a crashed run left withdrawn are
// shown again when the engine starts next, and an engine that is told to end
// shows every window of every desk.
#include "hive.h"
#include "qm_desktop.h"
#include "test_support.h"
#include "x11_client.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace sorvane {
namespace {

using test::WaitUntil;

bool Managed(XWindow window)
{
    return test::Xprop(ClientWindows::Native().Desktop(), {"-root", "_NET_CLIENT_LIST"})
        .contains(QStringLiteral("0x%1").arg(window, 0, 16));
}

// A desk_window process; ended with the test.
struct TestWindow {
    TestWindow(const QString& className, const QString& title, int x)
    {
        process.start(test::BinDir() + "/../tests/desk_window", {className, title, QString::number(x), "200", "200", "150"});
        WaitUntil([&] { return process.canReadLine(); });
        id = process.readLine().trimmed().toUInt();
    }
    ~TestWindow()
    {
        process.kill();
        process.waitForFinished();
    }
    QProcess process;
    XWindow id = 0;
};

struct Engine {
    Engine()
    {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(test::BinDir() + "/sorvaned", {});
    }
    ~Engine()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
    void Signal(int signal)
    {
        // Without a process its id is 0, and kill(0) would end this test's own process group.
        ASSERT_GT(process.processId(), 0) << "the engine did not start";
        ::kill(pid_t(process.processId()), signal);
    }
    QProcess process;
};

// Two desks, switched by Ctrl+Alt+1 and Ctrl+Alt+2, as a user's settings
// keep them.
void StoreTwoDesks()
{
    QString error;
    auto hive = OpenFileHive(UserHivePath(), true, &error);
    ASSERT_TRUE(hive) << error.toStdString();
    const QString speeders = "Software\\Sorvane\\sorvane\\0.0.5\\Sentinels\\Desktop Sentinel\\Speeders\\";
    for (const auto& [name, key] : {std::pair{"desk1", 0xC0000031u}, std::pair{"desk2", 0xC0000032u}}) {
        ASSERT_TRUE(hive->WriteValue(speeders + name, "ClassID", HiveValue::Dword(0)));
        ASSERT_TRUE(hive->WriteValue(speeders + name, "Hotkey", HiveValue::Dword(key)));
    }
}

// Presses the key until the condition holds: the engine grabs its hot keys
// and collects the desk's windows only once it runs.
bool PressUntil(const QString& keys, const std::function<bool()>& done)
{
    return WaitUntil(
        [&] {
            test::RunTool("xdotool", {"key", keys});
            return WaitUntil(done, std::chrono::milliseconds(700));
        },
        std::chrono::seconds(40));
}

bool Listed(XWindow window)
{
    return test::ReadFile(_vdesktop::RescuePath()).contains(QByteArray::number(window) + ' ' + QByteArray::number(window, 16).toUpper() + '\r');
}

TEST(DesktopEndToEnd, AKilledEnginesWindowsComeBackAndTheEndShowsAll)
{
    QFile::remove(_vdesktop::RescuePath());
    StoreTwoDesks();
    TestWindow first("First", "on desk 1", 200);
    ASSERT_TRUE(WaitUntil([&] { return Managed(first.id); }));
    {
        Engine engine;
        ASSERT_TRUE(PressUntil("ctrl+alt+2", [&] { return !Managed(first.id); })) << "desk 2 did not become current";
        TestWindow second("Second", "on desk 2", 500);
        ASSERT_TRUE(WaitUntil([&] { return Managed(second.id); }));
        EXPECT_TRUE(Listed(first.id));
        EXPECT_FALSE(Listed(second.id));
        engine.Signal(SIGKILL);
        ASSERT_TRUE(engine.process.waitForFinished(10000));
        EXPECT_FALSE(Managed(first.id));  // nobody is left to show it
    }
    EXPECT_TRUE(Listed(first.id));

    // The next start shows it again; desk 2 hides it once more, and the
    // engine ended by SIGTERM shows it for good.
    Engine engine;
    ASSERT_TRUE(WaitUntil([&] { return Managed(first.id); }, std::chrono::seconds(30))) << "the rescue list was not shown";
    ASSERT_TRUE(PressUntil("ctrl+alt+2", [&] { return !Managed(first.id); }));
    engine.Signal(SIGTERM);
    ASSERT_TRUE(engine.process.waitForFinished(30000));
    EXPECT_EQ(engine.process.exitCode(), 0);
    EXPECT_TRUE(WaitUntil([&] { return Managed(first.id); }));
    EXPECT_FALSE(QFile::exists(_vdesktop::RescuePath()));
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
