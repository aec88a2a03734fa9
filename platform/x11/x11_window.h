// Window-manager state of our own top-level windows.
//
// WindowShell is the small interface the engine's windows use; Native() is
// the X11 implementation, tests hand in a fake. Calls on a window that has no
// native window yet, or when the application does not run on X11, do nothing
// and answer _UNSUPPORTED.
#pragma once

#include "qm_core.h"

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QString>

#include <optional>

class QWindow;

namespace sorvane {

class WindowShell {
public:
    virtual ~WindowShell() = default;

    // No task-bar and no pager entry, on every workspace:
    // _NET_WM_STATE_SKIP_TASKBAR, _SKIP_PAGER and _STICKY, and _NET_WM_DESKTOP
    // 0xFFFFFFFF. On a window that is not mapped the properties are written
    // (the window manager reads them when it maps the window, and removes them
    // when it is withdrawn, so call this before every show); on a mapped one
    // the window manager is asked with client messages.
    virtual _result SetDockState(QWindow* window) = 0;

    // _NET_WM_WINDOW_OPACITY from an alpha of 0..255; 255 removes it (fully
    // opaque). Shown by a compositing manager. (Qt writes it only for windows
    // that are not mapped yet.)
    virtual _result SetOpacity(QWindow* window, int alpha) = 0;

    // Where the window's top-left corner really is on the screen, asked of
    // the server (Qt's own idea can lag behind the window manager's moves).
    virtual std::optional<QPoint> Origin(QWindow* window) = 0;

    // WM_CLASS (instance and class name).
    virtual _result SetWindowClass(QWindow* window, const QString& instance, const QString& className) = 0;

    // The window's bounding shape: only the region is drawn and takes input.
    virtual _result SetShape(QWindow* window, const QRegion& region) = 0;
    // Back to the plain rectangle.
    virtual _result ClearShape(QWindow* window) = 0;

    // The X11 implementation (one per process).
    static WindowShell& Native();
};

// The region of the pixels of image whose colour differs from key (alpha
// ignored), as row runs; equal neighbouring rows are merged into one band.
QRegion RegionWithoutColor(const QImage& image, QRgb key);

} // namespace sorvane
