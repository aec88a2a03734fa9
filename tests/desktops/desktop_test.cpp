// The desk logic on windows in memory: collecting, switching, the rescue
// list and sticky rules.
#include "fake_client_windows.h"
#include "qm_desktop.h"
#include "test_support.h"
#include "trace_capture.h"
#include "hive.h"
#include "qm_lair.h"
#include "xdg_dirs.h"

#include <QDir>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace sorvane {
namespace {

using test::FakeClientWindows;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

QByteArray RescueText() { return test::ReadFile(_vdesktop::RescuePath()); }
// One entry is the decimal id, a space, the same id in upper-case hex and a carriage return:
// 0x7777 gives "30583 7777\r".
QByteArray RescueLine(XWindow w) { return QByteArray::number(w) + ' ' + QByteArray::number(w, 16).toUpper() + '\r'; }

// A _vdesktop shows the windows of a rescue list as soon as it is constructed, so a list left by
// an earlier test has to go first. The windows belong to the fixture and thus outlive each test's
// desktop, whose destructor still shows hidden ones.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(_vdesktop::RescuePath()); }
    FakeClientWindows windows;
};

// Each window but two is left out for a different reason: the dock by its shell flag, the glider
// by a sticky rule, "own" as a static window and "hidden" because it is not shown. The later
// opened window is the upper one, so "notes" comes before "shell 1".
TEST_F(DesktopTest, CollectsVisibleWindowsTopFirstExceptStaticStickyAndShell)
{
    const XWindow bottom = windows.Open("xterm", "shell 1");
    const XWindow dock = windows.Open("panel", "dock");
    windows[dock].shell = true;
    const XWindow glider = windows.Open("TGLIDER", "_glider");
    const XWindow own = windows.Open("sorvaned", "own");
    const XWindow hidden = windows.Open("xterm", "hidden");
    windows[hidden].shown = false;
    const XWindow top = windows.Open("editor", "notes");

    _vdesktop desktop(windows);
    ASSERT_EQ(desktop.AddStickyWindow("TGLIDER", "_glider", true, 1), _OK);
    desktop.AddStaticWindow(own);
    _desk* desk = desktop.Add("desk1");
    std::vector<XWindow> added;
    // The handler is told of each collected window, in the order in which the desk keeps them.
    desktop.OnAddWindow = [&](_vdesktop&, XWindow w) { added.push_back(w); return _OK; };
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    EXPECT_THAT(desk->KWindows, ElementsAre(top, bottom));
    EXPECT_EQ(added, desk->KWindows);
    (void)glider;

    // Inactive: nothing is collected.
    desktop.SetActive(false);
    // An inactive desktop still answers the timer with _OK, so the unchanged count of 2 is what
    // proves that the new window was ignored.
    windows.Open("late", "late");
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    EXPECT_EQ(desk->KWindows.size(), 2u);
}

// The last argument of AddStickyWindow is the operator, 0 for OR and 1 for AND. Two built-in rules
// hold the indexes 0 and 1, so the rules added here are 2 and 3. The lowest matching index is
// returned: "Shell_TrayWnd" with an empty caption also fits rule 2, yet gives 0.
TEST_F(DesktopTest, StickyRulesMatchByOperator)
{
    _vdesktop desktop(windows);
    ASSERT_EQ(desktop.AddStickyWindow("xterm", "", false, 0), _OK);  // OR, empty caption
    ASSERT_EQ(desktop.AddStickyWindow("editor", "notes", false, 1), _OK);
    struct Case {
        const char* className;
        const char* caption;
        int rule;
    } cases[] = {
        {"xterm", "anything", 2},  // OR: the class alone
        {"other", "", 2},          // OR: an empty caption alone
        {"editor", "notes", 3},    // AND: both
        {"editor", "Notes", -1},   // exact, case-sensitive
        {"Shell_TrayWnd", "", 0},  // built-ins come first
        {"Progman", "Program Manager", 1},
        {"desktop", "desktop", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop.FindStickyWindow(c.className, c.caption), c.rule) << c.className << " / " << c.caption;
    // A window is sticky by its class and caption; the desktop counts as "desktop".
    EXPECT_TRUE(desktop.IsSticky(windows.Open("xterm", "t")));
    EXPECT_FALSE(desktop.IsSticky(windows.Open("editor", "other")));

    test::CapturedTrace trace;
    // The duplicate check asks whether an existing rule already matches the new pair, not whether
    // the rules are equal: rule 2 takes any "xterm", so "xterm" with "zsh" adds nothing.
    EXPECT_EQ(desktop.AddStickyWindow("xterm", "zsh", false, 1), _ERROR);  // already matched
    EXPECT_TRUE(trace.Lines("ASSERT").contains("_vdesktop.AddStickyWindow: duplicate: REJECTED"));
    EXPECT_EQ(desktop.AddStickyWindow("", "", false, 1), _ERROR);
    EXPECT_EQ(desktop.DelStickyWindow(7), _ERROR);
    // Deleting by index moves the later rules down, so the "editor" rule is number 2 from here on.
    ASSERT_EQ(desktop.DelStickyWindow(2), _OK);
    EXPECT_EQ(desktop.FindStickyWindow("xterm", "anything"), -1);
    // Strings are cut to 255 characters.
    ASSERT_EQ(desktop.AddStickyWindow(QString(300, 'c'), "x", false, 1), _OK);
    EXPECT_EQ(desktop.StickyRules().back().className.size(), 255);
}

// A round trip from desk 1 to desk 2 and back. The handlers are attached after Add, so the
// counters see only the switches made below.
TEST_F(DesktopTest, SwitchWithdrawsRecordsAndRestores)
{
    const XWindow a = windows.Open("xterm", "a");
    const XWindow b = windows.Open("editor", "b");
    _vdesktop desktop(windows);
    _desk* one = desktop.Add("desk1");
    _desk* two = desktop.Add("desk2");
    int shown = 0, hidden = 0;
    one->OnShow = [&](_desk&) { ++shown; };
    one->OnHide = [&](_desk&) { ++hidden; };
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    // Set before the switch, because leaving a desk stores the front window in its Foreground, and
    // coming back activates that window again.
    windows.foreground = b;

    desktop.KERNEL_SetActiveDesk(two);
    EXPECT_EQ(desktop.CurrentDesk(), 1);
    EXPECT_THAT(windows.Shown(), IsEmpty());
    EXPECT_EQ(one->Foreground, b);
    EXPECT_EQ(hidden, 1);
    // Entries run from the bottom window up, the reverse of KWindows: b was opened last and lies
    // on top, yet a is listed first.
    EXPECT_EQ(RescueText(), RescueLine(a) + RescueLine(b));

    // A window opened on desk 2 belongs to it; desk 1's windows are not
    // collected while withdrawn.
    const XWindow c = windows.Open("xterm", "c");
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    EXPECT_THAT(two->KWindows, ElementsAre(c));

    // A window may end while it is withdrawn. Switching back must then drop it from the desk and
    // still show the others.
    windows.Destroy(a);  // gone while hidden
    // Cleared so that only activations made by the switch back are counted.
    windows.activated.clear();
    desktop.KERNEL_SetCurrentDesk(0);
    EXPECT_THAT(windows.Shown(), ElementsAre(b));
    EXPECT_THAT(one->KWindows, ElementsAre(b));
    ASSERT_TRUE(windows[b].revealedWith);
    // Windows return with the placement recorded when they were withdrawn, not with one chosen by
    // the window manager.
    EXPECT_EQ(windows[b].revealedWith->geometry, windows[b].placement.geometry);
    EXPECT_THAT(windows.activated, ElementsAre(b));  // the remembered front window
    EXPECT_EQ(shown, 1);
    // The list is written anew by each switch: b is visible again and leaves it, c has just been
    // hidden and enters it.
    EXPECT_EQ(RescueText(), RescueLine(c));

    test::CapturedTrace trace;
    desktop.KERNEL_SetCurrentDesk(5);
    desktop.KERNEL_SetCurrentDesk(0);
    EXPECT_TRUE(trace.Lines("ASSERT").contains("_vdesktop.KERNEL_SetCurrentDesk(5): invalid index"));
    EXPECT_TRUE(trace.Lines("TRACE").contains("_vdesktop.KERNEL_SetCurrentDesk(0): already active"));
}

// Windows are hidden on two desks in turn: the first switch withdraws a, the second b. A list
// rewritten with only the last switch's windows would lose a if the engine crashed. The desktop is
// held by pointer so that the test can destroy it and then look at the windows.
TEST_F(DesktopTest, RescueListNamesEveryHiddenWindowAndEndsWithTheRestore)
{
    const XWindow a = windows.Open("xterm", "a");
    auto desktop = std::make_unique<_vdesktop>(windows);
    _desk* one = desktop->Add("desk1");
    desktop->Add("desk2");
    desktop->Add("desk3");
    ASSERT_EQ(desktop->KERNEL_OnTimer(), _OK);
    desktop->KERNEL_SetCurrentDesk(1);
    const XWindow b = windows.Open("xterm", "b");
    ASSERT_EQ(desktop->KERNEL_OnTimer(), _OK);
    desktop->KERNEL_SetCurrentDesk(2);
    // Not only the last switch's window: desk 1's is still hidden.
    EXPECT_EQ(RescueText(), RescueLine(a) + RescueLine(b));
    EXPECT_THAT(one->Withdrawn(), ::testing::SizeIs(1));

    desktop.reset();  // the end of the engine
    EXPECT_THAT(windows.Shown(), UnorderedElementsAre(a, b));
    EXPECT_FALSE(QFile::exists(_vdesktop::RescuePath()));
}

// A window is withdrawn only if the list that could bring it back has been written. When writing
// fails, the desk still changes but the windows stay visible, and the next timer call collects
// them into the new desk.
TEST_F(DesktopTest, NothingIsHiddenWhenTheRescueListCannotBeWritten)
{
    const XWindow a = windows.Open("xterm", "a");
    _vdesktop desktop(windows);
    desktop.Add("desk1");
    desktop.Add("desk2");
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    // The list's folder cannot be made: a file stands in its place.
    const QString folder = QFileInfo(_vdesktop::RescuePath()).absolutePath();
    // The real folder has to go first, or the file could not take its name.
    QDir(folder).removeRecursively();
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    desktop.KERNEL_SetCurrentDesk(1);
    EXPECT_THAT(windows.Shown(), ElementsAre(a));
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);  // and it is collected into the new desk
    EXPECT_THAT(desktop.KERNEL_GetDesk(1)->KWindows, ElementsAre(a));
    // The blocking file is removed again, since later tests need a folder of that name.
    QFile::remove(folder);
}

// The constructor does the rescue, without a desk or a timer call. The unknown id stands before
// the real one to show that it does not end the reading. In "12 FF" the two numbers disagree (12
// is C in hex), and "garbage" holds no number.
TEST_F(DesktopTest, ListedWindowsOfACrashedRunAreShownAtTheNextStart)
{
    const XWindow hidden = windows.Open("xterm", "hidden");
    windows[hidden].shown = false;
    const XWindow gone = 0x7777;
    test::WriteScratchFile("unused", "");
    QDir().mkpath(QFileInfo(_vdesktop::RescuePath()).absolutePath());
    QFile file(_vdesktop::RescuePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(RescueLine(gone) + RescueLine(hidden) + "12 FF\rgarbage\r");
    file.close();

    _vdesktop desktop(windows);
    EXPECT_THAT(windows.Shown(), ElementsAre(hidden));
    // A list entry holds only the id, so there is no recorded placement to reveal the window with.
    EXPECT_FALSE(windows[hidden].revealedWith);  // placed by the window manager
    EXPECT_FALSE(QFile::exists(_vdesktop::RescuePath()));
}

// Covers deleting the current desk, a desk before it and the last one left. No window may stay
// hidden once its desk is gone.
TEST_F(DesktopTest, DeletingTheCurrentDeskBringsItsWindowsToTheDeskBefore)
{
    _vdesktop desktop(windows);
    _desk* one = desktop.Add("desk1");
    _desk* two = desktop.Add("desk2");
    _desk* three = desktop.Add("desk3");
    const XWindow a = windows.Open("xterm", "a");
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    desktop.KERNEL_SetActiveDesk(two);
    const XWindow b = windows.Open("xterm", "b");
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    _desk* told = nullptr;
    desktop.OnDeleteDesk = [&](_vdesktop&, _desk* d) { told = d; return _OK; };

    // Desk 2 is current at index 1, so desk 1 at index 0 takes over. OnDeleteDesk is given the
    // desk that takes over, not the one deleted.
    ASSERT_EQ(desktop.Delete(two), _OK);
    EXPECT_EQ(desktop.Count(), 2);
    EXPECT_EQ(desktop.ActiveDesk(), one);
    EXPECT_EQ(told, one);
    EXPECT_THAT(windows.Shown(), UnorderedElementsAre(a, b));
    EXPECT_THAT(one->KWindows, UnorderedElementsAre(a, b));  // collected at once

    // A desk before the current one: the index follows.
    desktop.KERNEL_SetActiveDesk(three);
    // desk3 is current at index 1. Removing index 0 moves it to 0, and CurrentDesk must follow so
    // that it still names the same desk.
    ASSERT_EQ(desktop.Delete(one), _OK);
    EXPECT_EQ(desktop.CurrentDesk(), 0);
    EXPECT_EQ(desktop.ActiveDesk(), three);
    EXPECT_THAT(windows.Shown(), UnorderedElementsAre(a, b));  // desk1's came back
    ASSERT_EQ(desktop.Delete(three), _OK);
    // Without desks the index is -1.
    EXPECT_EQ(desktop.CurrentDesk(), -1);
    EXPECT_EQ(desktop.Delete(nullptr), _ERROR);
}

// Built-in rules are left out when saving, as each start supplies them itself; storing them would
// double them on loading.
TEST_F(DesktopTest, UserStickyRulesAreStoredInOrderWithoutTheBuiltIns)
{
    _lair settings;
    settings.SetHive(NewMemoryHive());
    settings.SetCompany("Sorvane");
    settings.SetApp("sorvane");
    settings.Loaded();
    settings.SetKey("Sentinels\\Desktop Sentinel");
    {
        _vdesktop desktop(windows);
        ASSERT_EQ(desktop.AddStickyWindow("TGLIDER", "_glider", true, 1), _OK);
        ASSERT_EQ(desktop.AddStickyWindow("xterm", "", false, 0), _OK);
        ASSERT_EQ(desktop.AddStickyWindow("", "notes", false, 1), _OK);
        // The rules are now the two built-ins of every desktop at 0 and 1, TGLIDER at 2, "xterm"
        // at 3 and "notes" at 4. Stored names count only the user's rules, from 1, so "xterm"
        // becomes Window1 and "notes" Window2.
        ASSERT_EQ(desktop.SaveOptions(settings), _OK);
        // A second save replaces the list: a rule deleted meanwhile is gone.
        ASSERT_EQ(desktop.DelStickyWindow(4), _OK);
        ASSERT_EQ(desktop.SaveOptions(settings), _OK);
    }
    // SaveOptions moves to keys of its own below this one and has to put the caller's key back.
    EXPECT_EQ(settings.Key(), "Sentinels\\Desktop Sentinel");
    settings.SetKey("Sentinels\\Desktop Sentinel\\VDesktop\\Sticky\\Window1");
    EXPECT_EQ(settings.ReadString("Class", "?"), "xterm");
    EXPECT_EQ(settings.ReadInteger("Op", -1), 0);
    EXPECT_FALSE(settings.KeyExists("\\Software\\Sorvane\\sorvane\\\\Sentinels\\Desktop Sentinel\\VDesktop\\Sticky\\Window2"));
    settings.SetKey("Sentinels\\Desktop Sentinel");

    _vdesktop loaded(windows);
    loaded.LoadOptions(settings);
    ASSERT_EQ(loaded.StickyRules().size(), 3u);  // the two built-ins of every desktop, then the stored one
    EXPECT_EQ(loaded.StickyRules()[2].className, "xterm");
    EXPECT_EQ(loaded.StickyRules()[2].op, 0);
    EXPECT_FALSE(loaded.StickyRules()[2].builtIn);
}

// Enter and exit enclose one level of siblings and both carry its first window; the other siblings
// go to OnWindow. The children of a window are walked before its next sibling, so 100 and 101 come
// between 10 and 11.
TEST_F(DesktopTest, WalkVisitsEveryLevelAndStopsOnRequest)
{
    // A tree of its own: 1 → {10 → {100, 101}, 11}.
    struct TreeWindows : FakeClientWindows {
        std::vector<XWindow> Children(XWindow p) override
        {
            if (p == 1) return {10, 11};
            if (p == 10) return {100, 101};
            return {};
        }
        bool Visible(XWindow) override { return true; }
    } tree;
    _desktop walker(tree);
    std::vector<std::pair<char, XWindow>> seen;
    walker.OnChildEnter = [&](_desktop&, XWindow w) { seen.push_back({'E', w}); return _OK; };
    walker.OnWindow = [&](_desktop&, XWindow w) { seen.push_back({'W', w}); return _OK; };
    walker.OnChildExit = [&](_desktop&, XWindow w) { seen.push_back({'X', w}); return _OK; };
    ASSERT_EQ(walker.Walk(1), _OK);
    using P = std::pair<char, XWindow>;
    EXPECT_THAT(seen, ElementsAre(P{'E', 10}, P{'E', 100}, P{'W', 101}, P{'X', 100}, P{'W', 11}, P{'X', 10}));

    seen.clear();
    // With one level allowed, 10 is still entered and left, but its children are not visited.
    walker.MaxLevel = 1;
    ASSERT_EQ(walker.Walk(1), _OK);
    EXPECT_THAT(seen, ElementsAre(P{'E', 10}, P{'W', 11}, P{'X', 10}));

    // A handler's result other than _OK ends the walk and becomes its result.
    walker.OnWindow = [&](_desktop&, XWindow) { return _ERROR; };
    EXPECT_EQ(walker.Walk(1), _ERROR);
    // The handler above still returns _ERROR, so _CANCEL shows that the flag is tested before a
    // handler is called. Window 0 gives _ERROR even with the flag set, so the argument is checked
    // earlier still.
    walker.aborted = true;
    EXPECT_EQ(walker.Walk(1), _CANCEL);
    EXPECT_EQ(walker.Walk(0), _ERROR);
}

} // namespace
} // namespace sorvane
