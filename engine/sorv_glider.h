// The docking window of a sentinel (TGLIDER).
//
// A borderless tool window (Qt::Tool | FramelessWindowHint) with no task-bar
// and no pager entry, on every workspace, WM_CLASS class "TGLIDER" and title
// "_glider". It hosts one child widget, the sentinel's panel, which always
// fills it. The user moves it by dragging with the left button and resizes it
// at 5-pixel edges; both run inside the program (never the window manager's
// move loop), with snapping to the screen edges and to the other gliders
// computed on the proposed rectangle by SnapGlider. Snapping and group moves
// follow the user's drags only: the program's own moves and resizes are
// applied as given. While Shift is held during a drag (or a left-edge resize)
// every other glider moves by the same offset, relative to where each stood
// when the drag began; as the program's moves never snap nor carry others
// along, a group move cannot set off another. Resizing does not snap; the
// minimum size is 18 × 18.
//
// Glue 0 / 1 / 2 = stays on top / normal / stays on bottom, switched in place
// on the native window (QWindow::setFlags, no re-creation); any other value
// acts as normal. Alpha is the window's opacity property (shown by a
// compositing manager). A
// keyed-out background is an X shape mask of the pixels that differ from the
// back colour, rebuilt after every repaint while the background is keyed out;
// as on the desktops where the panel's back colour is the key, the panel keeps
// its colour and only pixels of exactly that colour vanish. A minimised glider
// is restored at once; only close requests from outside (window manager,
// Alt+F4) are refused, the program's own close() works.
//
// The glider holds the four window settings the sentinel stores (Glue, Back
// Color, Transparency, Opaque); the sentinel reads and writes them here. What
// the glider needs to know of its sentinel comes through the hook members.
// The engine adds its popup menu's actions to every glider (addActions), so
// their shortcuts work while a glider is active.
#pragma once

#include "draw_color.h"
#include "qm_core.h"
#include "x11_window.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

namespace sorvane {

class TGLIDER;

// --- the pure geometry ---------------------------------------------------------

struct SnapContext {
    QSize Screen;          // the whole screen (not the work area); origin 0, 0
    int Stick = 10;        // snapping distance
    bool Control = false;  // held: no snapping to other windows
    bool Shift = false;    // held (group move): likewise
};

// The position of a glider dropped at proposed: first the screen edges
// (|distance| ≤ Stick), then, unless Control or Shift is held, the nearest
// edge of another window (|offset| < Stick, the two overlapping on the other
// axis; equal offsets go to the window whose centre is nearer), and after a
// snap on one axis only, the aligned tops/bottoms or lefts/rights.
QPoint SnapGlider(const QRect& proposed, const std::vector<QRect>& others, const SnapContext& context);

enum _glideredge : int { GLIDER_EDGE_NONE = 0, GLIDER_EDGE_LEFT, GLIDER_EDGE_RIGHT, GLIDER_EDGE_TOP, GLIDER_EDGE_BOTTOM };

inline constexpr int GLIDER_EDGE_WIDTH = 5;
inline constexpr QSize GLIDER_MINIMUM_SIZE{18, 18};

// The sizing edge under a point of a window of the given size: right, else
// left, within 5 pixels; top and bottom only when vertical resizing is
// allowed (a horizontal sentinel with speeders).
_glideredge GliderHitTest(QPoint point, QSize size, bool verticalResize);
// The rectangle after dragging an edge by delta, kept at the minimum size
// (the opposite edge never moves).
QRect ResizeGlider(const QRect& start, _glideredge edge, QPoint delta, QSize minimum = GLIDER_MINIMUM_SIZE);

// How much of a glider must lie on one screen for the user to catch it with
// the mouse: a square of the minimum size.
inline constexpr int GLIDER_GRIP = 18;

// Where a glider stored at bounds comes back. A size below minimum is raised
// to it. A rectangle that shares less than a grip (GLIDER_GRIP in both
// directions) with every screen, as stored positions of another monitor
// set-up do, is moved onto the nearest screen (the smallest distance; the
// first on a tie) just far enough to lie on it whole, or to its top-left
// corner where it is larger than the screen. Without screens only the size
// changes.
QRect PlaceGliderOnScreens(const QRect& bounds, const std::vector<QRect>& screens, QSize minimum = GLIDER_MINIMUM_SIZE);

// --- what all gliders share ------------------------------------------------------

class GliderBoard {
public:
    explicit GliderBoard(WindowShell& shell = WindowShell::Native());

    int Stick() const { return stick_; }
    void SetStick(int stick) { stick_ = stick; }
    bool Lock() const { return lock_; }
    void SetLock(bool lock) { lock_ = lock; }

    // The screen size snapping uses; by default the primary screen's.
    std::function<QSize()> ScreenSize;
    // Every screen's rectangle on the desktop; by default Qt's screens.
    std::function<std::vector<QRect>()> Screens;

    // Every glider of the board, in creation order.
    const std::vector<TGLIDER*>& Gliders() const { return gliders_; }
    WindowShell& Shell() const { return shell_; }

private:
    friend class TGLIDER;
    WindowShell& shell_;
    int stick_ = 10;
    bool lock_ = false;
    std::vector<TGLIDER*> gliders_;
};

// --- the window ------------------------------------------------------------------

class TGLIDER : public QWidget {
public:
    explicit TGLIDER(GliderBoard& board);
    ~TGLIDER() override;

    // The sentinel's panel; the glider takes it as its child.
    void SetSentinel(QWidget* panel);

    // Puts the window where its settings say, brought onto the board's
    // screens and up to its minimum size (PlaceGliderOnScreens).
    void SetStoredBounds(const QRect& stored);
    QWidget* Sentinel() const { return sentinel_; }

    int Glue() const { return glue_; }
    // Sets the window's layer without activating, moving or sizing it; going
    // to or from the bottom raises the other gliders that stay on top again.
    // The transparency is applied again.
    _result UpdateGlue(int glue);

    TColor BackColor() const { return backColor_; }
    // Stores the colour and hands it to the sentinel (OnBackColor); with
    // reapply the colour key follows it.
    void SetBackColor(TColor color, bool reapply);

    int Transparency() const { return transparency_; }
    bool Opaque() const { return opaque_; }
    // Alpha 0..255 (clamped) and the background mode: shown, or keyed out.
    _result SetTransparency(int alpha, bool backgroundShown);

    // Hooks the sentinel connects.
    std::function<bool()> IsArranging;          // its splitting or re-arrange mark: no snapping
    std::function<bool()> IsSplitting;          // a speeder splitter is dragged: no sizing edges
    std::function<bool()> CanResizeVertically;  // horizontal with at least one speeder
    std::function<void(QPoint inSentinel, QPoint onScreen)> OnRightClick;  // the engine's BuildMenu
    std::function<void(TColor)> OnBackColor;    // the sentinel's SetBackColor

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Drag { None, Move, Resize };

    void BeginDrag(Drag kind, _glideredge edge, QPoint globalPos, QPoint localPos);
    void DragTo(QPoint globalPos, Qt::KeyboardModifiers modifiers);
    void EndDrag();
    void MoveGroup();
    _glideredge EdgeAt(QPoint point) const;
    void ShowEdge(_glideredge edge);
    std::vector<QRect> OtherVisibleRects() const;
    void ApplyLayer();
    void ApplyColorKey();
    void ScheduleShape();

    GliderBoard& board_;
    QPointer<QWidget> sentinel_;
    QPointer<QWindow> filteredWindow_;
    QPoint requested_;  // where the program last put the window

    int glue_ = 0;
    TColor backColor_;
    int transparency_ = 255;
    bool opaque_ = true;

    Drag drag_ = Drag::None;
    _glideredge dragEdge_ = GLIDER_EDGE_NONE;
    QPoint dragStartCursor_;
    QRect dragStartRect_;
    QPoint appliedOrigin_;  // where the last drag step put the window
    QPoint groupOffset_;    // how far the others have followed
    std::vector<std::pair<QPointer<TGLIDER>, QPoint>> groupStart_;
    _glideredge cursorEdge_ = GLIDER_EDGE_NONE;

    bool shapePending_ = false;
    WId shapedWindow_ = 0;  // the native window that has shape_
    QRegion shape_;
};

} // namespace sorvane
