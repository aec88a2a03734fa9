// The real engine on a real X server: start, look, stop with SIGTERM, start
// again.
#include "hive.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QThread>

#include <csignal>

using namespace sorvane;
using namespace sorvane::test;

namespace {

QString RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Window ids of the docking windows on the display.
QStringList GliderWindows()
{
    return RunTool("xdotool", {"search", "--classname", "--onlyvisible", "TGLIDER"}).split('\n', Qt::SkipEmptyParts)
           + RunTool("xdotool", {"search", "--class", "--onlyvisible", "TGLIDER"}).split('\n', Qt::SkipEmptyParts);
}

// The docking windows once at least atLeast are shown and their number
// has stayed the same for a second.
QStringList WaitForGliders(int atLeast)
{
    QElapsedTimer t, stable;
    t.start();
    stable.start();
    QStringList windows;
    while (t.elapsed() < 30000) {
        QStringList now = GliderWindows();
        now.removeDuplicates();
        if (now.size() != windows.size())
            stable.restart();
        windows = now;
        if (windows.size() >= atLeast && stable.elapsed() >= 1000)
            break;
        QThread::msleep(100);
    }
    return windows;
}

QRect Geometry(const QString& window)
{
    const QString out = RunTool("xdotool", {"getwindowgeometry", "--shell", window});
    QRect r;
    for (const QString& line : out.split('\n')) {
        const QString v = line.section('=', 1);
        if (line.startsWith("X=")) r.moveLeft(v.toInt());
        if (line.startsWith("Y=")) r.moveTop(v.toInt());
        if (line.startsWith("WIDTH=")) r.setWidth(v.toInt());
        if (line.startsWith("HEIGHT=")) r.setHeight(v.toInt());
    }
    return r;
}

struct Engine {
    QProcess process;
    void Start(const QStringList& args = {})
    {
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(BinDir() + "/sorvaned", args);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    int Terminate()
    {
        // Without a process its id is 0, and kill(0) would end this test's own process group.
        if (process.processId() <= 0)
            return -1;
        ::kill(pid_t(process.processId()), SIGTERM);
        EXPECT_TRUE(process.waitForFinished(30000));
        return process.exitCode();
    }
};

} // namespace

TEST(EngineEndToEnd, FirstRunColumnSaveAndRestore)
{
    Engine first;
    first.Start();
    const QStringList windows = WaitForGliders(3);
    ASSERT_GE(windows.size(), 3) << "no docking windows appeared";
    // The first run: a column at the left edge, 150 pixels wide, stacked.
    std::vector<QRect> rects;
    for (const QString& w : windows)
        rects.push_back(Geometry(w));
    std::sort(rects.begin(), rects.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
    EXPECT_EQ(rects.front().top(), 0);
    for (size_t k = 0; k < rects.size(); ++k) {
        EXPECT_EQ(rects[k].left(), 0);
        EXPECT_EQ(rects[k].width(), 150);
        if (k > 0) {
            EXPECT_EQ(rects[k].top(), rects[k - 1].top() + rects[k - 1].height());
        }
    }
    const QString shot = ScratchDir() + "/first.png";
    RunTool(BinDir() + "/sorvane-screenshot", {shot});
    EXPECT_GT(QFile(shot).size(), 0);

    // The global hot key hides every window and shows them again.
    RunTool("xdotool", {"key", "ctrl+alt+w"});
    EXPECT_TRUE(WaitForGliders(0).isEmpty()) << "Ctrl+Alt+W did not hide the windows";
    RunTool("xdotool", {"key", "ctrl+alt+w"});
    EXPECT_EQ(WaitForGliders(windows.size()).size(), windows.size()) << "Ctrl+Alt+W did not show them again";

    // A right click opens the menu; Escape closes it.
    const QRect firstRect = Geometry(windows.front());
    RunTool("xdotool", {"mousemove", QString::number(firstRect.center().x()), QString::number(firstRect.center().y()), "click", "3"});
    QElapsedTimer menuWait;
    menuWait.start();
    QString menus;
    while (menus.isEmpty() && menuWait.elapsed() < 10000) {
        menus = RunTool("xdotool", {"search", "--onlyvisible", "--class", "^sorvaned$"}).trimmed();
        QThread::msleep(100);
    }
    EXPECT_FALSE(menus.isEmpty()) << "no popup menu after a right click";
    RunTool("xdotool", {"key", "Escape"});

    // Move one window, then stop with SIGTERM: the settings are saved.
    RunTool("xdotool", {"windowmove", windows.front(), "400", "300"});
    QThread::msleep(500);
    const QRect moved = Geometry(windows.front());
    EXPECT_EQ(first.Terminate(), 0);

    QString error;
    auto hive = OpenFileHive(UserHivePath(), false, &error);
    ASSERT_TRUE(hive) << error.toStdString();
    EXPECT_TRUE(hive->KeyExists("Software\\Sorvane\\sorvane\\0.0.5\\Sentinels"));
    EXPECT_FALSE(hive->SubKeys("Software\\Sorvane\\sorvane\\0.0.5\\Sentinels").isEmpty());
    hive.reset();

    // The second start is no first run: the moved window is where it was left.
    Engine second;
    second.Start();
    const QStringList again = WaitForGliders(windows.size());
    ASSERT_EQ(again.size(), windows.size());
    bool found = false;
    for (const QString& w : again)
        found = found || Geometry(w).topLeft() == moved.topLeft();
    EXPECT_TRUE(found) << "no window at the saved position";
    EXPECT_EQ(second.Terminate(), 0);
}
