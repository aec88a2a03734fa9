// Global key grabs: a key combination taken on the root window, so that its
// presses reach this program whichever window has the focus.
//
// A combination is a keysym and core modifier bits. It is grabbed for each
// state of the lock keys (none, CapsLock, NumLock, both), so the locks never
// disturb it. A combination that another client already grabbed is detected
// (BadAccess, checked request by request) and reported as GRAB_TAKEN, and so
// is one that this program grabbed already. Presses are delivered through a
// native event filter and handed to the callback from the event loop (queued),
// never inside Qt's event dispatch.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace sorvane {

// Core modifier bits of the X protocol.
inline constexpr uint16_t X11_SHIFT = 0x01;
inline constexpr uint16_t X11_LOCK = 0x02;
inline constexpr uint16_t X11_CONTROL = 0x04;
inline constexpr uint16_t X11_MOD1 = 0x08;  // Alt
inline constexpr uint16_t X11_MOD4 = 0x40;  // the "Windows" key

struct KeyCombo {
    uint32_t Keysym = 0;
    uint16_t Modifiers = 0;  // X11_SHIFT | X11_CONTROL | X11_MOD1 | X11_MOD4
    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

enum _grabresult : int {
    GRAB_OK = 0,
    GRAB_TAKEN,        // another client (or this program) holds the combination
    GRAB_NO_KEY,       // the keyboard has no key for the keysym
    GRAB_FAILED,       // the server refused for another reason
    GRAB_UNAVAILABLE,  // the application does not run on X11
};

QString GrabResultText(_grabresult result);

class KeyGrabber {
public:
    virtual ~KeyGrabber() = default;
    // Grabs the combination; onPress runs on the window thread at every press.
    virtual _grabresult Grab(const KeyCombo& combo, std::function<void()> onPress) = 0;
    // Releases a combination grabbed here; others are left alone.
    virtual void Ungrab(const KeyCombo& combo) = 0;

    // The X11 implementation (one per process).
    static KeyGrabber& Native();
};

} // namespace sorvane
