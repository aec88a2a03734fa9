/*
 * Paints a flat panel with a bevel and sorts its mouse events between itself and its parent. Each
 * setter that changes something asks for a repaint, and paintEvent then draws a fresh Picture, so
 * no image is kept between paints.
 */
#include "qm_tpanel.h"

#include <draw_canvas.h>

#include <QMouseEvent>
#include <QPainter>

namespace sorvane {

_transpanel::_transpanel(QWidget* parent) : QWidget(parent)
{
    // The picture covers the whole widget, so Qt needn't clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void _transpanel::SetColor(TColor color)
{
    if (color_ == color)
        return;
    color_ = color;
    update();
}

void _transpanel::SetBevelOuter(_panelbevel bevel)
{
    if (bevelOuter_ == bevel)
        return;
    bevelOuter_ = bevel;
    update();
}

void _transpanel::SetBevelWidth(int pixels)
{
    if (bevelWidth_ == pixels)
        return;
    bevelWidth_ = pixels;
    update();
}

QImage _transpanel::Picture() const
{
    QImage picture(size(), QImage::Format_RGB32);
    // A panel of zero width or height has no image to draw on.
    if (picture.isNull())
        return picture;
    Canvas canvas(picture);
    canvas.SetBrushColor(color_);
    canvas.FillRect({0, 0, width(), height()});
    if (bevelOuter_ != BEVEL_NONE) {
        const bool raised = bevelOuter_ == BEVEL_RAISED;
        const TColor light = raised ? clBtnHighlight : clBtnShadow;
        const TColor dark = raised ? clBtnShadow : clBtnHighlight;
        // Each pass draws a ring one pixel further in: with width 2 on a 100 by 20 panel, the
        // second runs from (1, 1) to (99, 19).
        for (int i = 0; i < bevelWidth_; ++i)
            DrawFrame3D(canvas, {i, i, width() - i, height() - i}, clNone, light, dark);
    }
    return picture;
}

void _transpanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Picture());
}

void _transpanel::mousePressEvent(QMouseEvent* event)
{
    event->ignore(); // the window under the panel handles presses
}

void _transpanel::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt's default handler would treat this as another press, which would go to the parent.
    event->accept();
    if (OnDblClick)
        OnDblClick();
}

} // namespace sorvane
