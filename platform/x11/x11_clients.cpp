#include "x11_clients.h"

#include <QByteArrayList>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace sorvane {

namespace {

constexpr uint32_t WM_STATE_NORMAL = 1;
constexpr uint32_t WM_STATE_ICONIC = 3;
constexpr uint32_t SOURCE_PAGER = 2;
constexpr uint32_t NORTH_WEST_GRAVITY = 1;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

Reply<xcb_get_property_reply_t> Property(xcb_connection_t* c, XWindow window, XAtom property, XAtom type,
                                         uint32_t longs = 1024)
{
    return Reply<xcb_get_property_reply_t>(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, longs), nullptr));
}

std::vector<uint32_t> Values32(xcb_connection_t* c, XWindow window, XAtom property, XAtom type)
{
    auto reply = Property(c, window, property, type);
    if (!reply || reply->format != 32)
        return {};
    const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

QByteArray Bytes(xcb_connection_t* c, XWindow window, XAtom property, XAtom type)
{
    auto reply = Property(c, window, property, type);
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

void SendToRoot(xcb_connection_t* c, const void* event)
{
    xcb_send_event(c, 0, X11Root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   static_cast<const char*>(event));
}

class X11ClientWindows final : public ClientWindows {
public:
    XWindow Desktop() override { return X11Root(); }

    std::vector<XWindow> Children(XWindow parent) override
    {
        xcb_connection_t* c = X11Connection();
        if (!c || !parent)
            return {};
        std::vector<XWindow> windows;
        if (parent == X11Root())
            windows = Values32(c, parent, X11Atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW);
        if (windows.empty()) {
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
            if (!tree)
                return {};
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
        // Both lists run from the bottom of the stacking order up.
        std::reverse(windows.begin(), windows.end());
        return windows;
    }

    bool Exists(XWindow window) override
    {
        xcb_connection_t* c = X11Connection();
        return c && window && Attributes(c, window) != nullptr;
    }

    bool Visible(XWindow window) override
    {
        xcb_connection_t* c = X11Connection();
        if (!c || !window)
            return false;
        auto attributes = Attributes(c, window);
        if (!attributes)
            return false;
        if (attributes->map_state != XCB_MAP_STATE_UNMAPPED)
            return true;
        const XAtom wmState = X11Atom("WM_STATE");
        const std::vector<uint32_t> state = Values32(c, window, wmState, wmState);
        return !state.empty() && (state[0] == WM_STATE_NORMAL || state[0] == WM_STATE_ICONIC);
    }

    QString ClassName(XWindow window) override
    {
        xcb_connection_t* c = X11Connection();
        if (!c || !window)
            return {};
        const QList<QByteArray> parts = Bytes(c, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
        return parts.size() > 1 ? QString::fromLocal8Bit(parts[1]) : QString();
    }

    QString Caption(XWindow window) override
    {
        xcb_connection_t* c = X11Connection();
        if (!c || !window)
            return {};
        const QByteArray name = Bytes(c, window, X11Atom("_NET_WM_NAME"), X11Atom("UTF8_STRING"));
        if (!name.isEmpty())
            return QString::fromUtf8(name);
        return QString::fromLatin1(Bytes(c, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
    }

    bool IsShellWindow(XWindow window) override
    {
        xcb_connection_t* c = X11Connection();
        if (!c || !window)
            return false;
        const std::vector<uint32_t> types = Values32(c, window, X11Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM);
        const XAtom dock = X11Atom("_NET_WM_WINDOW_TYPE_DOCK");
        const XAtom desktop = X11Atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        return std::any_of(types.begin(), types.end(), [&](uint32_t t) { return t == dock || t == desktop; });
    }

    XWindow Foreground() override
    {
        xcb_connection_t* c = X11Connection();
        if (!c)
            return 0;
        const std::vector<uint32_t> active = Values32(c, X11Root(), X11Atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
        return active.empty() ? 0 : active[0];
    }

    _result Activate(XWindow window) override
    {
        xcb_connection_t* c = X11Connection();
        if (!c || !window)
            return _UNSUPPORTED;
        return X11RootClientMessage(window, X11Atom("_NET_ACTIVE_WINDOW"), {SOURCE_PAGER, XCB_CURRENT_TIME, 0});
    }

    std::optional<WindowPlacement> Withdraw(XWindow window) override
    {
        xcb_connection_t* c = X11Connection();
        if (!c || !window)
            return std::nullopt;
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, window, X11Root(), 0, 0), nullptr));
        if (!geometry || !origin)
            return std::nullopt;
        WindowPlacement placement;
        placement.geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        placement.states = Values32(c, window, X11Atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
        const std::vector<uint32_t> frame = Values32(c, window, X11Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
        if (frame.size() == 4)
            placement.frame = QMargins(int(frame[0]), int(frame[2]), int(frame[1]), int(frame[3]));
        const auto has = [&](const char* name) {
            return std::find(placement.states.begin(), placement.states.end(), X11Atom(name)) != placement.states.end();
        };
        placement.minimised = has("_NET_WM_STATE_HIDDEN");
        placement.maximised = has("_NET_WM_STATE_MAXIMIZED_VERT") || has("_NET_WM_STATE_MAXIMIZED_HORZ");

        // ICCCM withdrawal: the unmap, and the synthetic UnmapNotify that also
        // reaches the window manager for a minimised (already unmapped) one.
        xcb_unmap_window(c, window);
        xcb_unmap_notify_event_t unmap{};
        unmap.response_type = XCB_UNMAP_NOTIFY;
        unmap.event = X11Root();
        unmap.window = window;
        SendToRoot(c, &unmap);
        xcb_flush(c);
        return placement;
    }

    _result Reveal(XWindow window, const std::optional<WindowPlacement>& placement) override
    {
        xcb_connection_t* c = X11Connection();
        if (!c || !window)
            return _UNSUPPORTED;
        if (!Exists(window))
            return _NOTFOUND;
        if (Visible(window))
            return _OK;
        if (!placement) {
            // Named only by the rescue list: a number that another program's
            // window may have taken meanwhile. Only a withdrawn top-level
            // window is mapped.
            Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
            if (!tree || tree->parent != X11Root())
                return _IGNORE;
        }
        const uint32_t noUserTime = 0;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, X11Atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1,
                            &noUserTime);
        if (placement) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, X11Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                                uint32_t(placement->states.size()), placement->states.data());
            const QRect& g = placement->geometry;
            const uint32_t values[] = {uint32_t(g.x()), uint32_t(g.y()), uint32_t(g.width()), uint32_t(g.height())};
            xcb_configure_window(c, window,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                     XCB_CONFIG_WINDOW_HEIGHT,
                                 values);
        }
        xcb_map_window(c, window);
        if (placement && !placement->maximised) {
            // The window manager places a newly mapped window by its own
            // rules; the recorded place is asked for afterwards: the frame's
            // corner, and the client area's size.
            const QRect& g = placement->geometry;
            const QPoint corner = g.topLeft() - QPoint(placement->frame.left(), placement->frame.top());
            const uint32_t flags = NORTH_WEST_GRAVITY | (0xFu << 8) | (SOURCE_PAGER << 12);
            Discard(X11RootClientMessage(window, X11Atom("_NET_MOVERESIZE_WINDOW"),
                                         {flags, uint32_t(corner.x()), uint32_t(corner.y()), uint32_t(g.width()), uint32_t(g.height())}),
                    "a window manager that ignores the request leaves the window where it maps");
        }
        if (placement && placement->minimised) {
            Discard(X11RootClientMessage(window, X11Atom("WM_CHANGE_STATE"), {WM_STATE_ICONIC}),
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
};

} // namespace

ClientWindows& ClientWindows::Native()
{
    static X11ClientWindows windows;
    return windows;
}

} // namespace sorvane
