// The SMTP sender of the mail action: one mail to a server, sent on a worker.
//
// The exchange (greeting, HELO/EHLO with this host's name, MAIL FROM, one
// RCPT TO per ";" entry of ToAddr, DATA, QUIT) is run by libcurl on the
// worker; a debug hook follows the commands, so a failure is reported for
// the step it happened in, and traces every protocol line with the
// arguments of PASS and AUTH masked. Header values lose CR and LF, and the
// envelope addresses too, so no value can add a header or a command.
// Reports reach the callbacks on the window thread; OnFinished always comes
// last. KERNEL_KillThr (and destruction) aborts the exchange and waits for
// the worker, serving its calls to the window thread meanwhile.
#pragma once

#include "qm_core.h"
#include "qm_set.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace sorvane {

enum _smtpoption : int { SMTP_DEAD = 0, SMTP_ONLINE = 1 };
using _smtpart = EnumSet<_smtpoption, uint8_t>;

class _smtpthr;

class _smtp : public QObject {
    Q_OBJECT
public:
    explicit _smtp(QObject* parent = nullptr);
    ~_smtp() override;

    _smtpart Art;
    QString Host = QStringLiteral("localhost");
    unsigned Port = 25;
    QString ToAddr;
    QString FromAddr;
    QString Subj;
    QString Msg;
    // Error code of the last report (libcurl's result; 0 = none) and the
    // client's text for it.
    int Error() const { return error_; }
    QString ErrorText() const { return errorText_; }

    std::function<void(_smtp*)> OnServerReply;
    std::function<void(_smtp*)> OnError;
    std::function<void(_smtp*)> OnFinished;

    // Starts the worker; _ERROR while a sending runs.
    [[nodiscard]] _result Send();
    // Aborts a running sending and waits for its end.
    void KERNEL_KillThr();

    // A report of the worker, on the window thread.
    void KERNEL_ServerReply(int error, const QString& text);

private:
    void Finished();

    std::unique_ptr<_smtpthr> worker_;
    std::unique_ptr<_smtpthr> retired_;
    int error_ = 0;
    QString errorText_;
};

} // namespace sorvane
