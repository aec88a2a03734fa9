// The desks on a real X server with openbox: small test windows of another
// process are collected, withdrawn and mapped again with their placement.
#include "fake_engine.h"
#include "qm_desktop.h"
#include "qm_hotedit.h"
#include "sorv_desktop_kind.h"
#include "test_support.h"
#include "x11_client.h"

#include <QFile>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <memory>

namespace sorvane {
namespace {

using test::WaitUntil;
using test::XClient;
using ::testing::UnorderedElementsAre;

// A desk_window process; ended with the test.
class TestWindow {
public:
    // The helper prints its window id as one decimal line once it is up, and the constructor waits
    // for that line before reading it. toUInt yields 0 for text that is no number, so the tests go
    // on to wait until the id is listed or collected before they rely on it.
    TestWindow(const QString& className, const QString& title, QRect place = QRect(100, 120, 300, 200),
               const QString& mode = QString())
    {
        QStringList arguments{className, title, QString::number(place.x()), QString::number(place.y()),
                              QString::number(place.width()), QString::number(place.height())};
        if (!mode.isEmpty())
            arguments << mode;
        process_.start(test::BinDir() + "/../tests/desk_window", arguments);
        WaitUntil([&] { return process_.canReadLine(); });
        id = process_.readLine().trimmed().toUInt();
    }
    ~TestWindow()
    {
        process_.kill();
        process_.waitForFinished();
    }
    // Waiting for the process to end matters as well as killing it: the X server destroys a
    // client's windows when its connection closes. The destructor repeats both calls, which do
    // nothing on a process that has already ended.
    void Kill() { process_.kill(), process_.waitForFinished(); }

    XWindow id = 0;

private:
    QProcess process_;
};

// Reads a window list from a root property. The value length comes in bytes, so 12 bytes make
// three ids; the request itself is limited to 1024 four-byte units. A missing property has format
// 0 and gives an empty list. Both replies belong to the caller and are freed here.
std::vector<uint32_t> RootWindows(XClient& x, const char* property)
{
    xcb_connection_t* c = x.Connection();
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(property), property), nullptr);
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, x.Root(), atom->atom, XCB_ATOM_WINDOW, 0, 1024), nullptr);
    std::vector<uint32_t> list;
    if (reply && reply->format == 32) {
        auto* v = static_cast<uint32_t*>(xcb_get_property_value(reply));
        list.assign(v, v + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    std::free(atom);
    return list;
}

// The window manager keeps managed windows in this list. A minimised window stays on it while
// unmapped, whereas a withdrawn one leaves it, so the tests need this check beside Viewable to
// tell the two apart.
bool Listed(XClient& x, XWindow w)
{
    const std::vector<uint32_t> list = RootWindows(x, "_NET_CLIENT_LIST");
    return std::find(list.begin(), list.end(), w) != list.end();
}

// A window counts as viewable only when it and all its ancestors are mapped. For a window that no
// longer exists the reply is null, which reads as not viewable.
bool Viewable(XClient& x, XWindow w)
{
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(x.Connection(), xcb_get_window_attributes(x.Connection(), w), nullptr);
    const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

// The geometry reply gives a position relative to the parent, which is the window manager's frame
// once the window is reparented. Only the size is taken from it; the corner comes from Origin.
// Without a reply the size is 0 by 0.
QRect Geometry(XClient& x, XWindow w)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x.Connection(), xcb_get_geometry(x.Connection(), w), nullptr);
    const auto [left, top] = x.Origin(w);
    const QRect r(left, top, g ? g->width : 0, g ? g->height : 0);
    std::free(g);
    return r;
}

class DesktopX11 : public ::testing::Test {
protected:
    // A rescue file left by an earlier run would spoil the checks on its content and on its
    // absence, so every test starts without one.
    void SetUp() override { QFile::remove(_vdesktop::RescuePath()); }
    XClient x;
};

TEST_F(DesktopX11, SwitchWithdrawsAndBringsBackPlaceAndState)
{
    TestWindow plain("Plain", "plain", QRect(100, 120, 300, 200));
    TestWindow maximised("Big", "big", QRect(50, 60, 200, 100), "maximised");
    TestWindow minimised("Small", "small", QRect(400, 300, 150, 100), "minimised");
    TestWindow glider("TGLIDER", "_glider", QRect(10, 10, 50, 20));
    TestWindow dock("Panel", "panel", QRect(0, 900, 1280, 30), "dock");
    // Being listed is not enough: the states must have taken effect before the desks record them.
    // The big window asks for a width of 200, so more than 1000 shows that maximising was carried
    // out.
    ASSERT_TRUE(WaitUntil([&] {
        return Listed(x, plain.id) && Listed(x, maximised.id) && Listed(x, minimised.id) && Listed(x, glider.id) &&
               Listed(x, dock.id) && !Viewable(x, minimised.id) && Geometry(x, maximised.id).width() > 1000;
    }));
    // Taken from the server and not from the requested rectangle, since the window manager may
    // have shifted the window while framing it.
    const QRect plainPlace = Geometry(x, plain.id);

    _vdesktop desktop;
    ASSERT_EQ(desktop.AddStickyWindow("TGLIDER", "_glider", true, 1), _OK);
    _desk* one = desktop.Add("desk1");
    _desk* two = desktop.Add("desk2");
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    // The glider is left out by the sticky rule, the dock without any rule for it. Both must
    // therefore stay on screen through the switch below.
    EXPECT_THAT(one->KWindows, UnorderedElementsAre(plain.id, maximised.id, minimised.id));

    desktop.KERNEL_SetActiveDesk(two);
    EXPECT_TRUE(WaitUntil([&] { return !Listed(x, plain.id) && !Listed(x, maximised.id) && !Listed(x, minimised.id); }));
    EXPECT_FALSE(Viewable(x, plain.id));
    EXPECT_TRUE(Listed(x, glider.id) && Viewable(x, glider.id));
    EXPECT_TRUE(Listed(x, dock.id) && Viewable(x, dock.id));
    // One record ending in a carriage return is expected for each of the three hidden windows. A
    // record holds the id in decimal and again in upper-case hex: id 4194305 would appear as
    // "4194305 400001".
    const QByteArray rescue = test::ReadFile(_vdesktop::RescuePath());
    EXPECT_EQ(rescue.count('\r'), 3);
    EXPECT_TRUE(rescue.contains(QByteArray::number(plain.id) + ' ' + QByteArray::number(plain.id, 16).toUpper() + '\r'));
    // While desk 2 is current, collecting leaves desk 1's windows alone.
    ASSERT_EQ(desktop.KERNEL_OnTimer(), _OK);
    EXPECT_TRUE(two->KWindows.empty());

    desktop.KERNEL_SetActiveDesk(one);
    ASSERT_TRUE(WaitUntil([&] { return Listed(x, plain.id) && Listed(x, maximised.id) && Listed(x, minimised.id); }));
    // The window can be listed before its old place is restored, so the position is polled and not
    // compared once.
    EXPECT_TRUE(WaitUntil([&] { return Geometry(x, plain.id) == plainPlace; })) << Geometry(x, plain.id).x() << "," << Geometry(x, plain.id).y();
    EXPECT_TRUE(WaitUntil([&] { return test::Xprop(maximised.id, {"_NET_WM_STATE"}).contains("_NET_WM_STATE_MAXIMIZED_VERT"); }));
    EXPECT_GT(Geometry(x, maximised.id).width(), 1000);  // the window manager made it so, not only the property
    // Coming back must not open a window that was minimised: it is managed again but stays hidden.
    EXPECT_TRUE(WaitUntil([&] { return test::Xprop(minimised.id, {"_NET_WM_STATE"}).contains("_NET_WM_STATE_HIDDEN"); }));
    EXPECT_FALSE(Viewable(x, minimised.id));
    // With desk 1 current again and desk 2 empty nothing is withdrawn, so no rescue file may
    // remain.
    EXPECT_FALSE(QFile::exists(_vdesktop::RescuePath()));
}

TEST_F(DesktopX11, WindowsGoneWhileHiddenAreDroppedAndTheEndShowsAll)
{
    TestWindow keeps("Keeps", "keeps");
    TestWindow dies("Dies", "dies", QRect(500, 100, 200, 100));
    ASSERT_TRUE(WaitUntil([&] { return Listed(x, keeps.id) && Listed(x, dies.id); }));
    // Held by pointer so that the desks can be ended in the middle of the test, while the window
    // they hid still exists.
    auto desktop = std::make_unique<_vdesktop>();
    _desk* one = desktop->Add("desk1");
    desktop->Add("desk2");
    ASSERT_EQ(desktop->KERNEL_OnTimer(), _OK);
    // The index counts from 0 in the order of adding, so 1 selects desk2 and hides both windows of
    // desk1.
    desktop->KERNEL_SetCurrentDesk(1);
    ASSERT_TRUE(WaitUntil([&] { return !Listed(x, keeps.id) && !Listed(x, dies.id); }));
    dies.Kill();
    ASSERT_TRUE(WaitUntil([&] { return !desktop->Windows().Exists(dies.id); }));

    desktop->KERNEL_SetCurrentDesk(0);
    // The dead window must be gone from the desk's list right after the switch, with no
    // KERNEL_OnTimer call in between.
    EXPECT_THAT(one->KWindows, UnorderedElementsAre(keeps.id));
    ASSERT_TRUE(WaitUntil([&] { return Listed(x, keeps.id); }));

    // Hidden again, then the desks end: every window is back.
    desktop->KERNEL_SetCurrentDesk(1);
    ASSERT_TRUE(WaitUntil([&] { return !Listed(x, keeps.id); }));
    desktop.reset();
    EXPECT_TRUE(WaitUntil([&] { return Listed(x, keeps.id) && Viewable(x, keeps.id); }));
}

// Collecting follows the server's reports: a window opened, renamed into a
// sticky rule and closed is seen without anyone asking for a walk, and
// nothing is walked while nothing changes.
TEST_F(DesktopX11, CollectingFollowsWindowsOpenedRenamedAndClosed)
{
    _vdesktop desktop;
    // The window opens with the right class but the caption "opened", so the rule does not apply
    // until the rename below.
    ASSERT_EQ(desktop.AddStickyWindow("Opened", "stays on every desk", false, 1), _OK);
    int walks = 0;
    // The comma expression counts the walk and then returns _OK.
    desktop.OnUpdateStart = [&](_vdesktop&, _desk*) { return ++walks, _OK; };
    _desk* one = desktop.Add("desk1");
    const auto holds = [&](XWindow w) { return std::find(one->KWindows.begin(), one->KWindows.end(), w) != one->KWindows.end(); };

    TestWindow opened("Opened", "opened");
    EXPECT_TRUE(WaitUntil([&] { return holds(opened.id); }));

    const char caption[] = "stays on every desk";
    // The length leaves out the terminating zero: 20 bytes in the array, 19 in the property. Atoms
    // are valid across the whole server, so it does not matter which connection interned them. The
    // flush is needed because xcb otherwise keeps the request in its buffer.
    xcb_change_property(x.Connection(), XCB_PROP_MODE_REPLACE, opened.id, X11Atom("_NET_WM_NAME"), X11Atom("UTF8_STRING"),
                        8, sizeof caption - 1, caption);
    xcb_flush(x.Connection());
    EXPECT_TRUE(WaitUntil([&] { return !holds(opened.id); }));

    TestWindow closed("Closed", "closed");
    ASSERT_TRUE(WaitUntil([&] { return holds(closed.id); }));
    closed.Kill();
    EXPECT_TRUE(WaitUntil([&] { return !holds(closed.id); }));

    // Settled: a quiet second brings no walk.
    WaitUntil([] { return false; }, std::chrono::milliseconds(500));
    // A condition that is never true turns WaitUntil into a plain pause. The half second before
    // this lets late reports arrive, so that the count is compared only across the second that
    // follows.
    const int settled = walks;
    WaitUntil([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(walks, settled);
}

TEST_F(DesktopX11, ADesksHotKeyMakesItCurrent)
{
    _vdesktop desktop;
    _desk* one = desktop.Add("desk1");
    _desk* two = desktop.Add("desk2");
    ASSERT_EQ(two->Hotkey.SetHotVKey(0xC0000044), _OK);  // Ctrl+Alt+D
    // The first desk added is current from the start, so the change to the second can only come
    // from the key press.
    ASSERT_EQ(desktop.ActiveDesk(), one);
    ASSERT_EQ(test::RunTool("xdotool", {"key", "ctrl+alt+d"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return desktop.ActiveDesk() == two; }));
}

// A desk's hot key that another program holds: loading keeps it (and it is
// stored again as it was), the desk's page shows it taken, and its press
// does not reach the engine.
TEST_F(DesktopX11, ATakenDeskHotKeyIsKeptAndShownTaken)
{
    constexpr uint32_t kCtrlAlt3 = 0xC0000033;
    // X lets only one client grab a given key combination. The grab has to come before
    // LoadOptions, or the desk would get the key itself.
    ASSERT_TRUE(x.GrabKey('3', XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    test::FakeEngine engine;
    _desktopsentinel sentinel(nullptr);
    sentinel.Init();
    auto* two = qobject_cast<_sdesk*>(sentinel.KERNEL_GetSpeeder(1));
    ASSERT_NE(two, nullptr);
    engine.settings.SetKey("Sentinels\\Desktop Sentinel\\Speeders\\desk2");
    // The setting is a signed integer, so 0xC0000033 is stored as -1073741773. The cast back to
    // uint32_t at the end restores the same bits.
    ASSERT_EQ(engine.settings.WriteInteger("Hotkey", int(kCtrlAlt3)), _OK);
    two->LoadOptions(engine.settings.Key(), engine.settings);
    EXPECT_EQ(two->Desk()->Hotkey.HotVKey(), kCtrlAlt3);
    EXPECT_FALSE(two->Desk()->Hotkey.Registered());

    QWidget panel;
    ASSERT_TRUE(two->OnCreateDesigner(&panel));
    auto* edit = panel.findChild<_hotedit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Ctrl+Alt+3 (taken)");

    // Saving goes to a different key from the one loaded, so the value read back must have been
    // written by SaveOwnOptions; the default of 0 could not pass for it.
    engine.settings.SetKey("Sentinels\\Desktop Sentinel\\Speeders\\saved");
    two->SaveOwnOptions(engine.settings.Key(), engine.settings);
    EXPECT_EQ(uint32_t(engine.settings.ReadInteger("Hotkey", 0)), kCtrlAlt3);
}

} // namespace
} // namespace sorvane
