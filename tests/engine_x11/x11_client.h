// Test helpers for the X11 tests: a second X client of its own (to hold grabs
// or read window state as another program would), xprop, xdotool, and waiting
// with the event loop running.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

struct xcb_connection_t;

namespace sorvane::test {

// Runs the event loop until done() holds or the time is up; answers done().
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5));

// Runs a program to its end with the event loop running; answers its exit code
// (-1 when it could not start or did not end in time) and its standard output.
int RunTool(const QString& program, const QStringList& arguments, QString* output = nullptr);

// xprop -id window property... → the output lines.
QString Xprop(uint32_t window, const QStringList& properties);

// Another client of the same X server.
class XClient {
public:
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool Connected() const { return connection_ != nullptr; }
    xcb_connection_t* Connection() const { return connection_; }
    uint32_t Root() const { return root_; }

    // Grabs keysym with modifiers on the root window, as a hot-key program
    // would; answers whether the server granted it.
    bool GrabKey(uint32_t keysym, uint16_t modifiers);
    // Where the window's top-left corner is on the screen.
    std::pair<int, int> Origin(uint32_t window);
    // The window's bounding shape as rectangles (x, y, width, height).
    std::vector<std::array<int, 4>> ShapeRectangles(uint32_t window);
    // Adds a mode with these timings to the first output (like xrandr
    // --newmode/--addmode), under a new name each time; answers false when
    // the server refused.
    bool AddMode(int width, int height, uint32_t dotClock, int htotal, int vtotal);
    // The root window's size.
    std::pair<int, int> RootSize();

private:
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
};

} // namespace sorvane::test
