/*
 * Draws a small picture from two bar values or an icon and keeps the system tray icon up to date
 * with it. Setters of the bars and of the tray store a changed value and call KERNEL_UpdateIcon,
 * which redraws everything from the current state and passes the picture on if its pixels differ.
 * In the other direction, Qt's activated signal is sorted by reason into the KERNEL_ click
 * methods, which call the handlers that are set.
 */
#include "qm_tray.h"

#include "draw_canvas.h"
#include "qm_core.h"
#include "qm_trace.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>

namespace sorvane {

// --- bars ---------------------------------------------------------------------

void _traybar::SetPosition(uint32_t position)
{
    if (position == position_)
        return;
    position = std::clamp(position, min_, max_);
    // Compared again after clamping: at position 100 a request for 150 becomes 100 and needs no
    // redraw.
    if (position == position_)
        return;
    position_ = position;
    owner_->KERNEL_UpdateIcon();
}

void _traybar::SetColor(_traybarcolor role, TColor color)
{
    // The role is used directly as an index, so it must be one of the four enumerators.
    if (colors_[role] == color)
        return;
    colors_[role] = color;
    owner_->KERNEL_UpdateIcon();
}

// --- pictures -------------------------------------------------------------------

namespace {

constexpr int kSize = 16;

void Line(Canvas& canvas, TColor color, int x0, int y0, int x1, int y1)
{
    canvas.SetPenColor(color);
    canvas.MoveTo(x0, y0);
    canvas.LineTo(x1, y1);
}

// A segment meter: a sunken frame, rows alternating between the free and the
// strip colour, and one more lit segment (free row above a load row) from the
// bottom for every 2 × 7 percent.
void DrawSegments(Canvas& canvas, const _traybar& bar, int left)
{
    const int right = left + 7;
    canvas.SetPenColor(clGray);
    canvas.MoveTo(right, 0);
    canvas.LineTo(left, 0);
    canvas.LineTo(left, kSize);
    canvas.SetPenColor(clSilver);
    canvas.MoveTo(right, 0);
    canvas.LineTo(right, kSize - 1);
    canvas.LineTo(left, kSize - 1);
    // Rows pair up as 1 and 2 up to 13 and 14, the same pairs the lit segments use below, so
    // lighting a segment only recolours its strip row.
    for (int i = 1; i <= 13; i += 2) {
        Line(canvas, bar.Color(TRAYBAR_FREE), left + 1, i, right, i);
        Line(canvas, bar.Color(TRAYBAR_STRIP), left + 1, i + 1, right, i + 1);
    }
    // Whole-number division: position 7 gives 0 and lights nothing, 8 gives 1 and lights one
    // segment, 50 gives 7 and lights four, 100 gives 14 and lights all seven.
    const int lit = int(bar.Position() * 14 / 100);
    for (int i = 1; i <= lit; i += 2) {
        Line(canvas, bar.Color(TRAYBAR_FREE), left + 1, 14 - i, right, 14 - i);
        Line(canvas, bar.Color(TRAYBAR_LOAD), left + 1, 15 - i, right, 15 - i);
    }
}

// A solid bar: load from the bottom up to its level, free above it.
void DrawSolid(Canvas& canvas, const _traybar& bar, int left)
{
    // The row where load begins: 15 at position 0, so the load area has no height; 8 at position
    // 50; 1 at position 100, so the free area has none.
    const int level = 15 - int(RoundHalfEven(double(bar.Position()) / 100.0 * 14.0));
    canvas.SetBrushColor(bar.Color(TRAYBAR_LOAD));
    canvas.FillRect({left, level, left + 5, 15});
    canvas.SetBrushColor(bar.Color(TRAYBAR_FREE));
    canvas.FillRect({left, 1, left + 5, level});
}

} // namespace

void PaintTrayPicture(QImage& picture, _traystyle style, const _traybar& left, const _traybar& right, const QImage& icon)
{
    // A picture of the right size and format is drawn into again, which saves an allocation at
    // each update.
    if (picture.size() != QSize(kSize, kSize) || picture.format() != QImage::Format_RGB32)
        picture = QImage(kSize, kSize, QImage::Format_RGB32);
    // A reused picture still holds the previous drawing, so it must be wiped first.
    picture.fill(ToQRgb(clWhite));
    Canvas canvas(picture);
    switch (style) {
    case TRAY_GAUGE_ICON:
        // Without an icon the picture stays plain white.
        if (!icon.isNull())
            canvas.Draw(0, 0, icon);
        break;
    case TRAY_GAUGE_NT:
        DrawSegments(canvas, left, 0);
        DrawSegments(canvas, right, 8);
        break;
    case TRAY_GAUGE_BEOS:
        canvas.SetPenColor(left.Color(TRAYBAR_FRAME));
        canvas.SetBrushColor(clNone);
        canvas.Rectangle({0, 0, 7, kSize});
        canvas.Rectangle({9, 0, 16, kSize});
        DrawSolid(canvas, left, 1);
        DrawSolid(canvas, right, 10);
        // Fills columns 7 and 8, the gap between the two frames.
        canvas.SetBrushColor(clBtnFace);
        canvas.FillRect({7, 0, 9, kSize});
        break;
    }
}

QImage DrawTrayPicture(_traystyle style, const _traybar& left, const _traybar& right, const QImage& icon)
{
    QImage picture;
    PaintTrayPicture(picture, style, left, right, icon);
    return picture;
}

// --- the icon --------------------------------------------------------------------

_tray::_tray(QObject* parent) : QObject(parent) {}

// Defined here because the header only declares QSystemTrayIcon, and unique_ptr needs the full
// type to delete it.
_tray::~_tray() = default;

void _tray::SetArt(_trayart art)
{
    if (art == art_)
        return;
    art_ = art;
    KERNEL_UpdateIcon();
}

// Changes a copy of the set, so SetArt can still see the difference from art_.
void _tray::SetVisible(bool visible) { SetArt(_trayart(art_).Set(TRAY_ACTIVE, visible)); }

void _tray::SetStyle(_traystyle style)
{
    if (style == style_)
        return;
    style_ = style;
    KERNEL_UpdateIcon();
}

void _tray::SetIcon(const QPixmap& icon)
{
    icon_ = icon.toImage().convertToFormat(QImage::Format_RGB32);
    KERNEL_UpdateIcon();
}

void _tray::SetHint(const QString& hint)
{
    // Cut before comparing, so hints that differ only after the 63rd character count as equal.
    const QString cut = hint.left(kHintLength);
    if (cut == hint_)
        return;
    hint_ = cut;
    KERNEL_UpdateIcon();
}

_traybar* _tray::KERNEL_GetBar(int index)
{
    if (index < 0)
        TraceAssert(false, u"_tray.KERNEL_GetBar(%d): invalid index", index);
    return index == 0 ? &left_ : index == 1 ? &right_ : nullptr;
}

void _tray::KERNEL_UpdateIcon()
{
    if (!Visible()) {
        // The system icon is hidden but kept for the next time. Changes made meanwhile are stored
        // and drawn once the icon is visible again.
        if (system_)
            system_->hide();
        return;
    }
    if (!system_) {
        system_ = std::make_unique<QSystemTrayIcon>();
        connect(system_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            switch (reason) {
            case QSystemTrayIcon::Trigger: KERNEL_Click(); break;
            case QSystemTrayIcon::DoubleClick: KERNEL_DblClick(); break;
            case QSystemTrayIcon::Context: KERNEL_RightClick(QCursor::pos()); break;
            default: break;
            }
        });
    }
    ++updates_;
    // A new icon only when the picture changed: most moves of a bar change
    // no pixel of the small picture.
    PaintTrayPicture(drawn_, style_, left_, right_, icon_);
    // shown_ starts as a null image, so the first pass always sets an icon.
    if (drawn_ != shown_) {
        // Swapping makes the new picture the shown one and leaves the old buffer for the next
        // drawing.
        std::swap(drawn_, shown_);
        system_->setIcon(QIcon(QPixmap::fromImage(shown_)));
    }
    system_->setToolTip(hint_);
    system_->show();
    const bool lost = !QSystemTrayIcon::isSystemTrayAvailable();
    // Traced only when the status area is first found missing, not again at each update while it
    // stays away.
    if (lost && !explorerError_)
        Trace(1, u"_tray.KERNEL_UpdateIcon: no status area to show the icon in");
    explorerError_ = lost;
}

void _tray::KERNEL_Click()
{
    if (OnClick)
        OnClick(*this);
}

void _tray::KERNEL_DblClick()
{
    if (OnDblClick)
        OnDblClick(*this);
}

void _tray::KERNEL_RightClick(QPoint cursor)
{
    // popup_ is a QPointer and turns null if the menu is deleted elsewhere. popup() does not wait
    // for the menu to close, so OnRightClick runs while it is open.
    if (popup_)
        popup_->popup(cursor);
    if (OnRightClick)
        OnRightClick(*this, cursor);
}

} // namespace sorvane
