/*
 * Turns key presses into a combination of modifiers and one virtual key, shows it as text and
 * hands it to the attached hot key. The shown combination is kept apart from the modifiers
 * physically held, so a finished combination stays after the keys are let go. A press updates this
 * state and then passes through one common step that informs the hot key, refreshes the text and
 * runs the callbacks, in that order. A release only updates the held keys and, while no key
 * completes the combination, the text.
 */
#include "qm_hotedit.h"

#include <QKeyEvent>

namespace sorvane {

namespace {

// A modifier by its virtual key; -1 for any other key.
int ModifierOf(int vk)
{
    switch (vk) {
    case 16: return HOTKEY_SHIFT;
    case 17: return HOTKEY_CONTROL;
    case 18: return HOTKEY_ALT;
    case 91: return HOTKEY_WIN;
    default: return -1;
    }
}

} // namespace

_hotedit::_hotedit(QWidget* parent) : QLineEdit(parent)
{
    // The line edit's standard menu could paste text that matches no combination.
    setContextMenuPolicy(Qt::NoContextMenu);
    Show();
}

int _hotedit::VirtualKeyOf(int key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;  // the same codes
    // F1 to F12 are consecutive in both numberings: F5 gives 112 + 4 = 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return 112 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return 91;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Home: return 36;
    case Qt::Key_End: return 35;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Space: return 32;
    default: return 0;
    }
}

QString _hotedit::Text(_hotmod modifiers, int vk)
{
    QStringList parts;
    // The order here fixes the order in the text: Alt, then Control, then F5 still reads
    // "Ctrl+Alt+F5".
    const std::pair<_hotmodkey, const char*> names[] = {{HOTKEY_CONTROL, "Ctrl"}, {HOTKEY_ALT, "Alt"}, {HOTKEY_SHIFT, "Shift"}, {HOTKEY_WIN, "Win"}};
    for (const auto& [m, name] : names)
        if (modifiers.Has(m))
            parts << QLatin1String(name);
    if (vk != 0) {
        static const std::pair<int, const char*> keys[] = {{37, "Left"}, {39, "Right"}, {38, "Up"},  {40, "Down"}, {33, "PgUp"},
                                                           {34, "PgDown"}, {36, "Home"}, {35, "End"}, {45, "Ins"}, {8, "Backspc"}};
        // Code 116 gives "F5" and 65 gives "A". Code 37 would give "%" as a character, so the
        // named keys replace the result afterwards.
        QString key = vk >= 112 && vk <= 123 ? QStringLiteral("F%1").arg(vk - 111) : QString(QChar(vk));
        for (const auto& [code, name] : keys)
            if (code == vk)
                key = QLatin1String(name);
        parts << key;
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(u'+');
}

void _hotedit::ShowHotVKey(uint32_t hotVKey)
{
    modKeys_ = HotVKeyModifiers(hotVKey);
    virKey_ = HotVKeyKey(hotVKey);
    Show();
}

void _hotedit::SetHotkey(_hotkey* hotkey)
{
    // The pointer is not owned and is used on later key presses, so detach with null before the
    // hot key goes. Detaching leaves the shown combination.
    hotkey_ = hotkey;
    if (hotkey_)
        ShowHotVKey(hotkey_->HotVKey());
}

void _hotedit::Show()
{
    QString text = Text(modKeys_, virKey_);
    // The mark appears only if the hot key holds exactly the shown combination; a value merely
    // shown for display is not marked as taken.
    if (virKey_ != 0 && hotkey_ && hotkey_->HotVKey() == HotVKey() && !hotkey_->Registered())
        text += QStringLiteral(" (taken)");
    setText(text);
}

void _hotedit::Changed(bool keyPressed)
{
    if (hotkey_) {
        if (virKey_ != 0) {
            Discard(hotkey_->SetHotVKey(HotVKey()), "a taken key is shown as taken");
        } else {
            hotkey_->KERNEL_UnRegister();
            Discard(hotkey_->SetHotVKey(HotVKey()), "without a key nothing is registered");
        }
    }
    Show();
    // keyPressed matters only without a key: it tells a cleared combination from a mere modifier
    // press, which runs no callback.
    if (virKey_ != 0 && OnHotkeySet)
        OnHotkeySet(*this);
    else if (virKey_ == 0 && keyPressed && OnHotkeyClear)
        OnHotkeyClear(*this);
}

void _hotedit::keyPressEvent(QKeyEvent* event)
{
    const int vk = VirtualKeyOf(event->key());
    event->accept();
    // Auto-repeat is skipped, or a key held down would set the hot key again and again.
    if (vk == 0 || event->isAutoRepeat())
        return;
    if (const int m = ModifierOf(vk); m >= 0) {
        held_.Add(_hotmodkey(m));
        // A modifier starts a new combination: pressing Shift alone after a finished Ctrl+F5 shows
        // "Shift" and unregisters the old hot key at once.
        modKeys_ = held_;
        virKey_ = 0;
        Changed(false);
        return;
    }
    // Read before the key is cleared, so Delete on a field without a key does not report a
    // clearing.
    const bool hadKey = virKey_ != 0;
    if (vk == 46) {
        modKeys_ = {};
        virKey_ = 0;
        pressed_ = 0;
        Changed(hadKey);
        return;
    }
    virKey_ = vk;
    pressed_ = vk;
    // Drops modifiers left from the last combination: after Ctrl+F5 is released, F6 alone gives
    // "F6".
    if (held_.Empty())
        modKeys_ = {};
    Changed(true);
}

void _hotedit::keyReleaseEvent(QKeyEvent* event)
{
    const int vk = VirtualKeyOf(event->key());
    event->accept();
    if (vk == 0 || event->isAutoRepeat())
        return;
    if (const int m = ModifierOf(vk); m >= 0)
        held_.Remove(_hotmodkey(m));
    else if (vk == pressed_)
        pressed_ = 0;
    if (virKey_ == 0) {
        // Until a key completes the combination the text follows the fingers: "Ctrl+Alt" becomes
        // "Ctrl" when Alt is released.
        modKeys_ = held_;
        Show();
    }
}

void _hotedit::focusOutEvent(QFocusEvent* event)
{
    // Modifiers held while the window loses the focus never come back up here.
    if (!held_.Empty()) {
        held_ = {};
        modKeys_ = {};
        virKey_ = 0;
        Changed(false);
    }
    QLineEdit::focusOutEvent(event);
}

} // namespace sorvane
