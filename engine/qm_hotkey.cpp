/*
 * Turns a stored Windows key value into an X key grab and keeps the two in step. The setters pass
 * through Change, which stores the value, releases the old grab, tells the attached editor,
 * registers again and then calls OnChanged. KERNEL_Register translates the key and the modifiers
 * separately and remembers the combination it was granted, and KERNEL_UnRegister releases exactly
 * that one. A key press comes back through the callback given to the grabber and ends in OnHotkey.
 */
#include "qm_hotkey.h"

#include "qm_trace.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <utility>

namespace sorvane {

namespace {

constexpr uint32_t PACKED_ALT = 0x80000000u;
constexpr uint32_t PACKED_CONTROL = 0x40000000u;
constexpr uint32_t PACKED_SHIFT = 0x20000000u;
constexpr uint32_t PACKED_WIN = 0x10000000u;

// These are the packed flags moved down by 16 bits: 0x80000000 >> 16 is 0x8000 for Alt. Here the
// key has only the low 8 bits.
constexpr uint16_t SHORTCUT_SHIFT = 0x2000;
constexpr uint16_t SHORTCUT_CONTROL = 0x4000;
constexpr uint16_t SHORTCUT_ALT = 0x8000;

// Single virtual keys and their keysyms (the ranges are computed below).
constexpr auto kSingleKeys = std::to_array<std::pair<int, uint32_t>>({
    {0x08, XK_BackSpace},    {0x09, XK_Tab},         {0x0C, XK_Clear},        {0x0D, XK_Return},
    {0x13, XK_Pause},        {0x14, XK_Caps_Lock},   {0x1B, XK_Escape},       {0x20, XK_space},
    {0x21, XK_Prior},        {0x22, XK_Next},        {0x23, XK_End},          {0x24, XK_Home},
    {0x25, XK_Left},         {0x26, XK_Up},          {0x27, XK_Right},        {0x28, XK_Down},
    {0x29, XK_Select},       {0x2A, XK_Print},       {0x2B, XK_Execute},      {0x2C, XK_Print},
    {0x2D, XK_Insert},       {0x2E, XK_Delete},      {0x2F, XK_Help},         {0x5D, XK_Menu},
    {0x6A, XK_KP_Multiply},  {0x6B, XK_KP_Add},      {0x6C, XK_KP_Separator}, {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal},   {0x6F, XK_KP_Divide},   {0x90, XK_Num_Lock},     {0x91, XK_Scroll_Lock},
    {0xAD, XF86XK_AudioMute}, {0xAE, XF86XK_AudioLowerVolume}, {0xAF, XF86XK_AudioRaiseVolume},
    {0xB0, XF86XK_AudioNext}, {0xB1, XF86XK_AudioPrev}, {0xB2, XF86XK_AudioStop}, {0xB3, XF86XK_AudioPlay},
    {0xBA, XK_semicolon},    {0xBB, XK_equal},       {0xBC, XK_comma},        {0xBD, XK_minus},
    {0xBE, XK_period},       {0xBF, XK_slash},       {0xC0, XK_grave},        {0xDB, XK_bracketleft},
    {0xDC, XK_backslash},    {0xDD, XK_bracketright}, {0xDE, XK_apostrophe},  {0xE2, XK_less},
});

// The modifiers as the Windows hot-key call numbers them, for trace lines.
unsigned WindowsModifiers(_hotmod m)
{
    // Control with Shift gives 2 | 4 = 6. The grab itself uses the mask from HotModToX11 instead.
    return (m.Has(HOTKEY_ALT) ? 1u : 0u) | (m.Has(HOTKEY_CONTROL) ? 2u : 0u) | (m.Has(HOTKEY_SHIFT) ? 4u : 0u) |
           (m.Has(HOTKEY_WIN) ? 8u : 0u);
}

unsigned NextId()
{
    // Atomic, so objects built on different threads still get different numbers. The first caller
    // gets 1.
    static std::atomic<unsigned> next{1};
    return next++;
}

} // namespace

uint32_t PackHotVKey(_hotmod modifiers, int virtualKey)
{
    // Control+Alt with key 0x41 packs to 0xC0000041. The mask keeps a large or negative key code
    // from spilling into the modifier bits.
    return (modifiers.Has(HOTKEY_ALT) ? PACKED_ALT : 0) | (modifiers.Has(HOTKEY_CONTROL) ? PACKED_CONTROL : 0) |
           (modifiers.Has(HOTKEY_SHIFT) ? PACKED_SHIFT : 0) | (modifiers.Has(HOTKEY_WIN) ? PACKED_WIN : 0) |
           (uint32_t(virtualKey) & 0xFFFF);
}

_hotmod HotVKeyModifiers(uint32_t hotVKey)
{
    // Bits 16 to 27 belong to neither the key nor a modifier, so they are dropped when a value is
    // unpacked and packed again.
    _hotmod m;
    m.Set(HOTKEY_ALT, hotVKey & PACKED_ALT);
    m.Set(HOTKEY_CONTROL, hotVKey & PACKED_CONTROL);
    m.Set(HOTKEY_SHIFT, hotVKey & PACKED_SHIFT);
    m.Set(HOTKEY_WIN, hotVKey & PACKED_WIN);
    return m;
}

uint32_t VirtualKeyToKeysym(int vk)
{
    if (vk >= '0' && vk <= '9')
        return XK_0 + uint32_t(vk - '0');
    // Letters map to the lower-case keysyms because Shift travels in the modifier mask: 0x43 gives
    // XK_a + 2, which is XK_c.
    if (vk >= 'A' && vk <= 'Z')
        return XK_a + uint32_t(vk - 'A');
    if (vk >= 0x60 && vk <= 0x69)
        return XK_KP_0 + uint32_t(vk - 0x60);
    // 0x87 is the upper end: 0x87 - 0x70 = 23, so it maps to XK_F24.
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + uint32_t(vk - 0x70);
    auto found = std::find_if(kSingleKeys.begin(), kSingleKeys.end(), [vk](const auto& entry) { return entry.first == vk; });
    // The 0 for an unknown code makes KERNEL_Register answer GRAB_NO_KEY without asking the
    // grabber.
    return found != kSingleKeys.end() ? found->second : 0;
}

uint16_t HotModToX11(_hotmod m)
{
    return uint16_t((m.Has(HOTKEY_ALT) ? X11_MOD1 : 0) | (m.Has(HOTKEY_CONTROL) ? X11_CONTROL : 0) |
                    (m.Has(HOTKEY_SHIFT) ? X11_SHIFT : 0) | (m.Has(HOTKEY_WIN) ? X11_MOD4 : 0));
}

// The grabber is held by reference and used again in the destructor, so it must outlive this
// object.
_hotkey::_hotkey(KeyGrabber& grabber) : grabber_(grabber), id_(NextId()) {}

// The grab's callback captures this, so the grab must not outlast the object.
_hotkey::~_hotkey() { KERNEL_UnRegister(); }

uint16_t _hotkey::Shortcut() const
{
    // Control+Shift with key 0x41 gives 0x6041. Key codes above 0xFF lose their upper bits here.
    return uint16_t((virKey_ & 0xFF) | (modKeys_.Has(HOTKEY_SHIFT) ? SHORTCUT_SHIFT : 0) |
                    (modKeys_.Has(HOTKEY_CONTROL) ? SHORTCUT_CONTROL : 0) | (modKeys_.Has(HOTKEY_ALT) ? SHORTCUT_ALT : 0));
}

_result _hotkey::SetModKeys(_hotmod modifiers) { return Change(modifiers, virKey_); }
// Limits the key to the 16 bits that PackHotVKey keeps, so VirKey() and HotVKey() agree.
_result _hotkey::SetVirKey(int virtualKey) { return Change(modKeys_, virtualKey & 0xFFFF); }
_result _hotkey::SetHotVKey(uint32_t hotVKey) { return Change(HotVKeyModifiers(hotVKey), HotVKeyKey(hotVKey)); }

_result _hotkey::SetShortcut(uint16_t shortcut)
{
    _hotmod m;
    m.Set(HOTKEY_SHIFT, shortcut & SHORTCUT_SHIFT);
    m.Set(HOTKEY_CONTROL, shortcut & SHORTCUT_CONTROL);
    m.Set(HOTKEY_ALT, shortcut & SHORTCUT_ALT);
    return Change(m, shortcut & 0xFF);
}

_result _hotkey::Change(_hotmod modifiers, int virtualKey)
{
    // Stored without comparing it to the old value, so setting the same combination again retries
    // a grab that failed earlier.
    modKeys_ = modifiers;
    virKey_ = virtualKey;
    // A change made from the editor or OnChanged while one runs is taken up
    // by the running one, which registers the value it finds.
    if (changing_)
        return _OK;
    changing_ = true;
    KERNEL_UnRegister();
    if (editor_)
        editor_(HotVKey());
    // Registering follows the editor callback, so a value that callback sets is the one grabbed
    // here.
    const _result result = KERNEL_Register();
    // Called after a failed registration too; the handler can ask Registered() for the outcome.
    if (OnChanged)
        OnChanged(*this);
    changing_ = false;
    return result;
}

_result _hotkey::KERNEL_Register()
{
    // grabbed_ has room for one combination, so an earlier grab must go before it is overwritten.
    KERNEL_UnRegister();
    if (virKey_ == 0)
        return _OK;
    const KeyCombo combo{VirtualKeyToKeysym(virKey_), HotModToX11(modKeys_)};
    const _grabresult grab = combo.Keysym ? grabber_.Grab(combo,
                                                           [this] {
                                                               // The callback reads the members when the key is
                                                               // pressed; it holds no copy of the values from
                                                               // registration.
                                                               Trace(10, u"_hotkey.KERNEL_WinEngine: intercepted: ID=%u, Mod=0x%x, VKey=%u",
                                                                     id_, WindowsModifiers(modKeys_), unsigned(virKey_));
                                                               if (OnHotkey)
                                                                   OnHotkey(*this);
                                                           })
                                          : GRAB_NO_KEY;
    if (grab == GRAB_OK) {
        // Recorded only on success, which keeps grabbed_ valid whenever registered_ is true.
        grabbed_ = combo;
        registered_ = true;
        return _OK;
    }
    // Having no grab service is a property of the session, so it gets a plain trace line, while
    // the other failures below are asserted.
    if (grab == GRAB_UNAVAILABLE) {
        Trace(10, u"_hotkey.KERNEL_Register: no global hot keys: %s", GrabResultText(grab));
        return _UNSUPPORTED;
    }
    TraceAssert(false, u"_hotkey.KERNEL_Register: could not register hotkey (ID=%u,Mod=0x%x,VKet=%u): %s", id_,
                WindowsModifiers(modKeys_), unsigned(virKey_), GrabResultText(grab));
    return _ERROR;
}

void _hotkey::KERNEL_UnRegister()
{
    // Makes repeated calls harmless: Change, KERNEL_Register and the destructor can each call this
    // without checking first.
    if (!registered_)
        return;
    // Uses the remembered combination because Change has already overwritten modKeys_ and virKey_
    // with the new value.
    grabber_.Ungrab(grabbed_);
    registered_ = false;
}

} // namespace sorvane
