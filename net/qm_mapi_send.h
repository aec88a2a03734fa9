// The mail action's second way out: the mail system of the machine, which on
// Linux is the local sendmail interface that every mail transfer agent
// offers.
//
// The program is started without a shell as
//   <program> -i -f <from> -- <recipient>...
// with the message (headers, body, attachments) on its standard input; the
// recipients follow "--" and an entry that begins with "-" or holds control
// characters is refused, so no text can become an option. Blind copies go to
// the envelope only. A program that is missing or cannot start means the mail
// system is not available, which callers see as a user abort. Send checks
// what it is given at once (refused recipients and missing attachments are
// reported before it returns), then starts the program and returns: the
// window thread never waits for the mail system. The outcome arrives later,
// on the window thread, through the callbacks; a program that does not end
// within SENDMAIL_TIMEOUT_MS is killed and reported as a failure. One send
// at a time: Send while one runs answers a failure. Destroying the sender
// ends a running program.
#pragma once

#include "qm_core.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;

namespace sorvane {

class _lair;

// Simple MAPI result codes the callers see.
inline constexpr int MAPI_E_FAILURE = 2;
inline constexpr int MAPI_E_ATTACHMENT_NOT_FOUND = 11;
inline constexpr int MAPI_E_UNKNOWN_RECIPIENT = 14;

inline constexpr int SENDMAIL_TIMEOUT_MS = 30000;

class _mapisend {
public:
    QString Subject;
    QString Body;
    QString FromName;
    QString FromAdress;
    QStringList Recipients;
    QStringList CopyTo;
    QStringList BlindCopyTo;
    QStringList AttachedFiles;
    QStringList DisplayFileName() const { return displayFileName_; }
    // The local mail system shows no logon interface; both are kept only.
    bool ShowDialog = false;
    bool UseAppHandle = false;
    // The sendmail program (a setting).
    QString Program = QStringLiteral("/usr/sbin/sendmail");

    std::function<void(_mapisend*)> OnSuccess;
    std::function<void(_mapisend*)> OnUserAbort;
    std::function<void(_mapisend*, int error)> OnMapiError;

    void Send();
    bool Sending() const { return sendmail_ != nullptr; }

    // The settings of the mail system (key "Options\Mail").
    void LoadOptions(_lair& settings);
    [[nodiscard]] _result SaveOptions(_lair& settings) const;

    _mapisend();
    ~_mapisend();
    _mapisend(const _mapisend&) = delete;
    _mapisend& operator=(const _mapisend&) = delete;

private:
    void Fail(int error);
    void Abort();
    void Finished(bool ended);

    QStringList displayFileName_;
    std::unique_ptr<QProcess> sendmail_;
};

} // namespace sorvane
