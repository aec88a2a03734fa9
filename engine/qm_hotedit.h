// _hotedit: the field in which the user presses the engine's global hot key.
//
// Keys are consumed, never typed: Shift, Control, Alt and the left Windows
// key (virtual keys 16, 17, 18, 91) are held modifiers, Delete (46) clears
// the field, any other key completes the combination. The text names the
// modifiers ("Ctrl", "Alt", "Shift", "Win", joined by "+") and the key
// ("F1", "Left", "PgUp" … or the key's character), "none" when empty. Each
// change goes at once to the attached _hotkey: with a key the hot key takes
// it and registers, without one it is unregistered. A combination another
// program holds keeps its text with " (taken)" after it.
#pragma once

#include "qm_hotkey.h"

#include <QLineEdit>

#include <functional>

namespace sorvane {

class _hotedit : public QLineEdit {
    Q_OBJECT
public:
    explicit _hotedit(QWidget* parent = nullptr);

    _hotmod ModKeys() const { return modKeys_; }
    int VirKey() const { return virKey_; }
    uint32_t HotVKey() const { return PackHotVKey(modKeys_, virKey_); }
    // Shows a value without handing it to the hot key.
    void ShowHotVKey(uint32_t hotVKey);

    _hotkey* Hotkey() const { return hotkey_; }
    void SetHotkey(_hotkey* hotkey);

    std::function<void(_hotedit&)> OnHotkeySet;
    std::function<void(_hotedit&)> OnHotkeyClear;

    // The text of a combination.
    static QString Text(_hotmod modifiers, int virtualKey);
    // The Windows virtual-key code of a Qt key (0 when it has none here).
    static int VirtualKeyOf(int qtKey);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Changed(bool keyPressed);
    void Show();

    _hotmod modKeys_;
    int virKey_ = 0;
    _hotmod held_;
    int pressed_ = 0;
    _hotkey* hotkey_ = nullptr;
};

} // namespace sorvane
