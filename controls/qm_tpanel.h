// _transpanel: the panel every sentinel is built on. Its mouse presses
// belong to the window it sits in: a press (any button) is passed on to the
// parent widget untouched, and with it the moves and the release that
// follow, so the docking window under the panel drags it or opens its menu.
// Double clicks stay with the panel (OnDblClick).
//
// The panel paints its colour and a bevel of BevelWidth pixels: raised =
// highlight on the top and left edges, shadow on the bottom and right ones;
// lowered the other way round.
#pragma once

#include <draw_color.h>

#include <QWidget>

#include <functional>

namespace sorvane {

enum _panelbevel : int { BEVEL_NONE = 0, BEVEL_LOWERED = 1, BEVEL_RAISED = 2 };

class _transpanel : public QWidget {
    Q_OBJECT
public:
    explicit _transpanel(QWidget* parent = nullptr);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    _panelbevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(_panelbevel bevel);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int pixels);

    // The picture the panel paints at its current size.
    QImage Picture() const;

    std::function<void()> OnDblClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TColor color_ = clGray;
    _panelbevel bevelOuter_ = BEVEL_RAISED;
    int bevelWidth_ = 1;
};

} // namespace sorvane
