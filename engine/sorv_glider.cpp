/*
 * Moves, sizes, layers and shapes the frameless docking windows. Pure functions compute snapped,
 * resized and on-screen rectangles, and the window class feeds them from mouse events and stored
 * settings. A drag runs from BeginDrag, which records the start, through DragTo, which recomputes
 * everything from that start, to EndDrag. The filter on the native window sees the mouse before
 * the child widgets; a left press that no child accepts arrives in mousePressEvent. Gliders find
 * each other through the shared GliderBoard, which must outlive them.
 */
#include "sorv_glider.h"

#include "qm_trace.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace sorvane {

namespace {

// Larger than any offset on a real desktop, so the first candidate replaces it.
constexpr int NO_OFFSET = 1000000;

// One past the last pixel, unlike QRect::right(): x = 100 and width = 50 give 150, not 149. Two
// windows that touch thus have an offset of exactly 0.
int RightOf(const QRect& r) { return r.x() + r.width(); }
int BottomOf(const QRect& r) { return r.y() + r.height(); }

// The nearer partner along one axis: the smallest |offset|, on a tie the
// window whose centre is nearer on the other axis.
struct Partner {
    // Points into the vector being searched, so a Partner must not outlive it.
    const QRect* rect = nullptr;
    int offset = NO_OFFSET;
    int centreDistance = 0;

    void Consider(const QRect& candidate, int candidateOffset, int distance)
    {
        const int a = std::abs(candidateOffset), b = std::abs(offset);
        // Offsets compare by size without sign, so -4 beats 6. When the centre distances are equal
        // too, the earlier candidate stays.
        if (a < b || (a == b && rect && distance < centreDistance)) {
            rect = &candidate;
            offset = candidateOffset;
            centreDistance = distance;
        }
    }
};

} // namespace

// --- geometry --------------------------------------------------------------------

QPoint SnapGlider(const QRect& proposed, const std::vector<QRect>& others, const SnapContext& c)
{
    const int w = proposed.width(), h = proposed.height(), stick = c.Stick;
    int x = proposed.x(), y = proposed.y();

    // With Stick 10, a screen 1920 wide and w = 200, x = 1715 ends 5 pixels short of the right
    // edge and becomes 1720. The left edge is tested first and wins when both are in reach.
    if (std::abs(x) <= stick)
        x = 0;
    else if (std::abs(x + w - c.Screen.width()) <= stick)
        x = c.Screen.width() - w;
    if (std::abs(y) <= stick)
        y = 0;
    else if (std::abs(y + h - c.Screen.height()) <= stick)
        y = c.Screen.height() - h;

    if (c.Control || c.Shift)
        return {x, y};

    // The search starts from the position after screen snapping, so a neighbour can still pull the
    // window off a screen edge by a few pixels.
    Partner horizontal, vertical;
    const int centreX = x + w / 2, centreY = y + h / 2;
    for (const QRect& r : others) {
        const int yDistance = std::abs(r.y() + r.height() / 2 - centreY);
        // An offset is what must be added to x to make the edges meet: x = 100, w = 50 and a
        // neighbour at 156 give 6. The next call tries this window's left edge against the
        // neighbour's right one.
        horizontal.Consider(r, r.x() - (x + w), yDistance);
        horizontal.Consider(r, RightOf(r) - x, yDistance);
        const int xDistance = std::abs(r.x() + r.width() / 2 - centreX);
        vertical.Consider(r, r.y() - (y + h), xDistance);
        vertical.Consider(r, BottomOf(r) - y, xDistance);
    }

    bool snappedX = false, snappedY = false;
    // The >= tests let windows that merely touch on the other axis count as overlapping, so corner
    // to corner still snaps.
    if (const QRect* q = horizontal.rect; q && std::abs(horizontal.offset) < stick && y + h >= q->y() && BottomOf(*q) >= y) {
        x += horizontal.offset;
        snappedX = true;
    }
    // x already contains the horizontal snap, so the overlap is judged at the new position.
    if (const QRect* p = vertical.rect; p && std::abs(vertical.offset) < stick && x + w >= p->x() && RightOf(*p) >= x) {
        y += vertical.offset;
        snappedY = true;
    }

    // Aligning is for one snapped axis only; after two snaps it could break the contact just made.
    // Docked beside a window at y = 200, a glider at y = 206 moves to 200; tops are tried before
    // bottoms.
    if (snappedX && !snappedY) {
        const QRect& q = *horizontal.rect;
        if (std::abs(y - q.y()) < stick)
            y = q.y();
        else if (std::abs(BottomOf(q) - (y + h)) < stick)
            y = BottomOf(q) - h;
    } else if (snappedY && !snappedX) {
        const QRect& p = *vertical.rect;
        if (std::abs(x - p.x()) < stick)
            x = p.x();
        else if (std::abs(RightOf(p) - (x + w)) < stick)
            x = RightOf(p) - w;
    }
    return {x, y};
}

_glideredge GliderHitTest(QPoint point, QSize size, bool verticalResize)
{
    if (point.y() < 0 || point.y() >= size.height() || point.x() < 0 || point.x() >= size.width())
        return GLIDER_EDGE_NONE;
    // The sides are tested before top and bottom, so a corner resizes horizontally. At width 100
    // the right edge covers x = 95 to 99.
    if (point.x() >= size.width() - GLIDER_EDGE_WIDTH)
        return GLIDER_EDGE_RIGHT;
    if (point.x() < GLIDER_EDGE_WIDTH)
        return GLIDER_EDGE_LEFT;
    if (verticalResize) {
        if (point.y() < GLIDER_EDGE_WIDTH)
            return GLIDER_EDGE_TOP;
        if (point.y() >= size.height() - GLIDER_EDGE_WIDTH)
            return GLIDER_EDGE_BOTTOM;
    }
    return GLIDER_EDGE_NONE;
}

QRect ResizeGlider(const QRect& start, _glideredge edge, QPoint delta, QSize minimum)
{
    int left = start.x(), top = start.y(), right = RightOf(start), bottom = BottomOf(start);
    switch (edge) {
    // The limit is set against the opposite edge, which stays put. With left 100, right 150 and a
    // delta of 40, left becomes min(140, 132) = 132, which leaves the minimum width of 18.
    case GLIDER_EDGE_LEFT: left = std::min(left + delta.x(), right - minimum.width()); break;
    case GLIDER_EDGE_RIGHT: right = std::max(right + delta.x(), left + minimum.width()); break;
    case GLIDER_EDGE_TOP: top = std::min(top + delta.y(), bottom - minimum.height()); break;
    case GLIDER_EDGE_BOTTOM: bottom = std::max(bottom + delta.y(), top + minimum.height()); break;
    case GLIDER_EDGE_NONE: break;
    }
    return QRect(left, top, right - left, bottom - top);
}

QRect PlaceGliderOnScreens(const QRect& bounds, const std::vector<QRect>& screens, QSize minimum)
{
    // 64 bits: a damaged setting may hold any position.
    const int64_t width = std::max(bounds.width(), minimum.width()), height = std::max(bounds.height(), minimum.height());
    const int64_t left = bounds.x(), top = bounds.y(), right = left + width, bottom = top + height;
    // The shared length along one axis, negative when there is a gap: a glider from 2000 to 2100
    // and a screen from 0 to 1920 give 1920 - 2000 = -80, read below as a gap of 80.
    const auto shared = [&](const QRect& s, bool horizontal) {
        return horizontal ? std::min<int64_t>(right, int64_t(s.x()) + s.width()) - std::max<int64_t>(left, s.x())
                          : std::min<int64_t>(bottom, int64_t(s.y()) + s.height()) - std::max<int64_t>(top, s.y());
    };
    const QRect* nearest = nullptr;
    int64_t nearestDistance = 0;
    for (const QRect& s : screens) {
        const int64_t sharedX = shared(s, true), sharedY = shared(s, false);
        if (sharedX >= GLIDER_GRIP && sharedY >= GLIDER_GRIP)
            return QRect(bounds.topLeft(), QSize(int(width), int(height)));
        const int64_t gapX = std::max<int64_t>(0, -sharedX), gapY = std::max<int64_t>(0, -sharedY);
        const int64_t distance = gapX * gapX + gapY * gapY;
        if (!nearest || distance < nearestDistance) {
            nearest = &s;
            nearestDistance = distance;
        }
    }
    if (!nearest)
        return QRect(bounds.topLeft(), QSize(int(width), int(height)));
    // The maximum is applied last so that an oversized window starts at the screen's origin. On a
    // screen from 0 to 1920, position 2000 with extent 100 becomes 1820; extent 2500 first gives
    // -580, then 0.
    const auto onto = [](int64_t position, int64_t extent, int screenStart, int screenExtent) {
        return int(std::max<int64_t>(screenStart, std::min<int64_t>(position, int64_t(screenStart) + screenExtent - extent)));
    };
    return QRect(onto(left, width, nearest->x(), nearest->width()), onto(top, height, nearest->y(), nearest->height()), int(width),
                 int(height));
}

// --- board -----------------------------------------------------------------------

GliderBoard::GliderBoard(WindowShell& shell) : shell_(shell)
{
    // Both defaults query Qt at each call, so a changed monitor set-up counts from the next drag
    // step or placement.
    ScreenSize = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().size() : QSize();
    };
    Screens = [] {
        std::vector<QRect> rects;
        for (const QScreen* screen : QGuiApplication::screens())
            rects.push_back(screen->geometry());
        return rects;
    };
}

// --- window ----------------------------------------------------------------------

TGLIDER::TGLIDER(GliderBoard& board)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), board_(board), backColor_(clBtnFace)
{
    setObjectName(QStringLiteral("TGLIDER"));
    setWindowTitle(QStringLiteral("_glider"));
    setMinimumSize(GLIDER_MINIMUM_SIZE);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette form = palette();
    form.setColor(QPalette::Window, ToQColor(clFuchsia));
    setPalette(form);
    setAutoFillBackground(true);
    board_.gliders_.push_back(this);
}

// The board keeps plain pointers, so a glider must leave the list before it dies, or raising and
// group moves would reach a destroyed window.
TGLIDER::~TGLIDER() { std::erase(board_.gliders_, this); }

void TGLIDER::SetSentinel(QWidget* panel)
{
    sentinel_ = panel;
    if (!panel)
        return;
    // Qt hides a widget when its parent changes, hence the show() below. From here on the panel is
    // deleted together with the glider unless it is given another parent.
    panel->setParent(this);
    panel->setGeometry(rect());
    panel->show();
}

void TGLIDER::SetStoredBounds(const QRect& stored)
{
    const QRect placed = PlaceGliderOnScreens(stored, board_.Screens ? board_.Screens() : std::vector<QRect>(), minimumSize());
    if (placed.topLeft() != stored.topLeft())
        Trace(1, u"TGLIDER.SetStoredBounds: (%d,%d) lies off every screen: moved to (%d,%d)", stored.x(), stored.y(), placed.x(), placed.y());
    setGeometry(placed);
}

_result TGLIDER::UpdateGlue(int glue)
{
    Trace(10, u"TPULSE.UpdateGlue: Glue: %d", glue);
    const int old = glue_;
    glue_ = glue;
    ApplyLayer();
    if (glue == 2 || (old == 2 && glue != 2)) {
        for (TGLIDER* other : board_.gliders_) {
            if (other != this && other->glue_ == 0)
                other->raise();
        }
    }
    return SetTransparency(transparency_, opaque_);
}

void TGLIDER::ApplyLayer()
{
    // Both hints are cleared first, so a glue value other than 0 or 2 ends with neither.
    Qt::WindowFlags flags = windowFlags() & ~(Qt::WindowStaysOnTopHint | Qt::WindowStaysOnBottomHint);
    if (glue_ == 0)
        flags |= Qt::WindowStaysOnTopHint;
    else if (glue_ == 2)
        flags |= Qt::WindowStaysOnBottomHint;
    if (flags != windowFlags()) {
        // setWindowFlags would destroy and re-create the native window; the
        // widget only records the flags, the window changes its state in place.
        overrideWindowFlags(flags);
        // Without a native window yet, the recorded flags are enough: Qt uses them when it creates
        // one.
        if (QWindow* window = windowHandle())
            window->setFlags(flags);
    }
    if (glue_ == 2)
        lower();
    else if (glue_ == 0)
        raise();
}

void TGLIDER::SetBackColor(TColor color, bool reapply)
{
    backColor_ = color;
    // The sentinel gets the colour before the key is applied, because ApplyColorKey grabs the
    // pixels and compares them with backColor_. In the other order the old background would be
    // tested against the new colour.
    if (OnBackColor)
        OnBackColor(color);
    if (reapply)
        ApplyColorKey();
}

_result TGLIDER::SetTransparency(int alpha, bool backgroundShown)
{
    transparency_ = std::clamp(alpha, 0, 255);
    opaque_ = backgroundShown;
    // Before the native window exists the value is only stored; showEvent applies it.
    if (QWindow* window = windowHandle())
        Discard(board_.Shell().SetOpacity(window, transparency_), "window decoration is best effort; without X11 it does nothing");
    ApplyColorKey();
    return _OK;
}

void TGLIDER::ScheduleShape()
{
    if (shapePending_)
        return;
    // Several repaints or resizes before the timer fires share one grab. The zero timer also takes
    // the grab out of the event being handled, and naming this as context drops it if the glider
    // is destroyed.
    shapePending_ = true;
    QTimer::singleShot(0, this, [this] { ApplyColorKey(); });
}

// Keyed out: the shape of the pixels that differ from the back colour.
// Background shown: the plain rectangle again.
void TGLIDER::ApplyColorKey()
{
    // Cleared ahead of the early returns; a flag left set would make ScheduleShape ignore later
    // requests.
    shapePending_ = false;
    QWindow* window = windowHandle();
    if (!window)
        return;
    if (opaque_) {
        if (shapedWindow_ == window->winId())
            Discard(board_.Shell().ClearShape(window), "window decoration is best effort; without X11 it does nothing");
        shapedWindow_ = 0;
        return;
    }
    if (!isVisible())
        return;  // shown again: showEvent comes back here
    const QRegion region = RegionWithoutColor(grab().toImage(), ToQRgb(backColor_));
    // The shape stays with the native window; a new one needs it again.
    if (shapedWindow_ == window->winId() && region == shape_)
        return;
    Discard(board_.Shell().SetShape(window, region), "window decoration is best effort; without X11 it does nothing");
    // Region and window id are recorded together, since the test above skips the call only when
    // both match.
    shape_ = region;
    shapedWindow_ = window->winId();
}

std::vector<QRect> TGLIDER::OtherVisibleRects() const
{
    std::vector<QRect> rects;
    for (const TGLIDER* other : board_.gliders_) {
        // Hidden gliders attract nothing, yet they still follow a group move, as BeginDrag records
        // them too.
        if (other != this && other->isVisible())
            rects.push_back(other->geometry());
    }
    return rects;
}

void TGLIDER::BeginDrag(Drag kind, _glideredge edge, QPoint globalPos, QPoint localPos)
{
    drag_ = kind;
    dragEdge_ = edge;
    dragStartCursor_ = globalPos;
    // Both points come from the server's event: the window's true origin.
    dragStartRect_ = QRect(globalPos - localPos, size());
    appliedOrigin_ = dragStartRect_.topLeft();
    groupOffset_ = QPoint();
    groupStart_.clear();
    for (TGLIDER* other : board_.gliders_) {
        // Held through QPointer, so a glider destroyed during the drag is skipped by MoveGroup.
        if (other != this)
            groupStart_.emplace_back(other, other->pos());
    }
}

void TGLIDER::DragTo(QPoint globalPos, Qt::KeyboardModifiers modifiers)
{
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    // Measured from the start of the drag, not from the last event. Step by step, a snapped window
    // would be pulled back after each small movement and could not be dragged loose.
    const QPoint delta = globalPos - dragStartCursor_;
    QRect proposed = drag_ == Drag::Move ? dragStartRect_.translated(delta) : ResizeGlider(dragStartRect_, dragEdge_, delta);
    if (drag_ == Drag::Move && !(IsArranging && IsArranging())) {
        const SnapContext context{board_.ScreenSize ? board_.ScreenSize() : QSize(), board_.stick_, control, shift};
        proposed.moveTopLeft(SnapGlider(proposed, OtherVisibleRects(), context));
    }
    setGeometry(proposed);
    if (glue_ == 2)
        lower();

    // The others follow the steps made while Shift is held.
    const QPoint step = proposed.topLeft() - appliedOrigin_;
    // Updated without Shift as well, so the others follow only the steps made while it is held: 30
    // pixels without Shift and then 5 with it move them by 5. Resizing at the right or bottom
    // leaves the origin alone and moves nobody.
    appliedOrigin_ = proposed.topLeft();
    if (shift && !step.isNull()) {
        groupOffset_ += step;
        MoveGroup();
    }
}

void TGLIDER::MoveGroup()
{
    for (const auto& [other, start] : groupStart_) {
        if (!other)
            continue;
        // Start plus total offset, so the result does not depend on where the other glider has
        // moved meanwhile.
        other->move(start + groupOffset_);
        if (other->glue_ == 2)
            other->lower();
    }
}

void TGLIDER::EndDrag()
{
    drag_ = Drag::None;
    groupStart_.clear();
}

_glideredge TGLIDER::EdgeAt(QPoint point) const
{
    if (IsSplitting && IsSplitting())
        return GLIDER_EDGE_NONE;
    return GliderHitTest(point, size(), CanResizeVertically && CanResizeVertically());
}

void TGLIDER::ShowEdge(_glideredge edge)
{
    // Runs on every mouse move outside a drag; the cursor is touched only when the edge changes.
    if (edge == cursorEdge_)
        return;
    cursorEdge_ = edge;
    switch (edge) {
    case GLIDER_EDGE_LEFT:
    case GLIDER_EDGE_RIGHT: setCursor(Qt::SizeHorCursor); break;
    case GLIDER_EDGE_TOP:
    case GLIDER_EDGE_BOTTOM: setCursor(Qt::SizeVerCursor); break;
    case GLIDER_EDGE_NONE: unsetCursor(); break;
    }
}

bool TGLIDER::event(QEvent* event)
{
    // The base class must run first: it does the painting, and the shape is taken from the painted
    // result.
    const bool handled = QWidget::event(event);
    // Every repaint of the window passes here; a keyed-out background follows it.
    if (event->type() == QEvent::UpdateRequest && !opaque_)
        ScheduleShape();
    return handled;
}

// Mouse input of the whole window, before any child sees it: the sizing
// edges, the right click, and the drag once it runs.
bool TGLIDER::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != filteredWindow_)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Expose:
        // A reparenting window manager can leave Qt believing the window sits
        // elsewhere than where it was put and really is; Qt's view is set
        // right again. A window the manager itself moved is left alone.
        if (static_cast<QWindow*>(watched)->isExposed() && pos() != requested_) {
            const std::optional<QPoint> origin = board_.Shell().Origin(static_cast<QWindow*>(watched));
            // An empty optional never equals a point, so nothing moves when the origin is unknown.
            if (origin == requested_)
                move(requested_);
        }
        return false;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // While a drag runs, moves are consumed here and no child reacts to them.
        if (drag_ != Drag::None) {
            DragTo(mouse->globalPosition().toPoint(), mouse->modifiers());
            return true;
        }
        ShowEdge(board_.lock_ ? GLIDER_EDGE_NONE : EdgeAt(mouse->position().toPoint()));
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (glue_ == 2)
            lower();
        const QPoint global = mouse->globalPosition().toPoint();
        if (mouse->button() == Qt::RightButton) {
            if (OnRightClick)
                OnRightClick(sentinel_ ? sentinel_->mapFromGlobal(global) : mapFromGlobal(global), global);
            // Consumed even without a hook, so children never see a right press.
            return true;
        }
        if (mouse->button() == Qt::LeftButton && !board_.lock_) {
            const _glideredge edge = EdgeAt(mouse->position().toPoint());
            if (edge != GLIDER_EDGE_NONE) {
                BeginDrag(Drag::Resize, edge, global, mouse->position().toPoint());
                return true;
            }
        }
        // A left press away from the edges goes on to the children and reaches mousePressEvent
        // only if none accepts it.
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (drag_ != Drag::None && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            EndDrag();
            return true;
        }
        return false;
    default:
        return false;
    }
}

// A left press that no child took: the window is dragged.
void TGLIDER::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || board_.lock_) {
        event->ignore();
        return;
    }
    BeginDrag(Drag::Move, GLIDER_EDGE_NONE, event->globalPosition().toPoint(), event->position().toPoint());
    event->accept();
}

void TGLIDER::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWindow* window = windowHandle()) {
        // Qt can replace the native window during the widget's life; each new one needs the filter
        // once.
        if (filteredWindow_ != window) {
            window->installEventFilter(this);
            filteredWindow_ = window;
        }
        // Before the window is mapped: the window manager reads them then.
        Discard(board_.Shell().SetWindowClass(window, QCoreApplication::applicationName(), QStringLiteral("TGLIDER")), "window decoration is best effort; without X11 it does nothing");
        Discard(board_.Shell().SetDockState(window), "window decoration is best effort; without X11 it does nothing");
        Discard(board_.Shell().SetOpacity(window, transparency_), "window decoration is best effort; without X11 it does nothing");
    }
    // No shape is taken while hidden, so changes made meanwhile are caught up here.
    if (!opaque_)
        ScheduleShape();
}

void TGLIDER::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Spontaneous moves come from the window system. Leaving them out keeps requested_ at the
    // program's own position, which the Expose branch compares with the real origin.
    if (!event->spontaneous())
        requested_ = pos();
}

void TGLIDER::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (sentinel_)
        sentinel_->setGeometry(rect());
    if (!opaque_)
        ScheduleShape();
}

void TGLIDER::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Deferred so that the restore starts after the current state change has been handled.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
        });
    }
}

void TGLIDER::closeEvent(QCloseEvent* event)
{
    if (event->spontaneous()) {
        Trace(10, u"TGLIDER.FormCloseQuery: close from outside refused");
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace sorvane
