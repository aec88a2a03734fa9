/*
 * Owns a private X connection and feeds its events to one handler. Pump does the reading and is
 * reached from the socket notifier, from direct calls and from the queued call of PumpSoon. If
 * connecting fails, connection_ stays null and both pump calls return at once.
 */
#include "x11_events.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

namespace sorvane {

X11EventConnection::X11EventConnection(Handler handler) : handler_(std::move(handler))
{
    if (!X11Available())
        return;
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, which must still be released.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (; it.rem && screenNumber > 0; --screenNumber)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = it.data->root;
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11EventConnection::Pump);
}

X11EventConnection::~X11EventConnection()
{
    // The notifier goes first, while the descriptor it watches is still open.
    delete notifier_;
    if (connection_)
        xcb_disconnect(connection_);
}

void X11EventConnection::Pump()
{
    if (!connection_)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        handler_(*event);
        std::free(event);
    }
    if (xcb_connection_has_error(connection_))
        notifier_->setEnabled(false);
}

void X11EventConnection::PumpSoon()
{
    if (!connection_ || pumpPosted_)
        return;
    pumpPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before pumping, so a handler that sends requests can post another round.
            pumpPosted_ = false;
            Pump();
        },
        Qt::QueuedConnection);
}

} // namespace sorvane
