// A connection of its own to the X server, for a facility that watches what
// other clients do (their windows, the keyboard) instead of asking again on a
// timer.
//
// Why not Qt's connection: Qt reads its connection on a thread of its own,
// and every reply a poller waits for there wakes that thread as well as the
// window thread; events selected on the root window would also reach Qt's own
// handlers (a ConfigureNotify of any top-level window makes it re-read the
// screens). On a private connection the facility selects exactly the events
// it needs, and its requests and replies cost nobody else a wake-up.
//
// Events are read on the window thread: when the socket has data (a socket
// notifier) and whenever Pump() is called. A wait for a reply may move events
// from the socket into xcb's queue, where the notifier no longer sees them, so
// a facility calls Pump() before it trusts what it remembers, and PumpSoon()
// whenever it sends requests: what was queued meanwhile is then handled as
// soon as the current work is done.
// A broken connection stops the notifier (no busy loop on a closed socket).
#pragma once

#include "x11_display.h"

#include <QObject>

#include <xcb/xcb.h>

#include <functional>

class QSocketNotifier;

namespace sorvane {

class X11EventConnection final : public QObject {
public:
    using Handler = std::function<void(const xcb_generic_event_t& event)>;

    // Connects to the display Qt uses ($DISPLAY); Connection() is null when
    // that fails or the application does not run on X11.
    explicit X11EventConnection(Handler handler);
    ~X11EventConnection() override;

    xcb_connection_t* Connection() const { return connection_; }
    XWindow Root() const { return root_; }

    // Hands every event that has arrived to the handler.
    void Pump();
    // Pump() from the event loop, once however often asked before it runs.
    void PumpSoon();

private:
    Handler handler_;
    xcb_connection_t* connection_ = nullptr;
    XWindow root_ = 0;
    QSocketNotifier* notifier_ = nullptr;
    bool pumpPosted_ = false;
};

} // namespace sorvane
