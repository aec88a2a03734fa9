/*
 * Counts the messages waiting in a mailbox, with one POP3 dialogue for each check. CheckInbox
 * hands the component's client and a copy of the account to a `_pop3motor`, whose Execute goes
 * through Connect, User, Pass, Stat and Quit and sends what it learns through Report to
 * KERNEL_ServerReply. POP3_ONLINE is set from CheckInbox until MotorEnded and keeps a second check
 * from using the client at the same time. A finished worker is parked in retired_ until it can be
 * released.
 */
#include "qm_pop3.h"

#include "qm_pop3_client.h"
#include "qm_thread.h"
#include "qm_trace.h"

namespace sorvane {

// Success is 5 and 0 is a failure, so a result must be compared with POP3_OK and not tested for
// zero.
QString Pop3ErrorText(int error)
{
    switch (error) {
    case POP3_ERROR_UNRESOLVED_HOST: return QStringLiteral("unresolved host");
    case POP3_ERROR_TIMEOUT: return QStringLiteral("mail server time out");
    case POP3_ERROR_AUTH_REQUIRED: return QStringLiteral("login required");
    case POP3_ERROR_AUTH_DENIED: return QStringLiteral("login incorrect");
    case POP3_ERROR_CONN_FAILED: return QStringLiteral("connection failed");
    case POP3_OK: return QString();
    case POP3_ERROR: return QStringLiteral("general error");
    default: return QStringLiteral("ASSERT: unknown error");
    }
}

class _pop3motor : public _thread {
public:
    struct Account {
        QString host;
        int port = 110;
        QString user, pass;
    };
    _pop3motor(_pop3* owner, Pop3Client* client, Account account) : owner_(owner), client_(client), account_(std::move(account)) {}
    ~_pop3motor() override
    {
        // Without the abort, the wait below could last until the server answers or the timeout
        // passes. A finished worker leaves the client alone, as the next check uses the same one.
        if (client_ && Started() && !Finished())
            client_->Abort();
        TerminateAndWait();
    }

protected:
    void Execute() override;

private:
    // The report for a failed step: its own, unless the name had no address
    // or the answer did not come in time.
    static _pop3error StepError(Pop3Status status, _pop3error own);
    void Report(_pop3error error, unsigned messages = 0);
    // QUIT on a connection that still answers; a failure is one more report.
    void Quit();

    _pop3* owner_;
    Pop3Client* client_;
    Account account_;
};

// A refused PASS gives the step's own POP3_ERROR_AUTH_DENIED, for example, while a PASS that timed
// out gives POP3_ERROR_TIMEOUT.
_pop3error _pop3motor::StepError(Pop3Status status, _pop3error own)
{
    switch (status) {
    case Pop3Status::TimedOut: return POP3_ERROR_TIMEOUT;
    case Pop3Status::Unresolved: return POP3_ERROR_UNRESOLVED_HOST;
    default: return own;
    }
}

void _pop3motor::Report(_pop3error error, unsigned messages)
{
    // This is the error of the client's latest step, so a step has to be reported before Quit,
    // whose own exchange replaces the number.
    const int engineError = client_->EngineError();
    Synchronize([this, error, messages, engineError] { owner_->KERNEL_ServerReply(error, messages, engineError); });
}

void _pop3motor::Quit()
{
    if (!client_->Usable()) {
        client_->Close();
        return;
    }
    const Pop3Status quit = client_->Quit();
    if (quit == Pop3Status::Ok || Terminated())
        return;
    TraceAssert(false, u"_pop3motor.Execute: could not QUIT \"%s\"", client_->ErrorMessage());
    // This can follow a successful report: OnMail has then already run with the count, and OnError
    // comes after it with the result at POP3_ERROR.
    Report(POP3_ERROR);
}

void _pop3motor::Execute()
{
    TraceScope trace(10, u"_pop3motor.Execute(%p):", static_cast<const void*>(this));
    if (TraceAssert(client_ && owner_, u"_pop3motor.Execute: invalid input") != DEBUG_OK)
        return;
    client_->OnDisplay = [](const QString& line) { Trace(40, u"_pop3motor.KERNEL_OnDisplay: \"%s\"", line); };
    Trace(20, u"_pop3motor.Execute: checking \"%s:%d\" for \"%s\"", account_.host, account_.port, account_.user);

    Pop3Status status = client_->Connect(account_.host, uint16_t(account_.port));
    // Tested after each step, because a step cut short by a stop comes back as a failure that must
    // not be reported.
    if (Terminated())
        return;
    if (status != Pop3Status::Ok) {
        TraceAssert(false, u"_pop3motor.Execute: could not connect to \"%s:%s\": \"%s\"", account_.host,
                    QString::number(account_.port), client_->ErrorMessage());
        Report(StepError(status, POP3_ERROR_CONN_FAILED));
        client_->Close();
        return;
    }
    status = client_->User(account_.user);
    if (Terminated())
        return;
    if (status != Pop3Status::Ok) {
        TraceAssert(false, u"_pop3motor.Execute: could not USER: \"%s\": \"%s\"", account_.user, client_->ErrorMessage());
        Report(StepError(status, POP3_ERROR_AUTH_DENIED));
        Quit();
        return;
    }
    status = client_->Pass(account_.pass);
    account_.pass.fill(u'\0');
    account_.pass.clear();
    if (Terminated())
        return;
    if (status != Pop3Status::Ok) {
        TraceAssert(false, u"_pop3motor.Execute: could not PASS: \"%s\"", client_->ErrorMessage());
        Report(StepError(status, POP3_ERROR_AUTH_DENIED));
        Quit();
        return;
    }
    unsigned messages = 0;
    status = client_->Stat(messages);
    if (Terminated())
        return;
    if (status == Pop3Status::Ok) {
        Trace(20, u"_pop3motor.Execute: Messages: %d", int(messages));
        Report(POP3_OK, messages);
    } else {
        TraceAssert(false, u"_pop3motor.Execute: could not STAT \"%s\"", client_->ErrorMessage());
        Report(StepError(status, POP3_ERROR));
    }
    if (!Terminated())
        Quit();
}

// --- the component ----------------------------------------------------------------

_pop3::_pop3(QObject* parent) : QObject(parent), client_(std::make_unique<Pop3Client>()) {}

_pop3::~_pop3()
{
    // No callbacks into an owner that is going away.
    OnMail = OnError = nullptr;
    KERNEL_KillMotor();
}

_pop3error _pop3::CheckInbox()
{
    if (Art.Has(POP3_ONLINE)) {
        Trace(20, u"ERROR: _pop3.CheckInbox: KMotor is already active");
        error_ = POP3_ERROR;
        return error_;
    }
    // Goes before Rearm: releasing the earlier worker ends its use of the client, and an abort
    // made on the way is undone below.
    retired_.reset();
    if (client_) {
        // The client takes an int, so a Timeout of 3000000000 becomes 2147483647 instead of
        // turning negative.
        client_->Timeout = int(std::min<unsigned>(Timeout, unsigned(INT32_MAX)));
        client_->Rearm();
    }
    motor_ = std::make_unique<_pop3motor>(this, client_.get(), _pop3motor::Account{Host, Port, User, Pass});
    motor_->OnTerminate = [this](_thread*) { MotorEnded(); };
    // Set before Resume, so that even a very short run finds the flag in place when MotorEnded
    // removes it.
    Art.Add(POP3_ONLINE);
    motor_->Resume();
    error_ = POP3_OK;
    return error_;
}

void _pop3::MotorEnded()
{
    Art.Remove(POP3_ONLINE);
    // The worker is still returning from its work: it is released later.
    retired_ = std::move(motor_);
    // The event loop runs this after the OnTerminate call has returned; releasing the worker right
    // here would destroy it inside its own callback.
    QMetaObject::invokeMethod(this, [this] { retired_.reset(); }, Qt::QueuedConnection);
}

void _pop3::KERNEL_ServerReply(_pop3error error, unsigned messages, int engineError)
{
    // The state is set first, so that a handler reading Error or TotalMails sees this report. A
    // failure leaves the last count in place.
    error_ = error;
    engineError_ = engineError;
    Trace(20, u"_pop3.KERNEL_ServerReply: KError: %d (%s)", int(error), ErrorStr());
    if (error == POP3_OK) {
        totalMails_ = messages;
        Trace(20, u"_pop3.KERNEL_ServerReply: number of mails= %d", int(messages));
        if (OnMail)
            OnMail(this);
    } else if (OnError) {
        OnError(this);
    }
}

void _pop3::KERNEL_KillMotor()
{
    Trace(20, u"_pop3.KERNEL_KillMotor: POP3_ONLINE: %d", int(Art.Has(POP3_ONLINE)));
    if (Art.Has(POP3_ONLINE) && motor_) {
        Trace(20, u"_pop3.KERNEL_KillMotor: KMotor=%p: slaying...", static_cast<const void*>(motor_.get()));
        // The abort comes first, since the wait for the worker would otherwise last as long as its
        // wait for the server.
        if (client_)
            client_->Abort();
        motor_->TerminateAndWait();
    }
    retired_.reset();
    Trace(20, u"_pop3.KERNEL_KillMotor: ->");
}

void _pop3::Kill()
{
    Trace(20, u"_pop3.Kill: POP3_DEAD: %d", int(Art.Has(POP3_DEAD)));
    if (!Art.Has(POP3_DEAD)) {
        // The worker holds a plain pointer to the client, so it has to be gone before the client
        // is released.
        KERNEL_KillMotor();
        client_.reset();
        Art.Add(POP3_DEAD);
    }
    Trace(20, u"_pop3.Kill: ->");
}

} // namespace sorvane
