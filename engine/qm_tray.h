// _tray: one icon in the desktop's status area, a 16 × 16 picture with a
// tool tip that reports left, double and right clicks; _traybar: one of its
// two vertical bars.
//
// The picture is drawn with the classic pixel rules (platform/draw) into a
// 16 × 16 image, in one of three styles: a copy of Icon, a segment meter
// (TRAY_GAUGE_NT) or two solid bars (TRAY_GAUGE_BEOS); DrawTrayPicture is the
// pure drawing, so the styles are checked pixel by pixel. Each icon owns one
// QSystemTrayIcon, made when the icon is first shown. The icon is drawn and
// handed to the status area again only when something it shows changed
// (bar position or colours, style, icon, hint, visibility); equal values cost
// nothing.
//
// Without a status area (no tray host on the display, or no display at all)
// the icon keeps its state and ExplorerError tells that it cannot be seen;
// Qt docks it as soon as a host appears. Right clicks show PopupMenu through
// our own handler, never as the tray icon's context menu, so the engine's
// menu is built the same way wherever it opens.
#pragma once

#include "draw_color.h"
#include "qm_set.h"

#include <QImage>
#include <QMenu>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QSystemTrayIcon;

namespace sorvane {

enum _traystyle : int { TRAY_GAUGE_ICON = 0, TRAY_GAUGE_NT = 1, TRAY_GAUGE_BEOS = 2 };
enum _trayartitem : int { TRAY_ACTIVE = 0, TRAY_GAUGED = 1 };
using _trayart = EnumSet<_trayartitem>;

// The colours of a bar, by role.
enum _traybarcolor : int { TRAYBAR_LOAD = 0, TRAYBAR_FREE, TRAYBAR_FRAME, TRAYBAR_STRIP };

class _tray;

class _traybar {
public:
    explicit _traybar(_tray* owner) : owner_(owner) {}

    uint32_t Min() const { return min_; }
    uint32_t Max() const { return max_; }
    uint32_t Position() const { return position_; }
    // Clamped into Min..Max; an equal value changes nothing.
    void SetPosition(uint32_t position);
    TColor Color(_traybarcolor role) const { return colors_[role]; }
    void SetColor(_traybarcolor role, TColor color);

private:
    _tray* owner_;
    uint32_t min_ = 0;
    uint32_t max_ = 100;
    uint32_t position_ = 0;
    TColor colors_[4] = {clBlue, clSilver, clBlack, clGray};
};

// The picture of a style: bars 0 (left) and 1 (right); `icon` serves
// TRAY_GAUGE_ICON. Always 16 × 16, Format_RGB32.
QImage DrawTrayPicture(_traystyle style, const _traybar& left, const _traybar& right, const QImage& icon);
// The same into a picture kept by the caller (made 16 × 16 when it is not).
void PaintTrayPicture(QImage& picture, _traystyle style, const _traybar& left, const _traybar& right, const QImage& icon);

class _tray : public QObject {
    Q_OBJECT
public:
    static constexpr int kHintLength = 63;

    explicit _tray(QObject* parent = nullptr);
    ~_tray() override;

    _trayart Art() const { return art_; }
    void SetArt(_trayart art);
    bool Visible() const { return art_.Has(TRAY_ACTIVE); }
    void SetVisible(bool visible);
    _traystyle Style() const { return style_; }
    void SetStyle(_traystyle style);
    const QImage& Icon() const { return icon_; }
    void SetIcon(const QPixmap& icon);
    QString Hint() const { return hint_; }
    // Cut to kHintLength characters.
    void SetHint(const QString& hint);
    QMenu* PopupMenu() const { return popup_; }
    void SetPopupMenu(QMenu* menu) { popup_ = menu; }
    // The last update found no status area to show the icon in.
    bool ExplorerError() const { return explorerError_; }

    // Bar 0 or 1; null for any other index (a negative one is asserted).
    _traybar* KERNEL_GetBar(int index);
    const _traybar* KERNEL_GetBar(int index) const { return const_cast<_tray*>(this)->KERNEL_GetBar(index); }

    // The picture shown now, and how often it was handed to the status area.
    QImage Picture() const { return DrawTrayPicture(style_, left_, right_, icon_); }
    int Updates() const { return updates_; }
    QSystemTrayIcon* SystemIcon() const { return system_.get(); }

    std::function<void(_tray& sender)> OnClick;
    std::function<void(_tray& sender)> OnDblClick;
    std::function<void(_tray& sender, QPoint cursor)> OnRightClick;

    // Left button released, double click, right button released.
    void KERNEL_Click();
    void KERNEL_DblClick();
    void KERNEL_RightClick(QPoint cursor);

    // Shows the icon as it is now (or takes it away while not Visible).
    void KERNEL_UpdateIcon();

private:
    _trayart art_{TRAY_ACTIVE};
    _traystyle style_ = TRAY_GAUGE_ICON;
    QImage icon_;
    QImage shown_;  // the picture the status area has
    QImage drawn_;  // the picture drawn last, kept to draw into again
    QString hint_;
    QPointer<QMenu> popup_;
    bool explorerError_ = false;
    int updates_ = 0;
    _traybar left_{this};
    _traybar right_{this};
    std::unique_ptr<QSystemTrayIcon> system_;
};

} // namespace sorvane
