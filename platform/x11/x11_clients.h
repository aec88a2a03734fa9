// Other programs' top-level windows, as the virtual desks see them.
//
// A desk hides a window by withdrawing it the ICCCM way (unmap plus the
// synthetic UnmapNotify to the root), so the window manager lets it go and it
// leaves _NET_CLIENT_LIST and every task bar; its geometry and _NET_WM_STATE
// are recorded first in a WindowPlacement. Showing maps it again with
// _NET_WM_USER_TIME 0 (the window manager gives it no focus), the recorded
// state written beforehand and the geometry asked for afterwards. The X
// server does the unmapping and mapping itself, so a hung client cannot stall
// a switch.
//
// ClientWindows is the small interface the desks use; Native() is the X11
// implementation, tests of the desk logic hand in a fake. Away from X11 the
// native one sees no windows and does nothing. Main (window) thread only.
//
// The native one talks over a connection of its own (X11EventConnection) and
// watches what it has read: the root window's client list and children, and
// on every window it was asked about, mapping and the properties a walk reads
// (WM_STATE, WM_CLASS, captions, window type). What it read stays remembered
// until an event says it changed, so a walk over unchanged windows costs no
// request, and the windows read afresh are read together: every request sent
// first, then the replies collected (one round trip for the lot). Watchers are
// told of every such change; nothing is asked on a timer, since the server
// reports every change of what is watched and a window is watched before its
// properties are read (a change in between still sends its event).
#pragma once

#include "qm_core.h"
#include "x11_display.h"

#include <QMargins>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace sorvane {

// Where a withdrawn window was and how: its client area on the screen, the
// window manager's frame around it and the _NET_WM_STATE atoms it had
// (maximised, minimised, above, ...).
struct WindowPlacement {
    QRect geometry;
    QMargins frame;
    std::vector<XAtom> states;
    bool minimised = false;
    bool maximised = false;
};

class ClientWindows {
public:
    virtual ~ClientWindows() = default;

    // The root window: the desktop every walk starts from.
    virtual XWindow Desktop() = 0;
    // The top-level windows below parent, top of the stacking order first:
    // for the desktop the window manager's client list, without one the
    // root's children; below other windows their children.
    virtual std::vector<XWindow> Children(XWindow parent) = 0;
    virtual bool Exists(XWindow window) = 0;
    // Shown to the user: mapped, or minimised by the window manager (which
    // keeps it managed); withdrawn windows are not.
    virtual bool Visible(XWindow window) = 0;
    // The class part of WM_CLASS.
    virtual QString ClassName(XWindow window) = 0;
    // _NET_WM_NAME, else WM_NAME.
    virtual QString Caption(XWindow window) = 0;
    // A dock (panel, task bar) or the desktop window of a file manager:
    // part of every desk.
    virtual bool IsShellWindow(XWindow window) = 0;

    // changed runs on the window thread whenever what Children(Desktop()),
    // Visible, ClassName, Caption or IsShellWindow answer may have changed.
    // Answers an id for Unwatch; 0 when this implementation cannot tell, and
    // the caller asks again on a timer.
    virtual int Watch(std::function<void()> changed)
    {
        (void)changed;
        return 0;
    }
    virtual void Unwatch(int id) { (void)id; }

    // The active window (_NET_ACTIVE_WINDOW); 0 when none or unknown.
    virtual XWindow Foreground() = 0;
    // Asks the window manager to activate and raise the window.
    virtual _result Activate(XWindow window) = 0;

    // Records the window's placement, then withdraws it; nothing when the
    // window is gone.
    virtual std::optional<WindowPlacement> Withdraw(XWindow window) = 0;
    // Maps a withdrawn window again without focus; with a placement its state
    // and geometry come back, without one (a window named by the rescue list)
    // the window manager places it. A window that is shown already or is no
    // longer a top-level window is left alone.
    virtual _result Reveal(XWindow window, const std::optional<WindowPlacement>& placement) = 0;

    static ClientWindows& Native();
};

} // namespace sorvane
