// The engine's own message window: a caption, a text, an icon and up to six
// buttons. The alarm, the options dialog and the engine's notices use it.
//
// The window is non-modal unless the caller asks for modal, so a message
// never stops the panels or nests an event loop; only a modal call waits and
// answers the button pressed. The text is always shown as plain text, since
// much of what is shown comes from outside (alarm messages, file names,
// server replies). The window is a dialog of its own ("YellWIZARD") whose
// buttons the language file captions.
#pragma once

#include "qm_core.h"

#include <QDialog>

#include <functional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;

namespace sorvane {

enum _yellflag : unsigned {
    YELL_MODAL = 1,
    YELL_STAY_ON_TOP = 2,
    YELL_ICON_INFO = 4,
    YELL_ICON_WARNING = 8,
    YELL_ICON_ERROR = 16,
    YELL_OK = 64,
    YELL_CANCEL = 128,
    YELL_YES = 256,
    YELL_NO = 512,
    YELL_ABORT = 1024,
    YELL_IGNORE = 2048,
};

class TYellWIZARD : public QDialog {
    Q_OBJECT
public:
    TYellWIZARD(QWidget* owner, const QString& caption, const QString& text, unsigned flags);

    QPlainTextEdit* Memo() const { return memo_; }
    QLabel* Icon() const { return icon_; }
    const QList<QAbstractButton*>& Buttons() const { return buttons_; }
    // The answer of the button that closed the window; until then, and when
    // the window was closed otherwise, the answer of cancel if offered, else
    // of the first button (_OK without buttons).
    _result Answer() const { return answer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Arrange();
    void AddButton(const char* name, const char* caption, _result answer);
    void Finish(_result answer);

    QLabel* icon_;
    QPlainTextEdit* memo_;
    QList<QAbstractButton*> buttons_;
    _result answer_ = _OK;
};

// Shows the window. Modal (flag YELL_MODAL): waits and answers the button's
// result; the window is owned by owner while it waits. Otherwise answers
// _OK at once and the window frees itself when it is closed.
_result KERNEL_Yell(QWidget* owner, const QString& caption, const QString& text, unsigned flags);
// "ok" with the information icon, and "ok" with the warning icon.
_result KERNEL_YellInfo(QWidget* owner, const QString& caption, const QString& text, unsigned flags = 0);
_result KERNEL_YellWarning(QWidget* owner, const QString& caption, const QString& text, unsigned flags = 0);

// Translates each new window (the engine hands in its language).
void SetYellTranslator(std::function<void(QWidget* form)> translator);

} // namespace sorvane
