/*
 * Holds helpers for enabling, messages, hit tests, timing and combo box painting. The check box
 * and the timer turn Qt signals into optional callbacks.
 */
#include "qm_widgets.h"

#include <QWidget>

namespace sorvane {

_result EnableControls(QWidget* control, bool on)
{
    if (!control)
        return _ERROR;
    // Children disabled individually are switched on too; their earlier states aren't remembered.
    for (QWidget* child : control->findChildren<QWidget*>())
        child->setEnabled(on);
    control->setEnabled(on);
    return _OK;
}

void ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    // The box has no parent and show returns at once, so closing it is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);  // the panels stay usable
    box->show();
}

bool PointInControl(int x, int y, const QWidget* control)
{
    if (!control)
        return false;
    const QRect r = control->geometry();
    // QRect::right() would be one less than this edge: a control at 10 with width 20 takes x from
    // 10 to 30.
    return x >= r.x() && x <= r.x() + r.width() && y >= r.y() && y <= r.y() + r.height();
}

CheckBox::CheckBox(QWidget* parent) : CheckBox(QString(), parent) {}

CheckBox::CheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    connect(this, &QCheckBox::stateChanged, this, [this] {
        if (OnClick)
            OnClick();
    });
}

IntervalTimer::IntervalTimer(QObject* parent) : QObject(parent)
{
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (OnTimer)
            OnTimer();
    });
    Apply();
}

void IntervalTimer::SetInterval(uint32_t ms)
{
    interval_ = ms;
    // Runs even for an unchanged interval, so the count restarts, whereas enabling an enabled
    // timer leaves it running.
    Apply();
}

void IntervalTimer::SetEnabled(bool on)
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    Apply();
}

void IntervalTimer::Apply()
{
    timer_.stop();
    // QTimer takes an int, so 3000000000 ms is cut to 2147483647.
    if (enabled_ && interval_ > 0)
        timer_.start(int(std::min<uint32_t>(interval_, INT32_MAX)));
}

QRect PaintComboFrame(QComboBox& box, QStylePainter& painter, QStyleOptionComboBox option)
{
    // The option is a copy, so the caller's keeps its text.
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    return box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
}

} // namespace sorvane
