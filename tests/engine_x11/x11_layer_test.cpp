// The X11 layer against a real X server (Xvfb with openbox): key grabs and
// their presses, grabs held by another client, window state read back with
// xprop, shape masks read back by another client, RandR modes.
#include "x11_client.h"
#include "x11_display.h"
#include "x11_keys.h"
#include "x11_modes.h"
#include "x11_window.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <QWindow>

#include <X11/keysym.h>

namespace sorvane {
namespace {

using test::RunTool;
using test::WaitUntil;
using test::XClient;
using test::Xprop;

TEST(X11Layer, RunsOnTheXServerOfTheTest)
{
    // Nothing below can answer without a server, so the test ends here when there is no display.
    ASSERT_TRUE(X11Available()) << "these tests need DISPLAY (tools/with-xvfb)";
    EXPECT_NE(X11Root(), 0u);
    EXPECT_GT(X11RootDepth(), 0);
    EXPECT_NE(X11Atom("_NET_WM_STATE"), 0u);
    // X keeps one atom per name for as long as the server runs, so asking again must give the same
    // number.
    EXPECT_EQ(X11Atom("_NET_WM_STATE"), X11Atom("_NET_WM_STATE"));
}

// X compares a grab's modifiers exactly, and NumLock and CapsLock count as modifiers. A grab of
// plain Ctrl+Alt+W would therefore miss presses made while a lock is on. The counter must reach 1,
// 2 and 3 as the locks are added one after the other.
TEST(X11KeyGrab, PressReachesTheCallbackWhateverTheLockKeys)
{
    KeyGrabber& grabber = KeyGrabber::Native();
    const KeyCombo combo{XK_w, X11_CONTROL | X11_MOD1};
    int presses = 0;
    ASSERT_EQ(grabber.Grab(combo, [&] { ++presses; }), GRAB_OK);

    ASSERT_EQ(RunTool("xdotool", {"key", "ctrl+alt+w"}), 0);
    // The press comes back as an X event after xdotool has ended, so the count is polled instead
    // of read once.
    EXPECT_TRUE(WaitUntil([&] { return presses == 1; }));

    // With NumLock on, then CapsLock on as well, the combination still works.
    ASSERT_EQ(RunTool("xdotool", {"key", "Num_Lock"}), 0);
    ASSERT_EQ(RunTool("xdotool", {"key", "ctrl+alt+w"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return presses == 2; }));
    ASSERT_EQ(RunTool("xdotool", {"key", "Caps_Lock"}), 0);
    ASSERT_EQ(RunTool("xdotool", {"key", "ctrl+alt+w"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return presses == 3; }));
    // Lock state belongs to the server and outlives this test, so both keys are toggled back.
    RunTool("xdotool", {"key", "Caps_Lock"});
    RunTool("xdotool", {"key", "Num_Lock"});

    // Other modifiers are another combination.
    ASSERT_EQ(RunTool("xdotool", {"key", "ctrl+w"}), 0);
    // The condition is never true, so this waits the full 300 ms. That gives an unwanted press
    // time to arrive before the count is checked.
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(presses, 3);

    // The callback holds a reference to the local counter, so the grab has to be gone before the
    // test returns.
    grabber.Ungrab(combo);
    ASSERT_EQ(RunTool("xdotool", {"key", "ctrl+alt+w"}), 0);
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(presses, 3);
}

TEST(X11KeyGrab, CombinationHeldElsewhereIsReportedTaken)
{
    KeyGrabber& grabber = KeyGrabber::Native();
    // This client must stay alive during the checks, since X drops a client's key grabs when its
    // connection closes.
    XClient other;
    ASSERT_TRUE(other.Connected());
    ASSERT_TRUE(other.GrabKey(XK_q, X11_CONTROL | X11_MOD1));

    EXPECT_EQ(grabber.Grab({XK_q, X11_CONTROL | X11_MOD1}, [] {}), GRAB_TAKEN);
    // Our failed attempt left the other client's grab alone...
    EXPECT_FALSE(XClient().GrabKey(XK_q, X11_CONTROL | X11_MOD1));
    // ...and a different combination is still free.
    const KeyCombo free{XK_q, X11_CONTROL | X11_MOD1 | X11_SHIFT};
    // Shift makes this a separate grab for X, although the key is the same one the other client
    // holds.
    EXPECT_EQ(grabber.Grab(free, [] {}), GRAB_OK);
    // Taking it twice in this program is refused too.
    EXPECT_EQ(grabber.Grab(free, [] {}), GRAB_TAKEN);
    // Without this release the attempt by a new client below would be refused.
    grabber.Ungrab(free);
    // Released: another client can take it now.
    EXPECT_TRUE(XClient().GrabKey(XK_q, X11_CONTROL | X11_MOD1 | X11_SHIFT));
}

// A keysym that the keyboard layout puts on no key cannot be grabbed. The caller gets a result of
// its own for this, distinct from a combination that is taken.
TEST(X11KeyGrab, KeysymWithoutKeyIsReported)
{
    EXPECT_EQ(KeyGrabber::Native().Grab({XK_Hangul_SingleCandidate, X11_CONTROL}, [] {}), GRAB_NO_KEY);
}

// Gives each test a fresh 60 × 40 window that exists on the server but is not mapped, so a test
// can choose whether to write state before or after showing it.
class X11WindowState : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        window.setGeometry(100, 100, 60, 40);
        // Until this call creates the native window, windowHandle() returns null and the shell
        // would have nothing to work on.
        window.winId();  // the native window, not yet mapped
    }
    uint32_t Id() { return uint32_t(window.winId()); }
    QWidget window;
    WindowShell& shell = WindowShell::Native();
};

// Class and dock state are written before the window manager has seen the window. It reads them
// when the window is mapped and may rewrite the state, so the test checks what is left afterwards.
TEST_F(X11WindowState, StateWrittenBeforeMappingIsKeptByTheWindowManager)
{
    ASSERT_EQ(shell.SetWindowClass(window.windowHandle(), "sorvaned", "TGLIDER"), _OK);
    ASSERT_EQ(shell.SetDockState(window.windowHandle()), _OK);
    window.show();
    QString state;
    // The manager handles the mapping in its own time, so the properties are polled, and the last
    // text read is printed on failure.
    EXPECT_TRUE(WaitUntil([&] {
        state = Xprop(Id(), {"_NET_WM_STATE", "_NET_WM_DESKTOP", "WM_CLASS"});
        return state.contains("_NET_WM_STATE_SKIP_TASKBAR") && state.contains("_NET_WM_STATE_SKIP_PAGER");
    })) << state.toStdString();
    EXPECT_TRUE(state.contains("WM_CLASS(STRING) = \"sorvaned\", \"TGLIDER\"")) << state.toStdString();
    // 4294967295 is 0xFFFFFFFF, the desktop number that means all desktops in the window manager
    // hints.
    EXPECT_TRUE(state.contains("_NET_WM_DESKTOP(CARDINAL) = 4294967295")) << state.toStdString();
}

TEST_F(X11WindowState, StateAskedForOnAMappedWindow)
{
    window.show();
    // The window manager sets WM_STATE when it takes the window over. Waiting for it makes sure
    // the request below concerns a managed window, unlike the test before.
    ASSERT_TRUE(WaitUntil([&] { return Xprop(Id(), {"WM_STATE"}).contains("Normal"); }));
    ASSERT_EQ(shell.SetDockState(window.windowHandle()), _OK);
    QString state;
    EXPECT_TRUE(WaitUntil([&] {
        state = Xprop(Id(), {"_NET_WM_STATE", "_NET_WM_DESKTOP"});
        return state.contains("_NET_WM_STATE_SKIP_TASKBAR") && state.contains("_NET_WM_STATE_SKIP_PAGER") &&
               state.contains("4294967295");
    })) << state.toStdString();
}

TEST_F(X11WindowState, ShapeIsSetAndCleared)
{
    window.show();
    XClient reader;
    // The region is a column 10 wide and 40 high plus a block 30 × 10 at (30, 5). X returns it in
    // horizontal bands: rows 0 to 4 hold the column, rows 5 to 14 the column and the block, and
    // rows 15 to 39 the column again, with heights 5 + 10 + 25 = 40.
    QRegion region(0, 0, 10, 40);
    region += QRect(30, 5, 30, 10);
    ASSERT_EQ(shell.SetShape(window.windowHandle(), region), _OK);
    using Rect = std::array<int, 4>;
    EXPECT_EQ(reader.ShapeRectangles(Id()), (std::vector<Rect>{{0, 0, 10, 5}, {0, 5, 10, 10}, {30, 5, 30, 10}, {0, 15, 10, 25}}));

    // An empty region is still a shape, one that leaves nothing of the window visible. It is not
    // the same as having no shape.
    ASSERT_EQ(shell.SetShape(window.windowHandle(), QRegion()), _OK);
    EXPECT_TRUE(reader.ShapeRectangles(Id()).empty());

    // Removing the shape brings back the full 60 × 40 rectangle.
    ASSERT_EQ(shell.ClearShape(window.windowHandle()), _OK);
    EXPECT_EQ(reader.ShapeRectangles(Id()), (std::vector<Rect>{{0, 0, 60, 40}}));
}

TEST_F(X11WindowState, OpacityPropertyOnAMappedWindow)
{
    window.show();
    ASSERT_TRUE(WaitUntil([&] { return Xprop(Id(), {"WM_STATE"}).contains("Normal"); }));
    ASSERT_EQ(shell.SetOpacity(window.windowHandle(), 128), _OK);
    // The byte is spread over 32 bits: 128 × 0x01010101 = 2155905152, so 255 would stand for
    // 0xFFFFFFFF.
    EXPECT_TRUE(Xprop(Id(), {"_NET_WM_WINDOW_OPACITY"}).contains("_NET_WM_WINDOW_OPACITY(CARDINAL) = 2155905152"));
    ASSERT_EQ(shell.SetOpacity(window.windowHandle(), 0), _OK);
    EXPECT_TRUE(Xprop(Id(), {"_NET_WM_WINDOW_OPACITY"}).contains("_NET_WM_WINDOW_OPACITY(CARDINAL) = 0"));
    // Full opacity removes the property instead of writing the largest value, while 0 above is
    // written out.
    ASSERT_EQ(shell.SetOpacity(window.windowHandle(), 255), _OK);
    EXPECT_TRUE(Xprop(Id(), {"_NET_WM_WINDOW_OPACITY"}).contains("not found"));
}

TEST(X11WindowStateNoWindow, WindowWithoutNativeWindowIsLeftAlone)
{
    QWindow window;  // never created
    EXPECT_EQ(WindowShell::Native().SetDockState(&window), _UNSUPPORTED);
    EXPECT_EQ(WindowShell::Native().SetShape(&window, QRegion(0, 0, 1, 1)), _UNSUPPORTED);
    // The refused calls must not create the native window as a side effect.
    EXPECT_EQ(window.handle(), nullptr);
}

TEST(X11DisplayModes, EnumeratesAndSwitchesThroughRandr)
{
    DisplayModes& modes = DisplayModes::Native();
    XClient x;
    // The starting size is kept so that the last step can put the server's screen back.
    const auto [startWidth, startHeight] = x.RootSize();
    const int depth = X11RootDepth();

    // Xvfb's own mode carries no timings: rate 0, the hardware default.
    std::vector<DisplayMode> list = modes.Modes();
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), (DisplayMode{startWidth, startHeight, depth, 0}));

    // 65 MHz over 1344 × 806 pixels: 60.004 Hz; 75 MHz over 1328 × 804: 70.24 Hz.
    ASSERT_TRUE(x.AddMode(1024, 768, 65000000, 1344, 806));
    ASSERT_TRUE(x.AddMode(1024, 768, 75000000, 1328, 804));
    // 40 MHz over 1056 × 628 pixels is 60.32 Hz, listed as 60.
    ASSERT_TRUE(x.AddMode(800, 600, 40000000, 1056, 628));
    list = modes.Modes();
    for (const DisplayMode& m : {DisplayMode{1024, 768, depth, 60}, DisplayMode{1024, 768, depth, 70},
                                 DisplayMode{800, 600, depth, 60}}) {
        EXPECT_NE(std::find(list.begin(), list.end(), m), list.end()) << m.Width << "x" << m.Height << "@" << m.Rate;
    }

    // Shrinking and growing the screen both follow the mode.
    EXPECT_EQ(modes.Switch({1024, 768, depth, 70}), MODE_SWITCHED);
    EXPECT_EQ(x.RootSize(), std::make_pair(1024, 768));
    // Rate 0 asks for no particular rate, so the 60 Hz mode of this size satisfies it.
    EXPECT_EQ(modes.Switch({800, 600, depth, 0}), MODE_SWITCHED);
    EXPECT_EQ(x.RootSize(), std::make_pair(800, 600));

    // No such size, no such rate, another depth: bad mode, nothing changes.
    EXPECT_EQ(modes.Switch({1111, 777, depth, 0}), MODE_BAD_MODE);
    EXPECT_EQ(modes.Switch({1024, 768, depth, 85}), MODE_BAD_MODE);
    // Picks whichever of 16 and 24 is not the current depth, so that only the depth is wrong.
    EXPECT_EQ(modes.Switch({1024, 768, depth == 24 ? 16 : 24, 60}), MODE_BAD_MODE);
    EXPECT_EQ(x.RootSize(), std::make_pair(800, 600));

    // The screen size is server state that later tests would see, so the first mode is restored.
    EXPECT_EQ(modes.Switch({startWidth, startHeight, depth, 0}), MODE_SWITCHED);
    EXPECT_EQ(x.RootSize(), std::make_pair(startWidth, startHeight));
}

} // namespace
} // namespace sorvane
