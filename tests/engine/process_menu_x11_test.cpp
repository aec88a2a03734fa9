// The engine's "process" menu on a real X server: a right click on a panel
// opens the engine's menu, the process menu lists two children of the test
// that carry the same name, and a click on "terminate" in the sub-menu of
// one of them ends exactly that one; the other runs on.
#include "fake_platform.h"
#include "sorv_glider.h"
#include "sorv_main.h"
#include "test_support.h"
#include "x11_client.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// `sleep` started by the test, ended with it when still running.
struct Sleeper {
    Sleeper()
    {
        pid = ::fork();
        if (pid == 0) {
            ::execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Sleeper()
    {
        if (!Ended()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    // Reaps the child once it has ended.
    bool Ended()
    {
        if (!ended)
            ended = ::waitpid(pid, nullptr, WNOHANG) == pid;
        return ended;
    }
    pid_t pid = -1;
    bool ended = false;
};

bool Click(QPoint at, int button)
{
    return RunTool("xdotool", {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", QString::number(button)}) == 0;
}

QAction* ActionOf(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

TEST(ProcessMenuX11, TerminateEndsTheChildListedAndNotItsNamesake)
{
    FakeKeyGrabber keys;
    FakeDisplayModes modes;
    FakeWindowShell shell;
    TPULSE engine({}, EngineFolders::ForExecutable(BinDir() + "/sorvaned"), {&modes, &keys, &shell});
    ASSERT_EQ(engine.Launch(), _OK);
    // The namesake starts first: ending the first process of the name would hit it.
    Sleeper namesake, listed;
    ASSERT_GT(listed.pid, 0);
    ASSERT_GT(namesake.pid, 0);
    // Both have become `sleep` (the name the menu shows), and the process
    // table read within the last second is no longer current.
    ASSERT_TRUE(WaitUntil([&] {
        for (pid_t pid : {listed.pid, namesake.pid})
            if (ReadFile(QStringLiteral("/proc/%1/comm").arg(pid)).trimmed() != "sleep")
                return false;
        return true;
    }));
    WaitUntil([] { return false; }, std::chrono::milliseconds(1100));

    // A right click on the first panel opens the engine's menu.
    ASSERT_FALSE(engine.KSentinels.empty());
    TGLIDER* glider = engine.GliderOf(engine.KSentinels.front());
    ASSERT_NE(glider, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return glider->isVisible(); }));
    ASSERT_TRUE(Click(glider->mapToGlobal(QPoint(4, 4)), 3));
    ASSERT_TRUE(WaitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    auto* pop = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QAction* processItem = engine.MenuItem("ProcessMENU");
    ASSERT_NE(processItem, nullptr);
    ASSERT_NE(processItem->menu(), nullptr);
    QMenu* processes = processItem->menu();

    // The pointer on "process" opens the list of processes.
    const QPoint onProcess = pop->mapToGlobal(pop->actionGeometry(processItem).center());
    ASSERT_EQ(RunTool("xdotool", {"mousemove", "--sync", QString::number(onProcess.x()), QString::number(onProcess.y())}), 0);
    ASSERT_TRUE(WaitUntil([&] { return processes->isVisible(); }));
    QAction* entry = ActionOf(processes, QStringLiteral("sleep (%1)").arg(listed.pid));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(ActionOf(processes, QStringLiteral("sleep (%1)").arg(namesake.pid)), nullptr);

    // The list is long: the entry is brought into view and its sub-menu opened.
    processes->setActiveAction(entry);
    QMenu* sub = entry->menu();
    ASSERT_TRUE(WaitUntil([&] { return sub->isVisible() && !sub->actions().isEmpty(); }));
    QAction* terminate = sub->actions().front();
    ASSERT_TRUE(terminate->isEnabled());
    ASSERT_TRUE(Click(sub->mapToGlobal(sub->actionGeometry(terminate).center()), 1));

    EXPECT_TRUE(WaitUntil([&] { return listed.Ended(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(namesake.Ended());
    EXPECT_EQ(::kill(namesake.pid, 0), 0);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    engine.FormClose();
}
