/*
 * Lets a test act on the X server from outside while the engine in the same process goes on
 * receiving its events. Waiting for a condition or for a program to end is done by polling with
 * Qt's event loop running, and the xprop helper is built on the same program runner. The client's
 * requests work differently: each blocks until the server has answered, without running that loop.
 * They share the connection and the root window found by the constructor, so they need a
 * connection that succeeded.
 */
#include "x11_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <string>

namespace sorvane::test {

// The condition is tested before the clock, so one that already holds returns at once without
// handling any event. It is called again on each pass and must bear that. The limit can be overrun
// by about one pass.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() returns at once when nothing is pending; without this pause the loop
        // would keep a processor core busy.
        QThread::msleep(5);
    }
    return true;
}

int RunTool(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return -1;
    // Polls instead of calling waitForFinished(), which would block this thread: a key pressed by
    // xdotool could then not reach the engine's handler meanwhile. On a timeout the QProcess
    // destructor kills the program.
    if (!WaitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(10)))
        return -1;
    // Reached only once the program has ended, so after either early return the caller's string is
    // left as it was.
    if (output)
        *output = QString::fromLocal8Bit(process.readAllStandardOutput());
    // A crash gives -1 too, so a caller cannot tell it from a program that did not start.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString Xprop(uint32_t window, const QStringList& properties)
{
    QString output;
    // The exit code is dropped: if xprop cannot start, the answer is simply an empty string.
    RunTool(QStringLiteral("xprop"), QStringList{QStringLiteral("-id"), QString::number(window)} + properties, &output);
    return output;
}

XClient::XClient()
{
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        // xcb_connect() returns an object even on failure, and it has to be released like a good
        // one. The null set afterwards is what makes Connected() false and keeps the destructor
        // from releasing it twice.
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps to the screen named by the display string: ":0.1" gives number 1 and so one step from
    // the first screen.
    for (; screenNumber > 0 && it.rem; --screenNumber)
        xcb_screen_next(&it);
    root_ = it.data->root;
}

XClient::~XClient()
{
    if (connection_)
        xcb_disconnect(connection_);
}

bool XClient::GrabKey(uint32_t keysym, uint16_t modifiers)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection_);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    // False from the start when no key of the current layout produces the keysym.
    bool granted = codes && codes[0] != XCB_NO_SYMBOL;
    // A keysym can sit on several keys, and one refusal makes the whole answer false. Keys granted
    // before or after it stay grabbed until this client disconnects, so a temporary XClient gives
    // its grabs back at the end of the statement.
    for (xcb_keycode_t* code = codes; code && *code != XCB_NO_SYMBOL; ++code) {
        xcb_generic_error_t* error = xcb_request_check(
            connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers, *code, XCB_GRAB_MODE_ASYNC,
                                              XCB_GRAB_MODE_ASYNC));
        granted = granted && !error;
        std::free(error);
    }
    std::free(codes);
    xcb_key_symbols_free(symbols);
    return granted;
}

std::pair<int, int> XClient::Origin(uint32_t window)
{
    // Translates the window's own (0, 0) into root coordinates, so the result holds however deeply
    // a window manager has nested the window. A failed request gives (-1, -1).
    xcb_translate_coordinates_reply_t* reply =
        xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
    std::pair<int, int> origin{reply ? reply->dst_x : -1, reply ? reply->dst_y : -1};
    std::free(reply);
    return origin;
}

std::vector<std::array<int, 4>> XClient::ShapeRectangles(uint32_t window)
{
    std::vector<std::array<int, 4>> result;
    xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(
        connection_, xcb_shape_get_rectangles(connection_, window, XCB_SHAPE_SK_BOUNDING), nullptr);
    if (!reply)
        return result;
    // Points into the reply, so the rectangles must be copied out before the reply is freed.
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        result.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    std::free(reply);
    return result;
}

bool XClient::AddMode(int width, int height, uint32_t dotClock, int htotal, int vtotal)
{
    xcb_randr_get_screen_resources_current_reply_t* resources = xcb_randr_get_screen_resources_current_reply(
        connection_, xcb_randr_get_screen_resources_current(connection_, root_), nullptr);
    if (!resources || xcb_randr_get_screen_resources_current_outputs_length(resources) == 0) {
        std::free(resources);
        return false;
    }
    // The id is copied here because the list belongs to the reply freed on the next line.
    const xcb_randr_output_t output = xcb_randr_get_screen_resources_current_outputs(resources)[0];
    std::free(resources);

    // Modes stay with the server: a name of this process's own lets the tests
    // run again on the same server.
    static int made = 0;
    // The counter keeps two calls with equal timings apart within one process: the names then end
    // in _1 and _2.
    const std::string name = std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(dotClock) +
                             "_" + std::to_string(getpid()) + "_" + std::to_string(++made);
    xcb_randr_mode_info_t info{};
    info.width = uint16_t(width);
    info.height = uint16_t(height);
    info.dot_clock = dotClock;
    info.htotal = uint16_t(htotal);
    info.vtotal = uint16_t(vtotal);
    info.hsync_start = uint16_t(width + 8);
    info.hsync_end = uint16_t(width + 16);
    info.vsync_start = uint16_t(height + 2);
    info.vsync_end = uint16_t(height + 4);
    info.name_len = uint16_t(name.size());
    xcb_generic_error_t* error = nullptr;
    xcb_randr_create_mode_reply_t* created = xcb_randr_create_mode_reply(
        connection_, xcb_randr_create_mode(connection_, root_, info, uint32_t(name.size()), name.c_str()), &error);
    bool added = created && !error;
    // Creating a mode only makes it known to the server; it must also be attached to an output
    // before it can be used there. If that second step is refused, the answer is false.
    if (added) {
        xcb_generic_error_t* addError =
            xcb_request_check(connection_, xcb_randr_add_output_mode_checked(connection_, output, created->mode));
        added = !addError;
        std::free(addError);
    }
    std::free(error);
    std::free(created);
    return added;
}

std::pair<int, int> XClient::RootSize()
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), nullptr);
    std::pair<int, int> size{geometry ? geometry->width : 0, geometry ? geometry->height : 0};
    std::free(geometry);
    return size;
}

} // namespace sorvane::test
