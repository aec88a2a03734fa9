// The global hot key over a fake key grabber: packing, the key table, the
// registering rules and the report of a key that another program holds.
#include "fake_platform.h"
#include "qm_hotkey.h"

#include <gtest/gtest.h>

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

namespace sorvane {
namespace {

using test::FakeKeyGrabber;

// Sets hot keys on the component and compares its values with what the fake grabber then holds. A
// hot key is one 32-bit number with the modifiers in the top four bits and the virtual key at the
// bottom; setting it tells the attached editor and replaces the grab, which needs an X keysym for
// the key. The value set is kept even when the grab fails, so the return code and Registered()
// tell about the grab and HotVKey() about the value. Each test has its own grabber, so no
// combination carries over.
TEST(HotVKey, PackedFormAndItsGrab)
{
    struct Case {
        uint32_t packed;
        _hotmod modifiers;
        int key;
        // The 16-bit form has the key in the low byte and Alt, Control and Shift as 0x8000, 0x4000
        // and 0x2000: 0xC0000057 becomes 0xC057.
        uint16_t shortcut;
        KeyCombo combo;
    } cases[] = {
        {0xC0000057, {HOTKEY_ALT, HOTKEY_CONTROL}, 'W', 0xC057, {XK_w, X11_MOD1 | X11_CONTROL}},  // the default
        {0x20000070, {HOTKEY_SHIFT}, 0x70, 0x2070, {XK_F1, X11_SHIFT}},
        {0x10000041, {HOTKEY_WIN}, 'A', 0x0041, {XK_a, X11_MOD4}},  // Win has no shortcut bit
        {0xF0000024, {HOTKEY_ALT, HOTKEY_CONTROL, HOTKEY_SHIFT, HOTKEY_WIN}, 0x24, 0xE024,
         {XK_Home, X11_MOD1 | X11_CONTROL | X11_SHIFT | X11_MOD4}},
        {0x00000031, {}, '1', 0x0031, {XK_1, 0}},
        {0x4000006B, {HOTKEY_CONTROL}, 0x6B, 0x406B, {XK_KP_Add, X11_CONTROL}},
    };
    for (const Case& c : cases) {
        // A new grabber for each row, so that the count of one below means this row's combination
        // alone.
        FakeKeyGrabber grabber;
        _hotkey hotkey(grabber);
        EXPECT_EQ(hotkey.SetHotVKey(c.packed), _OK) << std::hex << c.packed;
        EXPECT_EQ(hotkey.ModKeys(), c.modifiers) << std::hex << c.packed;
        EXPECT_EQ(hotkey.VirKey(), c.key) << std::hex << c.packed;
        EXPECT_EQ(hotkey.HotVKey(), c.packed);
        EXPECT_EQ(hotkey.Shortcut(), c.shortcut) << std::hex << c.packed;
        EXPECT_TRUE(grabber.Held(c.combo)) << std::hex << c.packed;
        EXPECT_EQ(grabber.Count(), 1u);
        // Packing the parts again must give the number the row started from.
        EXPECT_EQ(PackHotVKey(c.modifiers, c.key), c.packed);
    }
}

TEST(HotVKey, VirtualKeyTable)
{
    // Several rows sit at the ends of a range: 0x70 to 0x87 are F1 to F24 and 0x88 has nothing;
    // 0x3A follows '9' (0x39) and 0x40 comes just before 'A' (0x41).
    const std::pair<int, uint32_t> cases[] = {
        {'A', XK_a}, {'Z', XK_z}, {'0', XK_0}, {'9', XK_9}, {0x60, XK_KP_0}, {0x69, XK_KP_9},
        {0x70, XK_F1}, {0x7B, XK_F12}, {0x87, XK_F24}, {0x08, XK_BackSpace}, {0x0D, XK_Return},
        {0x1B, XK_Escape}, {0x20, XK_space}, {0x21, XK_Prior}, {0x22, XK_Next}, {0x25, XK_Left},
        {0x28, XK_Down}, {0x2C, XK_Print}, {0x2D, XK_Insert}, {0x2E, XK_Delete}, {0x6F, XK_KP_Divide},
        {0xAF, XF86XK_AudioRaiseVolume}, {0xBA, XK_semicolon}, {0xC0, XK_grave}, {0xDE, XK_apostrophe},
        {0xE2, XK_less},
        // modifier keys alone, mouse buttons and holes of the table have none
        {0x10, 0}, {0x11, 0}, {0x12, 0}, {0x5B, 0}, {0x01, 0}, {0x3A, 0}, {0x40, 0}, {0x88, 0}, {0xFF, 0}, {0, 0},
    };
    for (const auto& [vk, keysym] : cases)
        EXPECT_EQ(VirtualKeyToKeysym(vk), keysym) << std::hex << vk;
}

TEST(Hotkey, EveryChangeRegistersAnew)
{
    FakeKeyGrabber grabber;
    _hotkey hotkey(grabber);
    std::vector<uint32_t> shown;
    int changes = 0;
    // Attaching does not call the editor by itself: the list checked at the end starts with the
    // first value set.
    hotkey.AttachEditor([&](uint32_t value) { shown.push_back(value); });
    hotkey.OnChanged = [&](_hotkey&) { ++changes; };

    ASSERT_EQ(hotkey.SetHotVKey(0xC0000057), _OK);
    EXPECT_TRUE(grabber.Held({XK_w, X11_MOD1 | X11_CONTROL}));

    // Replaces only the key and keeps Alt and Control: 0xC0000057 becomes 0xC0000051.
    ASSERT_EQ(hotkey.SetVirKey('Q'), _OK);
    EXPECT_FALSE(grabber.Held({XK_w, X11_MOD1 | X11_CONTROL}));
    EXPECT_TRUE(grabber.Held({XK_q, X11_MOD1 | X11_CONTROL}));

    // The other way round: the key Q stays and the modifiers are replaced, giving 0x10000051.
    ASSERT_EQ(hotkey.SetModKeys({HOTKEY_WIN}), _OK);
    EXPECT_TRUE(grabber.Held({XK_q, X11_MOD4}));

    // A shortcut has no Windows key: setting one drops it.
    ASSERT_EQ(hotkey.SetShortcut(0x2000 | 'E'), _OK);
    EXPECT_EQ(hotkey.HotVKey(), 0x20000045u);
    EXPECT_TRUE(grabber.Held({XK_e, X11_SHIFT}));
    EXPECT_EQ(grabber.Count(), 1u);

    // No key: nothing registered, and that is fine.
    ASSERT_EQ(hotkey.SetHotVKey(0xC0000000), _OK);
    // The grab of the previous combination is released even though no new one takes its place.
    EXPECT_EQ(grabber.Count(), 0u);
    EXPECT_FALSE(hotkey.Registered());

    // One call for each of the five settings, in order, including the last one without a key.
    EXPECT_EQ(shown, (std::vector<uint32_t>{0xC0000057, 0xC0000051, 0x10000051, 0x20000045, 0xC0000000}));
    EXPECT_EQ(changes, 5);
}

TEST(Hotkey, KeyHeldByAnotherProgramIsAFailureAndTheValueStays)
{
    FakeKeyGrabber grabber;
    // Makes the fake refuse this combination, as if another program had grabbed it.
    grabber.Taken.push_back({XK_w, X11_MOD1 | X11_CONTROL});
    _hotkey hotkey(grabber);
    uint32_t shown = 0;
    hotkey.AttachEditor([&](uint32_t value) { shown = value; });

    EXPECT_EQ(hotkey.SetHotVKey(0xC0000057), _ERROR);
    EXPECT_FALSE(hotkey.Registered());
    EXPECT_EQ(hotkey.HotVKey(), 0xC0000057u);
    EXPECT_EQ(shown, 0xC0000057u);
    EXPECT_EQ(grabber.Count(), 0u);

    // A free combination afterwards works as usual.
    EXPECT_EQ(hotkey.SetModKeys({HOTKEY_ALT, HOTKEY_CONTROL, HOTKEY_SHIFT}), _OK);
    // SetModKeys kept the W from the failed attempt, so the combination now held is Control, Alt,
    // Shift and W.
    EXPECT_TRUE(hotkey.Registered());
}

TEST(Hotkey, KeyWithoutKeysymIsAFailure)
{
    FakeKeyGrabber grabber;
    _hotkey hotkey(grabber);
    EXPECT_EQ(hotkey.SetHotVKey(0xC0000011), _ERROR);  // Control as the key itself
    // The missing keysym is noticed before the grabber is asked at all.
    EXPECT_EQ(grabber.grabCalls, 0);
    EXPECT_EQ(hotkey.VirKey(), 0x11);
}

TEST(Hotkey, TwoComponentsCannotShareOneCombination)
{
    FakeKeyGrabber grabber;
    _hotkey first(grabber), second(grabber);
    EXPECT_EQ(first.SetHotVKey(0xC0000057), _OK);
    // Both use the same grabber, which already holds the combination for the first; the refusal
    // must leave that grab untouched.
    EXPECT_EQ(second.SetHotVKey(0xC0000057), _ERROR);
    EXPECT_TRUE(first.Registered());
    EXPECT_FALSE(second.Registered());
}

TEST(Hotkey, PressFiresOnHotkeyUntilReleased)
{
    FakeKeyGrabber grabber;
    const KeyCombo combo{XK_w, X11_MOD1 | X11_CONTROL};
    int presses = 0;
    {
        _hotkey hotkey(grabber);
        hotkey.OnHotkey = [&](_hotkey& sender) {
            EXPECT_EQ(&sender, &hotkey);
            ++presses;
        };
        Discard(hotkey.SetHotVKey(0xC0000057), "checked through its effect below");
        // Press reports whether the combination is held, which is why the same call returns false
        // once the component is destroyed.
        EXPECT_TRUE(grabber.Press(combo));
        EXPECT_EQ(presses, 1);
    }
    // Gone with its component.
    EXPECT_FALSE(grabber.Press(combo));
    EXPECT_EQ(grabber.Count(), 0u);
}

TEST(Hotkey, ChangeFromInsideAChangeIsTakenUpOnce)
{
    FakeKeyGrabber grabber;
    _hotkey hotkey(grabber);
    // An editor that normalises what it is shown, as a bound control may.
    hotkey.AttachEditor([&](uint32_t value) {
        // The condition ends the recursion: the inner call sets a different value, which no longer
        // matches if it is shown here.
        if (value == 0x40000057)
            Discard(hotkey.SetHotVKey(0xC0000057), "checked through its effect below");
    });
    EXPECT_EQ(hotkey.SetHotVKey(0x40000057), _OK);
    EXPECT_EQ(hotkey.HotVKey(), 0xC0000057u);
    // Only the final value reaches the grabber. The outer call must not grab 0x40000057 after the
    // inner one has replaced it.
    EXPECT_EQ(grabber.grabCalls, 1);
    EXPECT_TRUE(grabber.Held({XK_w, X11_MOD1 | X11_CONTROL}));
}

TEST(Hotkey, AwayFromX11NothingIsGrabbed)
{
    _hotkey hotkey;  // the real X11 grabber, offscreen
    EXPECT_EQ(hotkey.SetHotVKey(0xC0000057), _UNSUPPORTED);
    EXPECT_FALSE(hotkey.Registered());
    // As with a refused grab, the value is kept; only the return code differs, _UNSUPPORTED
    // instead of _ERROR.
    EXPECT_EQ(hotkey.HotVKey(), 0xC0000057u);
}

} // namespace
} // namespace sorvane
