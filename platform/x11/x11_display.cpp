/*
 * Borrows the X connection Qt already holds and answers from it for the root window, its depth,
 * atoms and messages to the window manager. Everything rests on X11Connection: where it gives
 * null, the others answer 0, false or _ERROR, except that a message can be sent over a connection
 * handed in. Root and depth come from setup data that xcb keeps locally, so they cost no round
 * trip.
 */
#include "x11_display.h"

#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace sorvane {

namespace {

// The screen number of $DISPLAY (":0.1" → 1), as Xlib and xcb pick it.
int DefaultScreenNumber()
{
    const char* display = std::getenv("DISPLAY");
    if (!display)
        return 0;
    // The dot is searched after the last colon, so one in the host name is not mistaken for the
    // screen: "my.host:0.1" gives 1, ":0" gives 0.
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    return dot ? std::atoi(dot + 1) : 0;
}

xcb_screen_t* DefaultScreen(xcb_connection_t* connection)
{
    int number = DefaultScreenNumber();
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    xcb_screen_t* first = it.data;
    // Counts down while walking: number 1 skips one screen and returns the second. A number past
    // the last screen falls back to the first.
    for (; it.rem; --number, xcb_screen_next(&it)) {
        if (number == 0)
            return it.data;
    }
    return first;
}

} // namespace

xcb_connection_t* X11Connection()
{
    // The cast gives null for an application without a GUI, which has no platform connection.
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

bool X11Available() { return X11Connection() != nullptr; }

XWindow X11Root()
{
    xcb_connection_t* connection = X11Connection();
    xcb_screen_t* screen = connection ? DefaultScreen(connection) : nullptr;
    return screen ? screen->root : 0;
}

int X11RootDepth()
{
    xcb_connection_t* connection = X11Connection();
    xcb_screen_t* screen = connection ? DefaultScreen(connection) : nullptr;
    return screen ? screen->root_depth : 0;
}

XAtom X11Atom(const char* name)
{
    xcb_connection_t* connection = X11Connection();
    if (!connection)
        return 0;
    // Atoms live as long as the server; one connection per process.
    static std::map<std::string, XAtom> cache;
    auto found = cache.find(name);
    if (found != cache.end())
        return found->second;
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    // A failure is not cached, so the next call asks the server again.
    if (!reply)
        return 0;
    const XAtom atom = reply->atom;
    std::free(reply);
    cache.emplace(name, atom);
    return atom;
}

_result X11RootClientMessage(XWindow window, XAtom type, std::initializer_list<uint32_t> data, xcb_connection_t* via)
{
    xcb_connection_t* connection = via ? via : X11Connection();
    // A client message in 32-bit format has room for five values; unused ones stay 0.
    if (!connection || data.size() > 5)
        return _ERROR;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (uint32_t value : data)
        event.data.data32[i++] = value;
    // Waits for the server's verdict, which costs a round trip and also pushes out requests
    // buffered earlier on this connection. Success says nothing about whether the window manager
    // complies.
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, X11Root(),
                                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                           reinterpret_cast<const char*>(&event)));
    if (!error)
        return _OK;
    std::free(error);
    return _ERROR;
}

} // namespace sorvane
