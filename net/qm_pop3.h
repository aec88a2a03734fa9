// The POP3 checker of the mail speeders: how many messages wait in a
// mailbox on a server.
//
// `_pop3` is the component a speeder keeps. Each CheckInbox runs one
// dialogue (connect, USER, PASS, STAT, QUIT) on a worker thread of its own
// (`_pop3motor`) with the component's client; the worker's reports reach
// the component on the window thread through synchronous calls, and only
// there do they change its state and call OnMail or OnError. A check asked
// for while one runs is refused and leaves the running one alone. Stopping
// aborts the client and waits for the worker, which then ends without a
// report; every wait of the client is bounded by Timeout, so the window
// thread never waits on the network.
//
// A failure is reported as the step it belongs to: no connection or a bad
// greeting as a connection failure, a refused USER or PASS as a wrong
// login, a bad STAT or QUIT as a general error. A name without an address
// and an answer that does not come in time are reported as such, whatever
// the step. QUIT is said only on a connection that still answers.
#pragma once

#include "qm_core.h"
#include "qm_set.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace sorvane {

enum _pop3error : int {
    POP3_ERROR_UNRESOLVED_HOST = 0,
    POP3_ERROR_TIMEOUT = 1,
    POP3_ERROR_AUTH_REQUIRED = 2,
    POP3_ERROR_AUTH_DENIED = 3,
    POP3_ERROR_CONN_FAILED = 4,
    POP3_OK = 5,
    POP3_ERROR = 6,
};

// The text of a check's result ("" for POP3_OK).
QString Pop3ErrorText(int error);

enum _pop3option : int { POP3_DEAD = 0, POP3_ONLINE = 1 };
using _pop3art = EnumSet<_pop3option, uint8_t>;

class Pop3Client;
class _pop3motor;

class _pop3 : public QObject {
    Q_OBJECT
public:
    explicit _pop3(QObject* parent = nullptr);
    ~_pop3() override;

    _pop3art Art;
    QString Host = QStringLiteral("127.0.0.1");
    int Port = 110;
    QString User;
    // In clear text, and only while a check is prepared.
    QString Pass;
    unsigned Timeout = 30000;  // ms, the wait for each answer of the server

    _pop3error Error() const { return error_; }
    QString ErrorStr() const { return Pop3ErrorText(error_); }
    unsigned TotalMails() const { return totalMails_; }
    int EngineError() const { return engineError_; }

    std::function<void(_pop3*)> OnMail;
    std::function<void(_pop3*)> OnError;

    // Starts a check on a worker; POP3_ERROR while one runs.
    _pop3error CheckInbox();
    // Aborts a running check and waits for its worker.
    void KERNEL_KillMotor();
    // Ends the account's connection for good: the client is released.
    void Kill();

    // A report of the worker, on the window thread.
    void KERNEL_ServerReply(_pop3error error, unsigned messages, int engineError);

private:
    void MotorEnded();

    std::unique_ptr<Pop3Client> client_;
    std::unique_ptr<_pop3motor> motor_;
    std::unique_ptr<_pop3motor> retired_;
    _pop3error error_ = POP3_OK;
    unsigned totalMails_ = 0;
    int engineError_ = 0;
};

} // namespace sorvane
