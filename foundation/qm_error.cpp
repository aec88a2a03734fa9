/*
 * Turns errno codes into readable text and passes questions to an installed prompter, translating
 * the pressed button into a _result.
 */
#include "qm_error.h"

#include "qm_format.h"

#include <atomic>
#include <cerrno>
#include <cstring>

namespace sorvane {

// errno must still be that of the failed call, so call this before anything else that may change
// it.
QString LastErrorText() { return LastErrorText(errno); }

QString LastErrorText(int code)
{
    char buffer[256];
    // GNU strerror_r answers a pointer that may or may not be the buffer.
    const char* text = strerror_r(code, buffer, sizeof buffer);
    QString message = QString::fromLocal8Bit(text);
    if (message.endsWith(QLatin1String("\r\n")))
        message.chop(2);
    else if (message.endsWith(u'\n'))
        message.chop(1);
    return Format(u"error=%d, \"%s\"", code, message);
}

namespace {
std::atomic<Prompter*> g_prompter{nullptr};
}

// Only the pointer is swapped; nothing here deletes a prompter, so it must outlive its
// installation.
Prompter* SetPrompter(Prompter* prompter) { return g_prompter.exchange(prompter); }

_result AskQuestion(const QString& text, const QString& title, QuestionButtons buttons)
{
    Prompter* prompter = g_prompter.load();
    if (!prompter)
        return _ERROR;
    switch (prompter->Ask(text, title + QStringLiteral(": question"), buttons)) {
    case IDOK: return _OK;
    case IDCANCEL: return _CANCEL;
    case IDABORT: return _ABORT;
    case IDYES: return _YES;
    case IDNO: return _NO;
    default: return _ERROR;
    }
}

} // namespace sorvane
