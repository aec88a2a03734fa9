// Rows of the designer pages of the probe families: a label at x = 10 and
// its input 80 pixels to the right, 3 pixels above the label's top; a
// full-width input ends 10 pixels short of the page's right edge and follows
// its width (anchored left, top and right).
#pragma once

#include "qm_texts.h"
#include "sorv_engine.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>

namespace sorvane {

// Keeps a control's right edge a margin short of its page's; owned by the
// control, so it goes with it.
class FollowWidth : public QObject {
public:
    FollowWidth(QWidget* page, QWidget* control, int margin) : QObject(control), control_(control), margin_(margin)
    {
        page->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            auto* page = static_cast<QWidget*>(watched);
            control_->resize(std::max(0, page->width() - control_->x() - margin_), control_->height());
        }
        return false;
    }

private:
    QWidget* control_;
    int margin_;
};

inline QLabel* PageLabel(QWidget* page, int y, int text)
{
    EngineTexts* texts = Engine<EngineTexts>();
    auto* label = new QLabel(texts ? texts->LanguageText(text) : QString(), page);
    label->move(10, y);
    label->adjustSize();
    label->show();
    return label;
}

// Places an input beside a label; width < 0: full width.
template <class W>
W* PageInput(QWidget* page, const QLabel* label, W* input, int width = -1)
{
    input->setParent(page);
    const int x = label->x() + 80;
    input->setGeometry(x, label->y() - 3, width >= 0 ? width : std::max(0, page->width() - x - 10), input->sizeHint().height());
    if (width < 0)
        new FollowWidth(page, input, 10);
    input->show();
    return input;
}

} // namespace sorvane
