/*
 * Answers the active keyboard layout from a cached value held by one LayoutSource that the public
 * functions share. Current and Watch go through Link, which on first use sets up the connection
 * and its event selection and then pumps events; Current reads the server only when known_ is
 * empty. Handle receives the events, empties known_ on a relevant change and then calls the
 * watchers, so the next query fetches the new layout.
 */
#include "xkb_layout.h"

#include "x11_display.h"
#include "x11_events.h"

#include <QStringList>

#include <xcb/xcb.h>
// The XKB header names a field "explicit", a keyword of C++.
#define explicit explicit_field
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace sorvane {

namespace {

// xcb allocates replies with malloc, so they must be released with free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// The n-th comma-separated item of a list; empty when the list is shorter.
QString Item(const QString& list, int n)
{
    // Empty items are kept, since layouts and variants pair by position: with "us,de" and
    // ",nodeadkeys", item 0 gives "us" and "", item 1 gives "de" and "nodeadkeys".
    const QStringList items = list.split(u',');
    return n < items.size() ? items[n].trimmed() : QString();
}

} // namespace

uint16_t LanguageIdOfLayout(const QString& layout, const QString& variant)
{
    struct Row {
        const char* layout;
        const char* variant;  // null: any variant
        uint16_t id;
    };
    // The first matching row wins, so a row with a variant must stand before the general row of
    // its layout: "ch" with "fr_nodeadkeys" matches the prefix "fr" and gives 4108, while "ch"
    // with "de_nodeadkeys" falls through to 2055.
    static const Row rows[] = {
        {"us", nullptr, 1033}, {"gb", nullptr, 2057}, {"de", nullptr, 1031}, {"at", nullptr, 3079},
        {"ch", "fr", 4108},    {"ch", nullptr, 2055}, {"fr", nullptr, 1036}, {"be", nullptr, 2060},
        {"nl", nullptr, 1043}, {"it", nullptr, 1040}, {"es", nullptr, 3082}, {"pt", nullptr, 2070},
        {"br", nullptr, 1046}, {"dk", nullptr, 1030}, {"no", nullptr, 1044}, {"se", nullptr, 1053},
        {"fi", nullptr, 1035}, {"pl", nullptr, 1045}, {"cz", nullptr, 1029}, {"hu", nullptr, 1038},
        {"ru", nullptr, 1049}, {"jp", nullptr, 1041},
    };
    for (const Row& row : rows)
        if (layout == QLatin1String(row.layout) && (!row.variant || variant.startsWith(QLatin1String(row.variant))))
            return row.id;
    return 0;
}

namespace {

// The layout in use, read over a connection of its own and remembered until
// the server tells of a change.
class LayoutSource {
public:
    static LayoutSource& Get()
    {
        static LayoutSource source;
        return source;
    }

    bool Current(KeyboardLayout& layout)
    {
        xcb_connection_t* c = Link();
        if (!c)
            return false;
        // A failed read leaves known_ empty, so the next call asks the server again.
        if (!known_)
            known_ = Read(c);
        if (!known_)
            return false;
        layout = *known_;
        return true;
    }

    int Watch(std::function<void()> changed)
    {
        if (!Link())
            return 0;
        watchers_.emplace(++lastWatch_, std::move(changed));
        return lastWatch_;
    }

    void Unwatch(int id) { watchers_.erase(id); }

private:
    // The connection with XKB in use and the group, the keyboard and the
    // rules names watched; null without X11 or XKB.
    xcb_connection_t* Link()
    {
        // events_ is created once. If a later step fails, it stays set with ready_ false and
        // further calls answer null without repeating the setup; a missing X11 is checked anew on
        // each call.
        if (!events_) {
            if (!X11Available())
                return nullptr;
            events_ = std::make_unique<X11EventConnection>([this](const xcb_generic_event_t& event) { Handle(event); });
            xcb_connection_t* c = events_->Connection();
            if (!c)
                return nullptr;
            // The server wants this version handshake before it accepts other XKB requests from a
            // connection.
            Reply<xcb_xkb_use_extension_reply_t> xkb(xcb_xkb_use_extension_reply(
                c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
            const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_xkb_id);
            if (!xkb || !xkb->supported || !extension || !extension->present)
                return nullptr;
            xkbEvent_ = extension->first_event;
            // StateNotify is narrowed to its group part through the details, so pressing Shift or
            // Ctrl alone sends nothing here; NewKeyboardNotify is selected whole.
            xcb_xkb_select_events_details_t details{};
            details.affectState = XCB_XKB_STATE_PART_GROUP_STATE;
            details.stateDetails = XCB_XKB_STATE_PART_GROUP_STATE;
            const uint16_t events = XCB_XKB_EVENT_TYPE_STATE_NOTIFY | XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY;
            xcb_xkb_select_events_aux(c, XCB_XKB_ID_USE_CORE_KBD, events, 0, XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY, 0,
                                      0, &details);
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(c, events_->Root(), XCB_CW_EVENT_MASK, &mask);
            ready_ = true;
        }
        if (!ready_)
            return nullptr;
        events_->Pump();
        events_->PumpSoon();
        return events_->Connection();
    }

    // The group and the rules names, both asked before either answer is
    // awaited.
    std::optional<KeyboardLayout> Read(xcb_connection_t* c)
    {
        const XAtom names = X11Atom("_XKB_RULES_NAMES");
        if (!names)
            return std::nullopt;
        const xcb_xkb_get_state_cookie_t stateCookie = xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD);
        const xcb_get_property_cookie_t namesCookie = xcb_get_property(c, 0, events_->Root(), names, XCB_ATOM_STRING, 0, 1024);
        Reply<xcb_xkb_get_state_reply_t> state(xcb_xkb_get_state_reply(c, stateCookie, nullptr));
        Reply<xcb_get_property_reply_t> prop(xcb_get_property_reply(c, namesCookie, nullptr));
        if (!state || !prop)
            return std::nullopt;
        // rules, model, layouts, variants, options: strings ended by zero bytes
        const char* data = static_cast<const char*>(xcb_get_property_value(prop.get()));
        const int length = xcb_get_property_value_length(prop.get());
        QStringList fields;
        // The loop runs one step past the data so that a last string without a zero byte is kept
        // too. A missing property has length 0 and gives one empty field, which the size check
        // below rejects.
        for (int start = 0, i = 0; i <= length; ++i) {
            if (i == length || data[i] == '\0') {
                fields << QString::fromLatin1(data + start, i - start);
                start = i + 1;
            }
        }
        if (fields.size() < 3)
            return std::nullopt;
        KeyboardLayout layout;
        // For "us,de" and group 1 this gives "de" and 1031; a group beyond the end of the list
        // gives an empty name and 0.
        layout.Layout = Item(fields[2], state->group);
        layout.Variant = fields.size() > 3 ? Item(fields[3], state->group) : QString();
        layout.LanguageId = LanguageIdOfLayout(layout.Layout, layout.Variant);
        return layout;
    }

    void Handle(const xcb_generic_event_t& event)
    {
        // The top bit marks events sent by a client through SendEvent and is not part of the event
        // code.
        const uint8_t type = event.response_type & 0x7f;
        bool changed = false;
        // Until Link has stored the event code it is 0, the same as the type of an error packet,
        // hence the first test.
        if (xkbEvent_ && type == xkbEvent_) {
            // Every XKB event names its kind in the byte after the code.
            const uint8_t kind = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event).xkbType;
            changed = kind == XCB_XKB_STATE_NOTIFY || kind == XCB_XKB_NEW_KEYBOARD_NOTIFY;
        } else if (type == XCB_PROPERTY_NOTIFY) {
            changed = reinterpret_cast<const xcb_property_notify_event_t&>(event).atom == X11Atom("_XKB_RULES_NAMES");
        }
        if (!changed)
            return;
        // Emptied before the watchers run, so one that asks for the layout is not given the old
        // one.
        known_.reset();
        // A watcher may unwatch while told.
        const std::map<int, std::function<void()>> watchers = watchers_;
        for (const auto& [id, told] : watchers)
            told();
    }

    std::unique_ptr<X11EventConnection> events_;
    bool ready_ = false;
    uint8_t xkbEvent_ = 0;  // the event code of every XKB event
    std::optional<KeyboardLayout> known_;
    std::map<int, std::function<void()>> watchers_;
    int lastWatch_ = 0;
};

} // namespace

bool CurrentKeyboardLayout(KeyboardLayout& layout)
{
    layout = {};
    return LayoutSource::Get().Current(layout);
}

int WatchKeyboardLayout(std::function<void()> changed) { return LayoutSource::Get().Watch(std::move(changed)); }

void UnwatchKeyboardLayout(int id) { LayoutSource::Get().Unwatch(id); }

} // namespace sorvane
