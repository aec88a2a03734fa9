// The global hot key: one key combination that reaches the engine whichever
// window has the focus.
//
// The value is kept the way it is stored: a Windows virtual-key code and the
// modifier set, packed in HotVKey (bit 31 Alt, 30 Control, 29 Shift, 28 the
// Windows key, bits 0-15 the key). For the grab the key goes through a table
// to an X keysym and the modifiers to Mod1 (Alt), Control, Shift and Mod4
// (Windows key). Every change of the value re-registers at once.
//
// A combination that another program already holds is a failure: the setter
// answers _ERROR, an assertion line is traced, the value is kept (it is stored
// and shown as it is) and Registered() tells that the key is not ours. Away
// from X11 registering answers _UNSUPPORTED.
#pragma once

#include "qm_core.h"
#include "qm_set.h"
#include "x11_keys.h"

#include <cstdint>
#include <functional>

namespace sorvane {

enum _hotmodkey : int { HOTKEY_ALT = 0, HOTKEY_CONTROL, HOTKEY_SHIFT, HOTKEY_WIN };

// The set of modifiers of a hot key.
using _hotmod = EnumSet<_hotmodkey>;

// The packed form and back.
uint32_t PackHotVKey(_hotmod modifiers, int virtualKey);
_hotmod HotVKeyModifiers(uint32_t hotVKey);
inline int HotVKeyKey(uint32_t hotVKey) { return int(hotVKey & 0xFFFF); }

// The X keysym of a Windows virtual-key code; 0 for codes without one
// (modifier keys on their own, mouse buttons, unassigned codes).
uint32_t VirtualKeyToKeysym(int virtualKey);
// Alt → Mod1, Control → Control, Shift → Shift, Windows key → Mod4.
uint16_t HotModToX11(_hotmod modifiers);

class _hotkey {
public:
    explicit _hotkey(KeyGrabber& grabber = KeyGrabber::Native());
    ~_hotkey();
    _hotkey(const _hotkey&) = delete;
    _hotkey& operator=(const _hotkey&) = delete;

    _hotmod ModKeys() const { return modKeys_; }
    _result SetModKeys(_hotmod modifiers);
    int VirKey() const { return virKey_; }
    _result SetVirKey(int virtualKey);
    uint32_t HotVKey() const { return PackHotVKey(modKeys_, virKey_); }
    _result SetHotVKey(uint32_t hotVKey);
    // The menu shortcut form: the key with 0x2000 Shift, 0x4000 Control,
    // 0x8000 Alt. The Windows key cannot be expressed in it: setting a
    // shortcut clears it.
    uint16_t Shortcut() const;
    _result SetShortcut(uint16_t shortcut);

    // The combination is grabbed now.
    bool Registered() const { return registered_; }

    // An editor that shows the value: told the packed value at every change.
    void AttachEditor(std::function<void(uint32_t hotVKey)> show) { editor_ = std::move(show); }

    std::function<void(_hotkey& sender)> OnHotkey;
    std::function<void(_hotkey& sender)> OnChanged;

    // Grabs the current combination (nothing to grab without a key: _OK).
    _result KERNEL_Register();
    void KERNEL_UnRegister();

private:
    _result Change(_hotmod modifiers, int virtualKey);

    KeyGrabber& grabber_;
    const unsigned id_;
    _hotmod modKeys_;
    int virKey_ = 0;
    KeyCombo grabbed_;
    bool registered_ = false;
    bool changing_ = false;
    std::function<void(uint32_t)> editor_;
};

} // namespace sorvane
