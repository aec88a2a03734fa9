// Error text of the last system call and the question box.
#pragma once

#include "qm_core.h"

#include <QString>

namespace sorvane {

// "error=%d, \"%s\"" with errno (or the given code) and the system's text.
QString LastErrorText();
QString LastErrorText(int code);

// Button sets of a question box, and the button that was pressed.
enum QuestionButtons : unsigned { MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4, MB_RETRYCANCEL = 5 };
enum QuestionAnswer : int { ID_NONE = 0, IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Shows a question and answers the button pressed. The engine installs one
// that shows a real message box; tests install their own.
class Prompter {
public:
    virtual ~Prompter() = default;
    virtual QuestionAnswer Ask(const QString& text, const QString& caption, QuestionButtons buttons) = 0;
};

// The prompter in use (none at start); returns the previous one.
Prompter* SetPrompter(Prompter* prompter);

// A question box with caption title + ": question": OK → _OK, Cancel →
// _CANCEL, Abort → _ABORT, Yes → _YES, No → _NO, anything else (also no
// prompter) → _ERROR.
_result AskQuestion(const QString& text, const QString& title, QuestionButtons buttons);

} // namespace sorvane
