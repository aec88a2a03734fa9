/*
 * Sets window-manager properties and shapes of top-level windows directly through xcb, and builds
 * the region of an image that differs from a key colour. The shell methods share one pattern: they
 * get the connection and the native window id, give up if either is missing, then talk to the
 * server, where Checked turns an X error into a result code. RegionWithoutColor needs no server
 * and yields a region in the form that SetShape takes.
 */
#include "x11_window.h"

#include "x11_display.h"

#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace sorvane {

namespace {

constexpr uint32_t ALL_DESKTOPS = 0xFFFFFFFFu;
constexpr uint32_t NET_WM_STATE_ADD = 1;
// Tells the window manager that a normal application is asking, not a pager.
constexpr uint32_t SOURCE_APPLICATION = 1;

// The native window of a QWindow, 0 when it has none yet (never creates one).
XWindow NativeWindow(QWindow* window)
{
    // The handle is tested first because winId() would create the native window.
    return window && window->handle() ? XWindow(window->winId()) : 0;
}

_result Checked(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    // Waits for the server, so a refused request is known before the caller goes on.
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    if (!error)
        return _OK;
    std::free(error);
    return _ERROR;
}

bool IsMapped(xcb_connection_t* connection, XWindow window)
{
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    // A window mapped below an unmapped parent counts as mapped. A failed query counts as
    // unmapped, and SetDockState then writes the properties itself.
    const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(attributes);
    return mapped;
}

class X11WindowShell final : public WindowShell {
public:
    _result SetDockState(QWindow* window) override
    {
        xcb_connection_t* connection = X11Connection();
        const XWindow id = NativeWindow(window);
        if (!connection || !id)
            return _UNSUPPORTED;
        const XAtom netWmState = X11Atom("_NET_WM_STATE");
        const XAtom netWmDesktop = X11Atom("_NET_WM_DESKTOP");
        const XAtom wanted[] = {X11Atom("_NET_WM_STATE_SKIP_TASKBAR"), X11Atom("_NET_WM_STATE_SKIP_PAGER"),
                                X11Atom("_NET_WM_STATE_STICKY")};
        if (IsMapped(connection, id)) {
            // One _NET_WM_STATE message has room for two atoms, so the sticky state takes a second
            // one.
            _result r = X11RootClientMessage(id, netWmState, {NET_WM_STATE_ADD, wanted[0], wanted[1], SOURCE_APPLICATION});
            if (r == _OK)
                r = X11RootClientMessage(id, netWmState, {NET_WM_STATE_ADD, wanted[2], 0, SOURCE_APPLICATION});
            if (r == _OK)
                r = X11RootClientMessage(id, netWmDesktop, {ALL_DESKTOPS, SOURCE_APPLICATION});
            return r;
        }
        // Unmapped: merge into the state already written (Qt writes its own
        // atoms there too) and write the desktop.
        std::vector<XAtom> atoms;
        // The property is replaced as a whole below, so the atoms already in it have to be read
        // first or they would be lost. If it does not exist, the reply has format 0 and the list
        // starts out empty.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, netWmState, XCB_ATOM_ATOM, 0, 64), nullptr);
        if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* values = static_cast<const XAtom*>(xcb_get_property_value(reply));
            atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        for (XAtom atom : wanted) {
            if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
                atoms.push_back(atom);
        }
        _result r = Checked(connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, id, netWmState,
                                                                    XCB_ATOM_ATOM, 32, uint32_t(atoms.size()),
                                                                    atoms.data()));
        if (r == _OK)
            r = Checked(connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, id, netWmDesktop,
                                                                XCB_ATOM_CARDINAL, 32, 1, &ALL_DESKTOPS));
        return r;
    }

    _result SetOpacity(QWindow* window, int alpha) override
    {
        xcb_connection_t* connection = X11Connection();
        const XWindow id = NativeWindow(window);
        if (!connection || !id)
            return _UNSUPPORTED;
        const XAtom opacity = X11Atom("_NET_WM_WINDOW_OPACITY");
        alpha = std::clamp(alpha, 0, 255);
        if (alpha == 255)
            return Checked(connection, xcb_delete_property_checked(connection, id, opacity));
        // Stretches 0..255 over the full 32-bit range: 128 becomes 0x80808080. The product is
        // formed as a double because it would overflow 32 bits.
        const uint32_t value = uint32_t(std::lround(alpha * double(0xFFFFFFFFu) / 255));
        return Checked(connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, id, opacity,
                                                               XCB_ATOM_CARDINAL, 32, 1, &value));
    }

    std::optional<QPoint> Origin(QWindow* window) override
    {
        xcb_connection_t* connection = X11Connection();
        const XWindow id = NativeWindow(window);
        if (!connection || !id)
            return std::nullopt;
        // The window's own point (0, 0) is converted to root coordinates, so the result is the
        // corner of the contents, not of a frame around them.
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, id, X11Root(), 0, 0), nullptr);
        if (!reply)
            return std::nullopt;
        const QPoint origin(reply->dst_x, reply->dst_y);
        std::free(reply);
        return origin;
    }

    _result SetWindowClass(QWindow* window, const QString& instance, const QString& className) override
    {
        xcb_connection_t* connection = X11Connection();
        const XWindow id = NativeWindow(window);
        if (!connection || !id)
            return _UNSUPPORTED;
        QByteArray value = instance.toLocal8Bit();
        // WM_CLASS is two strings, each with its closing zero, and both zeros count in the length:
        // "a" and "Bc" give five bytes.
        value.append('\0').append(className.toLocal8Bit()).append('\0');
        return Checked(connection, xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, id,
                                                               XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                                                               uint32_t(value.size()), value.constData()));
    }

    _result SetShape(QWindow* window, const QRegion& region) override
    {
        xcb_connection_t* connection = X11Connection();
        const XWindow id = NativeWindow(window);
        if (!connection || !id)
            return _UNSUPPORTED;
        std::vector<xcb_rectangle_t> rectangles;
        rectangles.reserve(size_t(region.rectCount()));
        for (const QRect& r : region) {
            rectangles.push_back(
                {int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
        }
        // YX_BANDED promises rectangles sorted by top, then left, in bands of equal height, which
        // is the order QRegion iterates in. An empty region sends no rectangles and leaves nothing
        // of the window visible; ClearShape is the way back to the full one.
        return Checked(connection, xcb_shape_rectangles_checked(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                                                                XCB_CLIP_ORDERING_YX_BANDED, id, 0, 0,
                                                                uint32_t(rectangles.size()), rectangles.data()));
    }

    _result ClearShape(QWindow* window) override
    {
        xcb_connection_t* connection = X11Connection();
        const XWindow id = NativeWindow(window);
        if (!connection || !id)
            return _UNSUPPORTED;
        // A mask of None removes the shape rather than setting an empty one.
        return Checked(connection,
                       xcb_shape_mask_checked(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, id, 0, 0, XCB_NONE));
    }
};

} // namespace

WindowShell& WindowShell::Native()
{
    static X11WindowShell shell;
    return shell;
}

QRegion RegionWithoutColor(const QImage& image, QRgb key)
{
    // A fixed format with 32 bits per pixel is what the cast of each line to QRgb relies on.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    const QRgb keyColor = key & RGB_MASK;
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> band, row;  // runs as (first x, past-the-end x)
    int bandTop = 0;
    // The bottom is past the end: a band opened at 0 and closed at 2 is two rows high. A band
    // without runs adds nothing.
    auto closeBand = [&](int bottom) {
        for (const auto& [from, to] : band)
            rects.emplace_back(from, bandTop, to - from, bottom - bandTop);
    };
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        row.clear();
        for (int x = 0; x < pixels.width();) {
            if ((line[x] & RGB_MASK) == keyColor) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < pixels.width() && (line[x] & RGB_MASK) != keyColor)
                ++x;
            row.emplace_back(from, x);
        }
        // Take rows .XX., .XX. and XXXX, where X differs from the key. The third row closes the
        // first band as a 2 by 2 rectangle at (1, 0), and itself becomes 4 by 1 at (0, 2). The
        // band starts out empty, so leading rows of pure key colour change nothing.
        if (row != band) {
            closeBand(y);
            band = row;
            bandTop = y;
        }
    }
    // The last band has no differing row after it, so it is closed at the image's lower edge.
    closeBand(pixels.height());
    QRegion region;
    // setRects wants rectangles sorted by top and left, without overlap, and of equal height where
    // the tops are equal. Closing the bands from top to bottom, with runs from left to right,
    // gives that order.
    if (!rects.empty())
        region.setRects(rects.data(), int(rects.size()));
    return region;
}

} // namespace sorvane
