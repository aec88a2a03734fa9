// Small widget helpers shared by the engine's windows.
#pragma once

#include <qm_core.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QRect>
#include <QStylePainter>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace sorvane {

// Sets the enabled state of every widget inside `control` (at any depth),
// then of `control` itself. No control: _ERROR.
_result EnableControls(QWidget* control, bool on);

// A message box that never blocks the main loop; texts from outside are
// shown as plain text.
void ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text);

// True when (x, y), in the coordinates of the control's parent, lies within
// left..left + width and top..top + height (both edges included).
bool PointInControl(int x, int y, const QWidget* control);

// A check box whose OnClick fires on every change of its state, whether the
// user clicked it or code set it (setting the state it already has fires
// nothing). Handlers that must ignore changes made by code check an
// UpdatingGuard.
class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit CheckBox(QWidget* parent = nullptr);
    CheckBox(const QString& text, QWidget* parent = nullptr);

    bool Checked() const { return isChecked(); }
    void SetChecked(bool on) { setChecked(on); }
    // The mixed state is allowed only when asked for.
    bool AllowGrayed() const { return isTristate(); }
    void SetAllowGrayed(bool on) { setTristate(on); }

    std::function<void()> OnClick;
};

// A repeating timer: it runs while it is enabled and its interval is above
// 0; an interval of 0 stops it. Like the timers the windows were designed
// with, a new timer is enabled with an interval of 1000 ms; changing the
// interval starts the count anew. OnTimer is called on every expiry.
class IntervalTimer : public QObject {
    Q_OBJECT
public:
    explicit IntervalTimer(QObject* parent = nullptr);

    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool Running() const { return timer_.isActive(); }

    std::function<void()> OnTimer;

private:
    void Apply();

    QTimer timer_;
    uint32_t interval_ = 1000;
    bool enabled_ = true;
};

// The "updating" mark of a window that fills its own controls: edit handlers
// do nothing while it is set. Hold() sets (or clears) it until the returned
// scope ends and then restores what it was, so holds nest.
class UpdatingGuard {
public:
    class Scope {
    public:
        Scope(UpdatingGuard& guard, bool on) : guard_(guard), previous_(guard.on_) { guard_.on_ = on; }
        ~Scope() { guard_.on_ = previous_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        UpdatingGuard& guard_;
        bool previous_;
    };

    bool IsSet() const { return on_; }
    void Set(bool on) { on_ = on; }
    [[nodiscard]] Scope Hold(bool on = true) { return Scope(*this, on); }

private:
    bool on_ = false;
};

// Paints an owner-drawn combo box's frame and button (option as the box's
// initStyleOption gave it) without its text, and answers the rectangle of its
// edit field, where the owner draws the entry.
QRect PaintComboFrame(QComboBox& box, QStylePainter& painter, QStyleOptionComboBox option);

} // namespace sorvane
