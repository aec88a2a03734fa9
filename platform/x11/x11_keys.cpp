/*
 * Takes key combinations on the X11 root window and turns their presses into queued callbacks.
 * Grab translates a keysym into keycodes, asks the server for each of them in four lock states,
 * and records the combination in grabs_ once all requests have succeeded. The native event filter
 * compares incoming key events with that list and posts the matching callback. Keyboard symbols
 * and the NumLock bit are cached at first use, and Forget drops all state when the application
 * object goes away.
 */
#include "x11_keys.h"

#include "x11_display.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace sorvane {

QString GrabResultText(_grabresult result)
{
    switch (result) {
    case GRAB_OK: return QStringLiteral("grabbed");
    case GRAB_TAKEN: return QStringLiteral("the key combination is already taken");
    case GRAB_NO_KEY: return QStringLiteral("no key on the keyboard produces this key");
    case GRAB_FAILED: return QStringLiteral("the X server refused the grab");
    case GRAB_UNAVAILABLE: return QStringLiteral("not running on X11");
    }
    // The enum has a fixed underlying type, so a value outside the list is possible; it gives a
    // null string.
    return QString();
}

namespace {

constexpr uint8_t X11_BAD_ACCESS = 10;

class X11KeyGrabber final : public KeyGrabber, public QAbstractNativeEventFilter {
public:
    // Forget may already have run when the application was destroyed. It resets what it frees, so
    // a second run finds nothing left to free.
    ~X11KeyGrabber() override { Forget(); }

    _grabresult Grab(const KeyCombo& combo, std::function<void()> onPress) override
    {
        xcb_connection_t* connection = X11Connection();
        if (!connection)
            return GRAB_UNAVAILABLE;
        // The server lets one client grab the same combination twice without an error, so a
        // duplicate within the program has to be caught here.
        if (Find(combo) != grabs_.end())
            return GRAB_TAKEN;
        Grabbed grab{combo, KeyCodes(connection, combo.Keysym), std::move(onPress)};
        if (grab.codes.empty())
            return GRAB_NO_KEY;

        // All requests go out before the first is checked, which spares a wait for the server
        // after each one. Two keycodes in four lock states make eight requests.
        std::vector<xcb_void_cookie_t> cookies;
        for (xcb_keycode_t code : grab.codes) {
            for (uint16_t locks : LockStates(connection)) {
                cookies.push_back(xcb_grab_key_checked(connection, 1, X11Root(), combo.Modifiers | locks, code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
        _grabresult result = GRAB_OK;
        for (xcb_void_cookie_t cookie : cookies) {
            // Every cookie is collected even after a failure, since xcb holds the error of a
            // checked request until it is asked for. The first error decides the result.
            if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
                if (result == GRAB_OK)
                    result = error->error_code == X11_BAD_ACCESS ? GRAB_TAKEN : GRAB_FAILED;
                std::free(error);
            }
        }
        if (result != GRAB_OK) {
            // Ungrabbing touches only our own grabs; the other client keeps its.
            Release(connection, grab);
            return result;
        }
        // The filter goes in with the first successful grab and stays after Ungrab.
        // QCoreApplication must exist by now. Forget clears the flag, so a later application gets
        // the filter too.
        if (!filterInstalled_) {
            QCoreApplication* app = QCoreApplication::instance();
            app->installNativeEventFilter(this);
            filterInstalled_ = true;
            // The connection, and every grab with it, ends with the application.
            QObject::connect(app, &QObject::destroyed, [this] { Forget(); });
        }
        grabs_.push_back(std::move(grab));
        return GRAB_OK;
    }

    void Ungrab(const KeyCombo& combo) override
    {
        auto found = Find(combo);
        if (found == grabs_.end())
            return;
        if (xcb_connection_t* connection = X11Connection())
            Release(connection, *found);
        grabs_.erase(found);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by a client with SendEvent; masking it leaves the event
        // type.
        const uint8_t type = event->response_type & 0x7F;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        if (key->event != X11Root())
            return false;
        // The low byte of the state holds the modifiers, the bits above it mouse buttons and more.
        // Dropping the lock bits brings back the grabbed value: Control with NumLock on, 0x14,
        // becomes 0x04 when NumLock is 0x10.
        const uint16_t modifiers = key->state & 0xFF & ~(X11_LOCK | numLockMask_);
        for (const Grabbed& grab : grabs_) {
            if (grab.combo.Modifiers != modifiers ||
                std::find(grab.codes.begin(), grab.codes.end(), key->detail) == grab.codes.end())
                continue;
            if (type == XCB_KEY_PRESS) {
                // Looked up again when it runs: the grab may be gone by then.
                const KeyCombo combo = grab.combo;
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [this, combo] {
                        auto found = Find(combo);
                        if (found != grabs_.end() && found->onPress)
                            found->onPress();
                    },
                    Qt::QueuedConnection);
            }
            return true;
        }
        return false;
    }

private:
    struct Grabbed {
        KeyCombo combo;
        std::vector<xcb_keycode_t> codes;
        std::function<void()> onPress;
    };

    std::vector<Grabbed>::iterator Find(const KeyCombo& combo)
    {
        return std::find_if(grabs_.begin(), grabs_.end(), [&](const Grabbed& g) { return g.combo == combo; });
    }

    xcb_key_symbols_t* Symbols(xcb_connection_t* connection)
    {
        if (!symbols_)
            symbols_ = xcb_key_symbols_alloc(connection);
        return symbols_;
    }

    std::vector<xcb_keycode_t> KeyCodes(xcb_connection_t* connection, uint32_t keysym)
    {
        std::vector<xcb_keycode_t> codes;
        xcb_key_symbols_t* symbols = Symbols(connection);
        xcb_keycode_t* list = symbols ? xcb_key_symbols_get_keycode(symbols, keysym) : nullptr;
        // The list ends with XCB_NO_SYMBOL and has to be freed here. A repeated keycode is kept
        // once, or it would be grabbed twice.
        for (xcb_keycode_t* code = list; code && *code != XCB_NO_SYMBOL; ++code) {
            if (std::find(codes.begin(), codes.end(), *code) == codes.end())
                codes.push_back(*code);
        }
        std::free(list);
        return codes;
    }

    // The modifier bit NumLock sets, looked up in the modifier map once.
    uint16_t NumLockMask(xcb_connection_t* connection)
    {
        // Zero means not looked up yet. Caching the bit also keeps Grab and Release on the same
        // modifier masks.
        if (numLockMask_)
            return numLockMask_;
        numLockMask_ = 0x10;  // Mod2, where nearly every keymap puts it
        const std::vector<xcb_keycode_t> numLock = KeyCodes(connection, XK_Num_Lock);
        xcb_get_modifier_mapping_reply_t* map =
            xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
        if (map) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
            const int perModifier = map->keycodes_per_modifier;
            for (int modifier = 0; modifier < 8; ++modifier) {
                for (int i = 0; i < perModifier; ++i) {
                    // The map is eight rows of perModifier keycodes, with 0 for an unused slot.
                    // With four per row, a NumLock code at index 17 lies in row 4, so the mask is
                    // 1 << 4, or 0x10.
                    const xcb_keycode_t code = codes[modifier * perModifier + i];
                    if (code && std::find(numLock.begin(), numLock.end(), code) != numLock.end())
                        numLockMask_ = uint16_t(1u << modifier);
                }
            }
            std::free(map);
        }
        return numLockMask_;
    }

    std::array<uint16_t, 4> LockStates(xcb_connection_t* connection)
    {
        const uint16_t numLock = NumLockMask(connection);
        // The server matches the modifiers of a grab exactly, so each state needs its own. With
        // NumLock at 0x10 they are 0, 0x02, 0x10 and 0x12.
        return {0, X11_LOCK, numLock, uint16_t(X11_LOCK | numLock)};
    }

    void Release(xcb_connection_t* connection, const Grabbed& grab)
    {
        for (xcb_keycode_t code : grab.codes) {
            for (uint16_t locks : LockStates(connection))
                xcb_ungrab_key(connection, code, X11Root(), grab.combo.Modifiers | locks);
        }
        // Nothing here waits for a reply, so the flush is what sends the requests out now.
        xcb_flush(connection);
    }

    void Forget()
    {
        // The symbol table and the NumLock bit belong to the connection that is ending, so both
        // are looked up afresh after this.
        grabs_.clear();
        if (symbols_)
            xcb_key_symbols_free(symbols_);
        symbols_ = nullptr;
        numLockMask_ = 0;
        filterInstalled_ = false;
    }

    std::vector<Grabbed> grabs_;
    xcb_key_symbols_t* symbols_ = nullptr;
    uint16_t numLockMask_ = 0;
    bool filterInstalled_ = false;
};

} // namespace

KeyGrabber& KeyGrabber::Native()
{
    static X11KeyGrabber grabber;
    return grabber;
}

} // namespace sorvane
