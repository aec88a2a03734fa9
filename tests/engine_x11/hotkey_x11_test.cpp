// The engine's hot key on a real X server: the default Ctrl+Alt+W pressed with
// xdotool, and a combination that another client holds.
#include "qm_hotkey.h"
#include "x11_client.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

namespace sorvane {
namespace {

using test::RunTool;
using test::WaitUntil;
using test::XClient;

TEST(HotkeyX11, DefaultKeyPressedFromOutside)
{
    _hotkey hotkey;
    int presses = 0;
    hotkey.OnHotkey = [&](_hotkey&) { ++presses; };
    ASSERT_EQ(hotkey.SetHotVKey(0xC0000057), _OK);
    ASSERT_TRUE(hotkey.Registered());

    ASSERT_EQ(RunTool("xdotool", {"key", "ctrl+alt+w"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return presses == 1; }));

    // Moved to Shift+F5: the old one is free again, the new one fires.
    ASSERT_EQ(hotkey.SetHotVKey(0x20000074), _OK);
    EXPECT_TRUE(XClient().GrabKey(XK_w, X11_CONTROL | X11_MOD1));
    ASSERT_EQ(RunTool("xdotool", {"key", "shift+F5"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return presses == 2; }));
}

TEST(HotkeyX11, KeyHeldByAnotherClientIsReported)
{
    XClient other;
    ASSERT_TRUE(other.GrabKey(XK_k, X11_CONTROL | X11_MOD1));
    _hotkey hotkey;
    EXPECT_EQ(hotkey.SetHotVKey(0xC000004B), _ERROR);  // Ctrl+Alt+K
    EXPECT_FALSE(hotkey.Registered());
    EXPECT_EQ(hotkey.HotVKey(), 0xC000004Bu);
}

} // namespace
} // namespace sorvane
