/*
 * Answers what the desks ask about other programs' windows from a memory that X events keep
 * current. A query enters through Link, which opens the private connection on first use and
 * handles waiting events; Facts and Children then read only what is missing, through Fetch. Handle
 * turns events into Forget or ListChanged, which drop stale entries and tell the watchers.
 * Withdraw and Reveal change windows and drop the remembered facts themselves instead of waiting
 * for the event. Atoms and the root id come over Qt's connection, but both belong to the server
 * and hold on the private one too.
 */
#include "x11_clients.h"

#include "x11_events.h"

#include <QByteArrayList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_map>

namespace sorvane {

namespace {

constexpr uint32_t WM_STATE_NORMAL = 1;
constexpr uint32_t WM_STATE_ICONIC = 3;
constexpr uint32_t SOURCE_PAGER = 2;
constexpr uint32_t NORTH_WEST_GRAVITY = 1;

// xcb hands replies over in malloc memory that the caller owns, so they must be released with
// free, not delete.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// Collects the reply to a request sent earlier. A failed request gives no reply and an absent
// property has format 0; both come out as an empty array.
QByteArray Bytes(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

std::vector<uint32_t> Values32(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The length counts bytes: a reply of 12 bytes holds 3 values.
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

std::vector<uint32_t> Values32(xcb_connection_t* c, XWindow window, XAtom property, XAtom type)
{
    // The limit counts 32-bit units, so at most 1024 values (4096 bytes) are read.
    return Values32(c, xcb_get_property(c, 0, window, property, type, 0, 1024));
}

void SendToRoot(xcb_connection_t* c, const void* event)
{
    // The redirect mask reaches the window manager, which selects it on the root; the notify mask
    // reaches clients that watch the root's children.
    xcb_send_event(c, 0, X11Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   static_cast<const char*>(event));
}

// What a walk reads of a window, remembered until an event says otherwise.
struct WindowFacts {
    // These defaults are also the answer for window 0 or without a connection: not shown, no
    // names.
    bool visible = false;
    bool shell = false;
    QString className, caption;
};

class X11ClientWindows final : public ClientWindows {
public:
    XWindow Desktop() override { return X11Root(); }

    std::vector<XWindow> Children(XWindow parent) override
    {
        // Link comes before the look at clients_, because an event it handles may reset the list.
        xcb_connection_t* c = Link();
        if (!c || !parent)
            return {};
        if (parent != X11Root())
            return TreeChildren(c, parent);
        if (!clients_) {
            std::vector<XWindow> windows = Values32(c, parent, X11Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
            // An empty list counts as no window manager. The flag also tells Handle whether
            // creation, destruction and restacking of the root's children change the list.
            listFromTree_ = windows.empty();
            if (listFromTree_)
                windows = TreeChildren(c, parent);
            else
                std::reverse(windows.begin(), windows.end());  // the list runs from the bottom up
            // Drops what is remembered of windows outside the new list, so facts_ does not grow
            // with every window ever seen. A window dropped here is read again when next asked
            // about.
            std::erase_if(facts_, [&](const auto& entry) {
                return std::find(windows.begin(), windows.end(), entry.first) == windows.end();
            });
            // Reads all new windows in one batch now, so the questions a walk asks about each of
            // them need no round trip of their own.
            Fetch(c, windows);
            clients_ = std::move(windows);
        }
        return *clients_;
    }

    bool Exists(XWindow window) override
    {
        // Asks the server each time instead of the memory: for a destroyed window the request
        // fails and there is no reply.
        xcb_connection_t* c = Link();
        return c && window && Attributes(c, window) != nullptr;
    }

    bool Visible(XWindow window) override { return Facts(window).visible; }
    QString ClassName(XWindow window) override { return Facts(window).className; }
    QString Caption(XWindow window) override { return Facts(window).caption; }
    bool IsShellWindow(XWindow window) override { return Facts(window).shell; }

    int Watch(std::function<void()> changed) override
    {
        if (!Link())
            return 0;
        // Ids start at 1, which keeps 0 free to mean that nothing is watched.
        watchers_.emplace(++lastWatch_, std::move(changed));
        return lastWatch_;
    }

    void Unwatch(int id) override { watchers_.erase(id); }

    XWindow Foreground() override
    {
        xcb_connection_t* c = Link();
        if (!c)
            return 0;
        // Not remembered, so each call costs a round trip. The property can itself hold 0 when no
        // window is active.
        const std::vector<uint32_t> active = Values32(c, X11Root(), X11Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        return active.empty() ? 0 : active[0];
    }

    _result Activate(XWindow window) override
    {
        xcb_connection_t* c = Link();
        if (!c || !window)
            return _UNSUPPORTED;
        // The data are the source of the request, its time and the requester's own active window
        // (0: none). As a pager the request counts as the user's wish. _OK means only that the
        // server took the message, not that the window manager acted on it.
        return X11RootClientMessage(window, X11Atom("_NET_ACTIVE_WINDOW"), {SOURCE_PAGER, XCB_CURRENT_TIME, 0}, c);
    }

    std::optional<WindowPlacement> Withdraw(XWindow window) override
    {
        xcb_connection_t* c = Link();
        if (!c || !window)
            return std::nullopt;
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        // A window's own geometry is relative to its parent, which is the frame under most window
        // managers. A client at (4, 24) inside a frame at (100, 50) reports (4, 24); translating
        // its corner to the root gives (104, 74), the place to record.
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, X11Root(), 0, 0), nullptr));
        if (!geometry || !origin)
            return std::nullopt;
        // Forget tells the watchers at once, before the unmap is sent. Facts they read again here
        // are dropped once more when the UnmapNotify arrives.
        Forget(window);
        WindowPlacement placement;
        placement.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        placement.states = Values32(c, window, X11Atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
        const std::vector<uint32_t> frame = Values32(c, window, X11Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
        // The property runs left, right, top, bottom while QMargins takes left, top, right,
        // bottom: {4, 6, 24, 8} becomes QMargins(4, 24, 6, 8). Without exactly four values the
        // frame stays zero.
        if (frame.size() == 4)
            placement.frame = QMargins(int(frame[0]), int(frame[2]), int(frame[1]), int(frame[3]));
        const auto has = [&](const char* name) {
            return std::find(placement.states.begin(), placement.states.end(), X11Atom(name)) != placement.states.end();
        };
        placement.minimised = has("_NET_WM_STATE_HIDDEN");
        // One maximised direction is enough; Reveal then asks for no position or size after
        // mapping.
        placement.maximised = has("_NET_WM_STATE_MAXIMIZED_VERT") || has("_NET_WM_STATE_MAXIMIZED_HORZ");

        // ICCCM withdrawal: the unmap, and the synthetic UnmapNotify that also
        // reaches the window manager for a minimised (already unmapped) one.
        xcb_unmap_window(c, window);
        xcb_unmap_notify_event_t unmap{};
        unmap.response_type = XCB_UNMAP_NOTIFY;
        unmap.event = X11Root();
        unmap.window = window;
        SendToRoot(c, &unmap);
        // Nothing after this waits for a reply, so without the flush the requests could stay in
        // xcb's output buffer.
        xcb_flush(c);
        return placement;
    }

    _result Reveal(XWindow window, const std::optional<WindowPlacement>& placement) override
    {
        xcb_connection_t* c = Link();
        if (!c || !window)
            return _UNSUPPORTED;
        if (!Exists(window))
            return _NOTFOUND;
        // A minimised window counts as visible, so it is left minimised and its properties stay
        // untouched.
        if (Visible(window))
            return _OK;
        Forget(window);
        if (!placement) {
            // Named only by the rescue list: a number that another program's
            // window may have taken meanwhile. Only a withdrawn top-level
            // window is mapped.
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
            // A window that sits in a window manager's frame or inside another window has a parent
            // other than the root.
            if (!tree || tree->parent != X11Root())
                return _IGNORE;
        }
        // Must be set before the map, since the window manager looks at it when it handles the new
        // window.
        const uint32_t noUserTime = 0;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, X11Atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1,
                            &noUserTime);
        if (placement) {
            // EWMH lets the property be written directly only while the window is withdrawn; once
            // it is mapped the window manager owns the state. So this precedes xcb_map_window.
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, X11Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                                uint32_t(placement->states.size()), placement->states.data());
            const QRect& g = placement->geometry;
            // The values must follow the order of the mask bits: x, y, width, height. A negative x
            // survives the cast, because the server reads the low 16 bits as signed: -10 becomes
            // 0xFFFFFFF6, then 0xFFF6, which is -10 again.
            const uint32_t values[] = {uint32_t(g.x()), uint32_t(g.y()), uint32_t(g.width()), uint32_t(g.height())};
            xcb_configure_window(c, window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 values);
        }
        // The messages below go over the same connection, so the server handles them after this
        // map. Sent over Qt's connection they could overtake it.
        xcb_map_window(c, window);
        if (placement && !placement->maximised) {
            // The window manager places a newly mapped window by its own
            // rules; the recorded place is asked for afterwards: the frame's
            // corner, and the client area's size.
            const QRect& g = placement->geometry;
            // With the client area at (104, 74) and a frame of 4 on the left and 24 on top, the
            // corner is (100, 50).
            const QPoint corner = g.topLeft() - QPoint(placement->frame.left(), placement->frame.top());
            // Gravity sits in the low byte, four bits from bit 8 say that x, y, width and height
            // are all given, and the source starts at bit 12: 0x2F01 in total.
            const uint32_t flags = NORTH_WEST_GRAVITY | (0xFu << 8) | (SOURCE_PAGER << 12);
            Discard(X11RootClientMessage(window, X11Atom("_NET_MOVERESIZE_WINDOW"),
                                         {flags, uint32_t(corner.x()), uint32_t(corner.y()), uint32_t(g.width()), uint32_t(g.height())}, c),
                    "a window manager that ignores the request leaves the window where it maps");
        }
        // ICCCM asks for minimising by a message about a mapped window, so the window is mapped
        // first and minimised afterwards.
        if (placement && placement->minimised) {
            Discard(X11RootClientMessage(window, X11Atom("WM_CHANGE_STATE"), {WM_STATE_ICONIC}, c),
                    "without a window manager the window stays shown");
        }
        xcb_flush(c);
        return _OK;
    }

private:
    static Reply<xcb_get_window_attributes_reply_t> Attributes(xcb_connection_t* c, XWindow window)
    {
        return Reply<xcb_get_window_attributes_reply_t>(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    }

    // The children of parent, top of the stacking order first.
    static std::vector<XWindow> TreeChildren(xcb_connection_t* c, XWindow parent)
    {
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
        if (!tree)
            return {};
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        // The server lists children from the bottom up; walking back from the end turns {10, 11,
        // 12} into {12, 11, 10}.
        return std::vector<XWindow>(std::make_reverse_iterator(children + xcb_query_tree_children_length(tree.get())),
                                    std::make_reverse_iterator(children));
    }

    // The connection, opened on first use with the root window watched; what
    // arrived meanwhile is handled first, and what arrives while the caller
    // waits for replies right afterwards.
    xcb_connection_t* Link()
    {
        if (!events_) {
            if (!X11Available())
                return nullptr;
            // The object is kept even when connecting fails, so that is not tried again;
            // Connection() then stays null and both pump calls do nothing. While X11 is
            // unavailable nothing is created and the next call checks again.
            events_ = std::make_unique<X11EventConnection>([this](const xcb_generic_event_t& event) { Handle(event); });
            if (xcb_connection_t* c = events_->Connection()) {
                // Substructure events report the root's children coming, going and restacking;
                // property changes report the window manager's client list.
                const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, events_->Root(), XCB_CW_EVENT_MASK, &mask);
            }
        }
        // Pumping may run watchers, and these may call back into this class, so remembered data
        // must be looked up after Link and not before.
        events_->Pump();
        events_->PumpSoon();
        return events_->Connection();
    }

    WindowFacts Facts(XWindow window)
    {
        xcb_connection_t* c = Link();
        if (!c || !window)
            return {};
        if (!facts_.count(window))
            Fetch(c, {window});
        // Returned by value, because a later event may erase the entry.
        return facts_[window];
    }

    // Reads what is not remembered of the windows: every request of every
    // window sent before the first reply is awaited. Each window is watched
    // before it is read.
    void Fetch(xcb_connection_t* c, const std::vector<XWindow>& windows)
    {
        // The replies still owed for one window; the second loop collects each cookie once.
        struct Asked {
            XWindow window;
            xcb_get_window_attributes_cookie_t attributes;
            xcb_get_property_cookie_t wmState, wmClass, netName, name, type;
        };
        const XAtom wmState = X11Atom("WM_STATE");
        const XAtom netName = X11Atom("_NET_WM_NAME");
        const XAtom utf8 = X11Atom("UTF8_STRING");
        const XAtom windowType = X11Atom("_NET_WM_WINDOW_TYPE");
        const auto property = [c](XWindow w, XAtom name, XAtom type) { return xcb_get_property(c, 0, w, name, type, 0, 1024); };
        const uint32_t watched = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::vector<Asked> asked;
        for (XWindow w : windows) {
            if (facts_.count(w))
                continue;
            // Selecting events replaces this connection's earlier mask on the window; the root
            // would lose the substructure events that Link chose.
            if (w != events_->Root())  // the root keeps the events chosen for it
                xcb_change_window_attributes(c, w, XCB_CW_EVENT_MASK, &watched);
            asked.push_back({w, xcb_get_window_attributes(c, w), property(w, wmState, wmState),
                             property(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING), property(w, netName, utf8),
                             property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING), property(w, windowType, XCB_ATOM_ATOM)});
        }
        const XAtom dock = X11Atom("_NET_WM_WINDOW_TYPE_DOCK");
        const XAtom desktop = X11Atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        for (const Asked& a : asked) {
            Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(c, a.attributes, nullptr));
            const std::vector<uint32_t> state = Values32(c, a.wmState);
            // WM_CLASS holds two NUL-terminated strings, instance then class. For xterm the split
            // gives "xterm", "XTerm" and an empty rest, so the class is part 1.
            const QList<QByteArray> classParts = Bytes(c, a.wmClass).split('\0');
            const QByteArray utf8Name = Bytes(c, a.netName);
            const QByteArray name = Bytes(c, a.name);
            const std::vector<uint32_t> types = Values32(c, a.type);
            // A window that vanished still gets an entry: its replies are missing and it reads as
            // not visible, without names.
            WindowFacts& facts = facts_[a.window];
            // Shown: mapped, or minimised by the window manager (which keeps it
            // managed); withdrawn windows are not.
            facts.visible = attributes && (attributes->map_state != XCB_MAP_STATE_UNMAPPED ||
                                           (!state.empty() && (state[0] == WM_STATE_NORMAL || state[0] == WM_STATE_ICONIC)));
            facts.className = classParts.size() > 1 ? QString::fromLocal8Bit(classParts[1]) : QString();
            // WM_NAME of type STRING is Latin-1 by ICCCM; a title stored under another type reads
            // as empty here.
            facts.caption = !utf8Name.isEmpty() ? QString::fromUtf8(utf8Name) : QString::fromLatin1(name);
            facts.shell = std::any_of(types.begin(), types.end(), [&](uint32_t t) { return t == dock || t == desktop; });
        }
    }

    void Handle(const xcb_generic_event_t& event)
    {
        const XWindow root = events_->Root();
        // The top bit marks events sent by a client. Masking it off treats them like the server's
        // own, including the synthetic UnmapNotify of Withdraw.
        switch (event.response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (e.window == root) {
                if (e.atom == X11Atom("_NET_CLIENT_LIST_STACKING") || e.atom == X11Atom("_NET_CLIENT_LIST"))
                    ListChanged();
            } else if (e.atom == X11Atom("WM_STATE") || e.atom == XCB_ATOM_WM_CLASS || e.atom == XCB_ATOM_WM_NAME ||
                       e.atom == X11Atom("_NET_WM_NAME") || e.atom == X11Atom("_NET_WM_WINDOW_TYPE")) {
                Forget(e.window);
            }
            break;
        }
        case XCB_MAP_NOTIFY:
            Forget(reinterpret_cast<const xcb_map_notify_event_t&>(event).window);
            break;
        case XCB_UNMAP_NOTIFY:
            Forget(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window);
            break;
        case XCB_DESTROY_NOTIFY:
            Forget(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
            if (listFromTree_)
                ListChanged();
            break;
        case XCB_REPARENT_NOTIFY:
            Forget(reinterpret_cast<const xcb_reparent_notify_event_t&>(event).window);
            if (listFromTree_)
                ListChanged();
            break;
        // Without a window manager's list the root's children are the list,
        // in stacking order.
        case XCB_CREATE_NOTIFY:
        case XCB_CIRCULATE_NOTIFY:
            if (listFromTree_)
                ListChanged();
            break;
        case XCB_CONFIGURE_NOTIFY:
            // A child of the root can be reported twice, through its own mask and through the
            // root's. Only the root's report counts, so one restack resets the list once.
            if (listFromTree_ && reinterpret_cast<const xcb_configure_notify_event_t&>(event).event == root)
                ListChanged();
            break;
        // Errors of unchecked requests also end here, with response type 0, for example when a
        // window vanished before Fetch selected its events.
        default:
            break;
        }
    }

    // What was read of the window is stale; watchers are told when it was
    // one they can have seen.
    void Forget(XWindow window)
    {
        // The second report of the same change finds no entry, so it tells nobody unless the
        // window was read again in between.
        if (facts_.erase(window))
            Tell();
    }

    void ListChanged()
    {
        clients_.reset();
        Tell();
    }

    void Tell()
    {
        // A watcher may unwatch while told.
        const std::map<int, std::function<void()>> watchers = watchers_;
        // The copy still calls a watcher that an earlier one removed in this round, so whatever a
        // callback uses must outlast the round.
        for (const auto& [id, changed] : watchers)
            changed();
    }

    std::unique_ptr<X11EventConnection> events_;
    // An entry means the window's events were selected before it was read, so a change to these
    // facts brings an event that erases it.
    std::unordered_map<XWindow, WindowFacts> facts_;
    // Unset means the list must be read again; an empty vector is a valid answer.
    std::optional<std::vector<XWindow>> clients_;  // the desktop's children, top first
    bool listFromTree_ = true;  // no window manager's list: the root's children
    std::map<int, std::function<void()>> watchers_;
    int lastWatch_ = 0;
};

} // namespace

// One instance serves the whole process, so its callers share one connection and one memory.
// Constructing it opens nothing; the first query does.
ClientWindows& ClientWindows::Native()
{
    static X11ClientWindows windows;
    return windows;
}

} // namespace sorvane
