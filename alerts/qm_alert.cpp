/*
 * Hands one subject and message to six actions in turn. _alert::Execute sends them through
 * Perform, which lets only active and unblocked actions reach their own Execute, and one action's
 * failure does not stop the next. Mail ends later, in the sender's callbacks, and stays blocked
 * until the sender is released; network commands run as child processes that delete themselves
 * when finished. Settings go through one key table per action, in a subkey chosen by the action's
 * position.
 */
#include "qm_alert.h"

#include "qm_error.h"
#include "qm_lair_table.h"
#include "qm_log.h"
#include "qm_mapi_send.h"
#include "qm_smtp.h"
#include "qm_trace.h"
#include "qm_widgets.h"

#include <QMetaObject>
#include <QProcess>
#include <QTimer>

namespace sorvane {

namespace {

// How long a network message command may run before it is ended.
constexpr int kNetSendTimeoutMs = 60000;

// Each action's subkey below the alert's "Alerts" key, by position.
const char16_t* const kActionKeys[] = {u"AlertMail", u"AlertNTLog", u"AlertLog", u"AlertNetsend", u"AlertWin", u"AlertRun"};

// A recipient that could pass for an option or split a line is refused.
bool ValidRecipient(const QString& to)
{
    // Only a leading hyphen counts, so "-x" is refused while "desk-7" passes.
    if (to.isEmpty() || to.startsWith(u'-'))
        return false;
    for (QChar c : to)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

// A command line split into program and arguments, as a user would type it
// (quotes group, no shell). False when it names no program.
bool SplitCommand(const QString& command, QString& program, QStringList& arguments)
{
    // The text prog "a b" c yields the program prog and the arguments "a b" and "c". An empty or
    // blank command yields an empty list, from which takeFirst must not be called.
    arguments = QProcess::splitCommand(command);
    if (arguments.isEmpty())
        return false;
    program = arguments.takeFirst();
    return true;
}

} // namespace

// --- _alertexec

void _alertexec::SetActive(bool on)
{
    if (on == active_)
        return;
    // A request to switch on while blocked is dropped, not remembered, and SetEngine is skipped.
    // Callers that show the state have to read Active() back afterwards.
    if (blocked_) {
        active_ = false;
        return;
    }
    // The action becomes active even if SetEngine fails, so the failure surfaces at the next
    // Perform rather than here.
    Discard(SetEngine(on), "an action that cannot prepare reports it when it runs");
    active_ = on;
}

_result _alertexec::Perform(const QString& subject, const QString& message)
{
    // The blocked test keeps a second mail from replacing a sender still at work: if the condition
    // holds again before the first mail has ended, that Perform answers _ERROR and its mail is not
    // sent.
    if (!active_ || blocked_)
        return _ERROR;
    return Execute(subject, message);
}

// --- _alertmail

_alertmail::_alertmail(_alert* owner) : _alertexec(owner) {}
// Defined here because destroying the unique_ptr members needs the full types _smtp and _mapisend,
// which the header only declares.
_alertmail::~_alertmail() = default;

// Both pointers are reset whichever transport ran, as resetting an empty one does nothing. With
// Owner() as the context, the queued call is dropped if the alert is destroyed first, so it does
// not touch a deleted action. blocked_ clears last, once the old sender is gone.
void _alertmail::Finished()
{
    // The sender is still in its own callback: it goes once that returned.
    QMetaObject::invokeMethod(
        Owner(),
        [this] {
            smtp_.reset();
            mapi_.reset();
            blocked_ = false;
        },
        Qt::QueuedConnection);
}

// _OK means that sending was started, not that the mail arrived; later errors show up only as
// trace lines from the callbacks.
_result _alertmail::Execute(const QString& subject, const QString& message)
{
    if (Mode == MODE_SMTP) {
        blocked_ = true;
        smtp_ = std::make_unique<_smtp>();
        smtp_->Host = Server;
        smtp_->Port = unsigned(Port);
        smtp_->FromAddr = From;
        smtp_->ToAddr = To;
        smtp_->Subj = subject;
        smtp_->Msg = message;
        // An error is only traced here. Releasing the sender and lifting the block are left to
        // OnFinished.
        smtp_->OnError = [](_smtp* s) { TraceError(u"_alertmail.KERNEL_OnSmtpError: %d: %s", s->Error(), s->ErrorText()); };
        smtp_->OnFinished = [this](_smtp*) {
            Trace(10, u"_alertmail.KERNEL_OnSmtpClosed: session closed");
            Finished();
        };
        // Send has returned, so the sender can be destroyed directly instead of through the queue.
        if (smtp_->Send() != _OK) {
            TraceError(u"_alertmail.KERNEL_Execute: could not start sending to \"%s\"", Server);
            smtp_.reset();
            blocked_ = false;
            return _ERROR;
        }
        return _OK;
    }
    if (Mode == MODE_MAPI) {
        blocked_ = true;
        mapi_ = std::make_unique<_mapisend>();
        // Loaded before the fields below are assigned, so the alert's own subject, body and
        // addresses win over stored ones.
        if (EngineSettings* engine = Engine<EngineSettings>())
            mapi_->LoadOptions(engine->Settings());
        mapi_->Subject = subject;
        mapi_->Body = message;
        mapi_->FromAdress = From;
        mapi_->Recipients = QStringList{To};
        mapi_->ShowDialog = true;
        mapi_->OnUserAbort = [this](_mapisend*) {
            TraceError(u"_alertmail.KERNEL_OnMapiAbort: aborted");
            Finished();
        };
        // Abort, error and success must all end in Finished; a path without it would leave the
        // action blocked and refuse later mails.
        mapi_->OnMapiError = [this](_mapisend*, int error) {
            TraceError(u"_alertmail.KERNEL_OnMapiError: Error: %d", error);
            Finished();
        };
        mapi_->OnSuccess = [this](_mapisend*) {
            Trace(10, u"_alertmail.KERNEL_OnMapiOk: sent");
            Finished();
        };
        mapi_->Send();
        return _OK;
    }
    // Mode is taken from the settings without a range check. An unknown value ends here before
    // blocked_ is set, so the action works again once Mode is corrected.
    TraceError(u"_alertmail.KERNEL_Execute: unknown transport: %d", Mode);
    return _ERROR;
}

namespace {
const LairTable<_alertmail>& MailKeys()
{
    using K = LairKeys<_alertmail>;
    // The same table serves saving and loading, so these strings are the stored format. Respelling
    // one, "Sever" included, would leave values saved under the old name unread.
    static const LairTable<_alertmail> table = {
        K::Int(u"Mode", &_alertmail::Mode),   K::String(u"Sever", &_alertmail::Server), K::Int(u"Port", &_alertmail::Port),
        K::String(u"To", &_alertmail::To), K::String(u"From", &_alertmail::From),
    };
    return table;
}
} // namespace

void _alertmail::SaveOptions(_lair& s) const { Discard(SaveTable(s, MailKeys(), *this), kWriteTraced); }
void _alertmail::LoadOptions(_lair& s) { LoadTable(s, MailKeys(), *this); }

// --- _alertnt

_result _alertnt::SetEngine(bool active)
{
    // The source name is set first, so it is in place when the writer is switched on.
    if (active)
        writer_.App = QString::fromLatin1(kSource);
    writer_.SetEnabled(active);
    return _OK;
}

_result _alertnt::Execute(const QString& subject, const QString& message)
{
    // Levels 1 to 4 name the entry types error, warning, information, audit.
    static const int types[] = {EVENTLOG_ERROR_TYPE, EVENTLOG_WARNING_TYPE, EVENTLOG_INFORMATION_TYPE, EVENTLOG_AUDIT_SUCCESS};
    // Level counts from 1, so level 2 picks types[1], a warning. Anything outside 1 to 4, such as
    // 0 or 5, is written as information.
    const int type = Level >= 1 && Level <= 4 ? types[Level - 1] : EVENTLOG_INFORMATION_TYPE;
    return writer_.Log(type, subject + u'\r' + message);
}

namespace {
const LairTable<_alertnt>& NtKeys()
{
    using K = LairKeys<_alertnt>;
    static const LairTable<_alertnt> table = {
        K::Int(u"Level", &_alertnt::Level),
        K::String(u"Socket", [](const _alertnt& a) { return const_cast<_alertnt&>(a).Writer().SocketPath; },
                  [](_alertnt& a, const QString& path) { a.Writer().SocketPath = path; }),
    };
    return table;
}
} // namespace

void _alertnt::SaveOptions(_lair& s) const { Discard(SaveTable(s, NtKeys(), *this), kWriteTraced); }
void _alertnt::LoadOptions(_lair& s) { LoadTable(s, NtKeys(), *this); }

// --- _alertlog

_alertlog::~_alertlog() { SetLogEngine(nullptr); }

// The old link is removed before the new one is made, and setting the same log again returns
// early, so the action is not linked twice. Unlinking with null leaves LogId as it was, which
// keeps the chosen log in the saved settings.
void _alertlog::SetLogEngine(_log* log)
{
    if (log == log_)
        return;
    if (log_)
        Discard(log_->Notifications().UnLink([](void*, _notify*) {}, this), "linked when the log was set");
    log_ = log;
    if (!log)
        return;
    const _result linked = log->Notifications().Link(
        [](void* data, _notify*) {
            auto* action = static_cast<_alertlog*>(data);
            // The pointer is cleared before the action goes off, so nothing reaches the departing
            // log through it.
            action->log_ = nullptr;
            action->SetActive(false);
        },
        this);
    // After a failed link the action is switched off and keeps its earlier LogId.
    if (linked != _OK) {
        TraceError(u"_alertlog.KERNEL_SetLogEngine: could not link to %p", static_cast<const void*>(log));
        log_ = nullptr;
        SetActive(false);
        return;
    }
    LogId = log->Id;
}

_result _alertlog::Execute(const QString& subject, const QString& message)
{
    if (!log_) {
        TraceError(u"_alertlog.KERNEL_Execute: not linked to _log");
        return _ERROR;
    }
    // Subject "Disk" and message "full" are logged as "Disk: full" followed by a carriage return.
    return log_->Log(subject + QStringLiteral(": ") + message + u'\r');
}

namespace {
const LairTable<_alertlog>& LogActionKeys()
{
    using K = LairKeys<_alertlog>;
    // Loading restores the number alone. log_ is untouched until SetLogEngine is called, and
    // Execute answers _ERROR while there is no link.
    static const LairTable<_alertlog> table = {K::Int(u"LogId", &_alertlog::LogId)};
    return table;
}
} // namespace

void _alertlog::SaveOptions(_lair& s) const { Discard(SaveTable(s, LogActionKeys(), *this), kWriteTraced); }
void _alertlog::LoadOptions(_lair& s) { LoadTable(s, LogActionKeys(), *this); }

// --- _alertnetsend

_result _alertnetsend::Execute(const QString&, const QString& message)
{
    if (!ValidRecipient(To)) {
        QString shown = To;
        for (QChar& c : shown)
            if (c.category() == QChar::Other_Control)
                c = u'?';  // the trace line stays one line
        TraceError(u"_alertnetsend.KERNEL_Execute: refused recipient: \"%s\"", shown);
        return _ERROR;
    }
    QString program;
    QStringList arguments;
    if (!SplitCommand(Command, program, arguments)) {
        TraceError(u"_alertnetsend.KERNEL_Execute: could not run: \"%s\": %s", Command, QStringLiteral("no program"));
        return _ERROR;
    }
    // Replacing after the split keeps a recipient with blanks in one argument: with the default
    // command, "Front Desk" gives -M, "Front Desk" and -N.
    for (QString& a : arguments)
        a.replace(QStringLiteral("<to>"), To);
    // On the heap because the command outlives this method. It goes when it finishes, or with the
    // alert that is its parent.
    auto* process = new QProcess(Owner());
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Connected before start so that a very short run is not missed. deleteLater waits for the
    // event loop, so the pointer stays valid to the end of this method.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start();
    // Exec failures are known as soon as the program was forked.
    if (!process->waitForStarted(2000)) {
        // A program that failed to start emits no finished signal, so the process object has to be
        // deleted here.
        TraceError(u"_alertnetsend.KERNEL_Execute: could not run: \"%s\": %s", Command, process->errorString());
        process->deleteLater();
        return _ERROR;
    }
    process->write(message.toLocal8Bit());
    // Closing the channel gives the command its end of input; one that reads to the end would
    // otherwise wait until the timeout.
    process->closeWriteChannel();
    // The process is the timer's context, so nothing is called if it was deleted within the 60
    // seconds.
    QTimer::singleShot(kNetSendTimeoutMs, process, &QProcess::kill);
    return _OK;
}

namespace {
const LairTable<_alertnetsend>& NetSendKeys()
{
    using K = LairKeys<_alertnetsend>;
    static const LairTable<_alertnetsend> table = {K::String(u"To", &_alertnetsend::To),
                                                   K::String(u"Command", &_alertnetsend::Command)};
    return table;
}
} // namespace

void _alertnetsend::SaveOptions(_lair& s) const { Discard(SaveTable(s, NetSendKeys(), *this), kWriteTraced); }
void _alertnetsend::LoadOptions(_lair& s) { LoadTable(s, NetSendKeys(), *this); }

// --- _alertrun

_result _alertrun::Execute(const QString&, const QString&)
{
    // A local object is enough because startDetached leaves the program running on its own.
    // Success means it was started; its exit is not watched, and subject and message are not
    // passed to it.
    QProcess process;
    QString program;
    QStringList arguments;
    if (!SplitCommand(Exe, program, arguments)) {
        TraceError(u"_alertrun.KERNEL_Execute: could not run: \"%s\": %s", Exe, QStringLiteral("no program"));
        return _ERROR;
    }
    process.setProgram(program);
    process.setArguments(arguments);
    if (!process.startDetached()) {
        TraceError(u"_alertrun.KERNEL_Execute: could not run: \"%s\": %s", Exe, process.errorString());
        return _ERROR;
    }
    return _OK;
}

namespace {
const LairTable<_alertrun>& RunKeys()
{
    using K = LairKeys<_alertrun>;
    static const LairTable<_alertrun> table = {K::String(u"Exe", &_alertrun::Exe)};
    return table;
}
} // namespace

void _alertrun::SaveOptions(_lair& s) const { Discard(SaveTable(s, RunKeys(), *this), kWriteTraced); }
void _alertrun::LoadOptions(_lair& s) { LoadTable(s, RunKeys(), *this); }

// --- _alertwin

_result _alertwin::Execute(const QString& subject, const QString& message)
{
    static const QMessageBox::Icon icons[] = {QMessageBox::Critical, QMessageBox::Warning, QMessageBox::Information};
    // Level counts from 0 here, unlike _alertnt, where it counts from 1.
    ShowBox(Level >= 0 && Level <= 2 ? icons[Level] : QMessageBox::NoIcon, subject, message);
    return _OK;
}

namespace {
const LairTable<_alertwin>& WinKeys()
{
    using K = LairKeys<_alertwin>;
    // The level is stored as an integer named "Exe", the name _alertrun uses for its program. The
    // two stay apart because their subkeys differ.
    static const LairTable<_alertwin> table = {K::Int(u"Exe", &_alertwin::Level)};
    return table;
}
} // namespace

void _alertwin::SaveOptions(_lair& s) const { Discard(SaveTable(s, WinKeys(), *this), kWriteTraced); }
void _alertwin::LoadOptions(_lair& s) { LoadTable(s, WinKeys(), *this); }

// --- _alert

_alert::_alert(QObject* owner) : AlertSink(owner), Id(NewLinkId())
{
    // The order below must match _alertaction and kActionKeys. Exec casts by position without a
    // check, so a swapped pair would be treated as the wrong type and stored under the wrong key.
    TraceScope trace(10, u"_alert.Create(%p):", static_cast<const void*>(this));
    actions_.push_back(std::make_unique<_alertmail>(this));
    actions_.push_back(std::make_unique<_alertnt>(this));
    actions_.push_back(std::make_unique<_alertlog>(this));
    actions_.push_back(std::make_unique<_alertnetsend>(this));
    actions_.push_back(std::make_unique<_alertrun>(this));
    actions_.push_back(std::make_unique<_alertwin>(this));
}

_alert::~_alert()
{
    // Those linked to the alert let go of it first, while it is whole.
    notify_.reset();
    // The actions go while the alert still exists, since they hold a pointer to it.
    actions_.clear();
}

_alertexec* _alert::KERNEL_GetExec(int index) const
{
    if (index < 0 || index >= ActionCount()) {
        TraceAssert(false, u"_alert.KERNEL_GetExec: invalid Index: %d", index);
        return nullptr;
    }
    return actions_[size_t(index)].get();
}

_result _alert::Execute(const QString& subject, const QString& message)
{
    TraceScope trace(10, u"_alert.Execute(\"%s\",\"%s\"):", subject, message);
    for (const auto& action : actions_)
        Discard(action->Perform(subject, message), "each action traces its own failure");
    // Counts even when no action was active or all of them failed, and before OnExecuted, so the
    // callback sees the new number.
    ++Count;
    if (OnExecuted)
        OnExecuted(this);
    return _OK;
}

void _alert::Fire(const QString& subject, const QString& message) { Discard(Execute(subject, message), "an alert never fails"); }

void _alert::SaveOptions(_lair& s) const
{
    LairKeyScope scope(s);
    const QString key = s.Key() + QStringLiteral("\\Alerts");
    s.SetKey(key);
    Discard(s.WriteInteger(QStringLiteral("Id"), int(Id)), kWriteTraced);
    for (int k = 0; k < ActionCount(); ++k) {
        // Built from the saved base rather than from s.Key(), so the subkeys lie side by side, as
        // in "\Alerts\AlertMail" and "\Alerts\AlertNTLog", instead of nesting.
        s.SetKey(key + u'\\' + QString::fromUtf16(kActionKeys[k]));
        Discard(s.WriteBool(QStringLiteral("Active"), actions_[size_t(k)]->Active()), kWriteTraced);
        actions_[size_t(k)]->SaveOptions(s);
    }
}

void _alert::LoadOptions(_lair& s)
{
    LairKeyScope scope(s);
    const QString key = s.Key() + QStringLiteral("\\Alerts");
    s.SetKey(key);
    const int id = s.ReadInteger(QStringLiteral("Id"), int(Id));
    // A stored 0 is replaced by a new id. Ids above the int range pass through as negative
    // numbers: 3000000000 is saved as -1294967296 and converts back to the same id.
    Id = id != 0 ? uint32_t(id) : NewLinkId();
    for (int k = 0; k < ActionCount(); ++k) {
        s.SetKey(key + u'\\' + QString::fromUtf16(kActionKeys[k]));
        _alertexec& action = *actions_[size_t(k)];
        // The values first: switching on prepares with them.
        action.LoadOptions(s);
        action.SetActive(s.ReadBool(QStringLiteral("Active"), action.Active()));
    }
}

} // namespace sorvane
