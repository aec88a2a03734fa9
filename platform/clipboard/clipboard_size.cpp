/*
 * Counts the formats on the X clipboard and adds up their sizes, reading no more than the first
 * bytes of each. QueryClipboardSizes opens a connection and a window of its own, asks the
 * clipboard's owner for its TARGETS list and then has the listed formats converted in turn. For
 * each request Session::Convert waits for the owner's notice, and ReadProperty takes type and
 * length from the property left on the window. The requests must run one after another, because
 * they share that one property.
 */
#include "clipboard_size.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <vector>

namespace sorvane {

namespace {

// Replies and events from xcb are allocated with malloc, so they have to be released with free and
// not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

struct Session {
    xcb_connection_t* c;
    xcb_window_t window;
    xcb_atom_t clipboard, property, incr;
    int timeoutMs;
    const std::atomic<bool>& stop;

    xcb_atom_t Atom(const char* name) const
    {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : XCB_ATOM_NONE;
    }

    // Asks the owner for target; true with the property's type and length.
    bool Convert(xcb_atom_t target, xcb_atom_t& type, int64_t& bytes, std::vector<uint8_t>* value = nullptr)
    {
        xcb_convert_selection(c, window, clipboard, target, property, XCB_CURRENT_TIME);
        xcb_flush(c);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (stop.load())
                return false;
            while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
                Reply<xcb_generic_event_t> event(e);
                if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    continue;
                auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                // An answer to an earlier request that timed out can still arrive; its target
                // differs, so it is passed over.
                if (notify->requestor != window || notify->target != target)
                    continue;
                if (notify->property == XCB_ATOM_NONE)
                    return false;
                return ReadProperty(type, bytes, value);
            }
            if (xcb_connection_has_error(c))
                return false;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
            poll(&fd, 1, int(std::min<long long>(left, 50)));  // wakes to look at the stop flag
        }
    }

    bool ReadProperty(xcb_atom_t& type, int64_t& bytes, std::vector<uint8_t>* value)
    {
        // The length counts units of 4 bytes: up to 16384 bytes, or 4096 atoms, for a list, and
        // otherwise 4 bytes, enough for an INCR size.
        const uint32_t longs = value ? 4096 : 1;
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
        if (!r)
            return false;
        type = r->type;
        const int length = xcb_get_property_value_length(r.get());
        // Example: of a 10-byte text 4 bytes are read and 6 remain, which gives 10.
        bytes = int64_t(length) + int64_t(r->bytes_after);
        // Here the property holds the announced size instead of the data, so its first 4 bytes are
        // the number itself.
        if (type == incr && length >= 4) {
            uint32_t announced = 0;
            std::memcpy(&announced, xcb_get_property_value(r.get()), 4);
            bytes = announced;
        }
        if (value) {
            const auto* p = static_cast<const uint8_t*>(xcb_get_property_value(r.get()));
            value->assign(p, p + length);
        }
        return true;
    }
};

} // namespace

ClipboardSizes QueryClipboardSizes(const std::string& display, int timeoutMs, const std::atomic<bool>& stop)
{
    ClipboardSizes sizes;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // xcb_connect returns a connection object even on failure, and it has to be disconnected all
    // the same.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return sizes;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    const xcb_window_t window = xcb_generate_id(c);
    // The window is never mapped; it exists only as the place where the owner puts its answers.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      it.data->root_visual, 0, nullptr);
    Session s{c, window, XCB_ATOM_NONE, XCB_ATOM_NONE, XCB_ATOM_NONE, timeoutMs, stop};
    s.clipboard = s.Atom("CLIPBOARD");
    s.property = s.Atom("SORVANE_CLIPBOARD");
    s.incr = s.Atom("INCR");
    const xcb_atom_t meta[] = {s.Atom("TARGETS"), s.Atom("TIMESTAMP"), s.Atom("MULTIPLE"), s.Atom("SAVE_TARGETS")};

    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, s.clipboard), nullptr));
    if (owner && owner->owner == XCB_WINDOW_NONE) {
        sizes.Ok = true;
    } else if (owner) {
        xcb_atom_t type = 0;
        int64_t bytes = 0;
        std::vector<uint8_t> targets;
        if (s.Convert(meta[0], type, bytes, &targets) && type == XCB_ATOM_ATOM) {
            sizes.Ok = true;
            // A trailing piece shorter than one atom is skipped.
            for (size_t i = 0; i + 4 <= targets.size(); i += 4) {
                xcb_atom_t target = 0;
                std::memcpy(&target, targets.data() + i, 4);
                if (std::find(std::begin(meta), std::end(meta), target) != std::end(meta))
                    continue;
                ++sizes.Formats;
                // The format is counted before it is asked for, so one the owner refuses or is too
                // slow to convert adds to Formats but nothing to Bytes.
                if (s.Convert(target, type, bytes))
                    sizes.Bytes += bytes;
            }
        }
    }
    xcb_destroy_window(c, window);
    xcb_disconnect(c);
    return sizes;
}

} // namespace sorvane
