/*
 * Sends one mail by piping it into a local program. Send collects the envelope addresses, reads
 * the attachments into memory, builds the message and starts the process; signals and a timer then
 * lead to Finished or to the timeout. sendmail_ is both the owner of the process and the sign that
 * a send is running, so each way out empties it before a callback is called. The callbacks must be
 * set before Send, as refusals are reported from within it.
 */
#include "qm_mapi_send.h"

#include "qm_mail_text.h"
#include "qm_lair_table.h"
#include "qm_trace.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

namespace sorvane {

namespace {

// The mail system's settings, below kMailKey.
const QString kMailKey = QStringLiteral("Options\\Mail");

const LairTable<_mapisend>& StoredKeys()
{
    using K = LairKeys<_mapisend>;
    static const LairTable<_mapisend> table = {
        K::String(u"Sendmail", &_mapisend::Program).Default(QStringLiteral("/usr/sbin/sendmail")),
    };
    return table;
}

bool HasControl(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() == 127)
            return true;
    return false;
}

// "Name <address>", the name quoted, or the address alone.
QString Mailbox(const QString& name, const QString& address)
{
    // Quotes and backslashes are dropped rather than escaped, so the name cannot end its quoted
    // string early: Ann "B" becomes "Ann B".
    QString clean = HeaderValue(name);
    clean.remove(u'"').remove(u'\\');
    return clean.isEmpty() ? address : u'"' + clean + QStringLiteral("\" <") + address + u'>';
}

} // namespace

void _mapisend::LoadOptions(_lair& settings)
{
    LairKeyScope scope(settings);
    settings.SetKey(kMailKey);
    LoadTable(settings, StoredKeys(), *this);
}

_result _mapisend::SaveOptions(_lair& settings) const
{
    LairKeyScope scope(settings);
    settings.SetKey(kMailKey);
    return SaveTable(settings, StoredKeys(), *this);
}

_mapisend::_mapisend() = default;

_mapisend::~_mapisend()
{
    if (sendmail_) {
        // Signals are cut first, otherwise the kill would raise finished and call back into an
        // object that is being destroyed. The wait is limited to one second.
        sendmail_->disconnect();
        sendmail_->kill();
        sendmail_->waitForFinished(1000);
    }
}

void _mapisend::Fail(int error)
{
    if (OnMapiError)
        OnMapiError(this, error);
}

void _mapisend::Abort()
{
    if (OnUserAbort)
        OnUserAbort(this);
}

void _mapisend::Send()
{
    const TraceScope trace(10, u"_mapisend.Send:");
    if (sendmail_) {
        TraceError(u"_mapisend.Send: a mail is being sent");
        return Fail(MAPI_E_FAILURE);
    }
    // Cleared after the check above, so a refused second Send leaves the names of the running one
    // in place.
    displayFileName_.clear();

    QStringList envelope;
    for (const QStringList* list : {&Recipients, &CopyTo, &BlindCopyTo}) {
        for (const QString& line : *list) {
            const QString entry = line.trimmed();
            if (entry.isEmpty())
                continue;
            const QString address = EnvelopeAddress(entry);
            // Control characters are looked for in the entry, because EnvelopeAddress would
            // silently drop them from the address. The dash is tested on the address, because
            // "Name <-x>" does not begin with one but yields "-x". One bad entry refuses the whole
            // mail.
            if (HasControl(entry) || address.isEmpty() || address.startsWith(u'-')) {
                TraceError(u"_mapisend.Send: recipient refused: \"%s\"", HeaderValue(entry));
                return Fail(MAPI_E_UNKNOWN_RECIPIENT);
            }
            envelope << address;
        }
    }
    if (envelope.isEmpty()) {
        TraceError(u"_mapisend.Send: no recipients");
        return Fail(MAPI_E_UNKNOWN_RECIPIENT);
    }

    QList<QPair<QString, QByteArray>> attachments;
    for (const QString& path : AttachedFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            TraceError(u"_mapisend.Send: attachment not found: \"%s\"", path);
            return Fail(MAPI_E_ATTACHMENT_NOT_FOUND);
        }
        // The name is recorded as each file opens, so after a failure the list holds the files
        // before the missing one.
        displayFileName_ << QFileInfo(path).fileName();
        attachments.append({displayFileName_.last(), file.readAll()});
    }

    if (!QFileInfo(Program).isExecutable()) {
        Trace(10, u"_mapisend.Send: not available: \"%s\"", Program);
        return Abort();
    }

    const QString from = EnvelopeAddress(FromAdress);
    QStringList arguments{QStringLiteral("-i")};
    if (!from.isEmpty())
        arguments << QStringLiteral("-f") << from;
    // The addresses of all three lists go here as separate arguments, while the message below is
    // given just the To and Cc lists; this keeps blind copies out of the headers.
    arguments << QStringLiteral("--") << envelope;

    const QByteArray message = MailMessage(
        {Mailbox(FromName, from), {}, Recipients.join(QStringLiteral(", ")), CopyTo.join(QStringLiteral(", ")), Subject},
        Body, attachments);

    sendmail_ = std::make_unique<QProcess>();
    QProcess* sendmail = sendmail_.get();
    sendmail->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The message is written once the program runs, and closing the channel gives it the end of
    // input it waits for; with "-i" a line holding a single dot does not end the mail.
    QObject::connect(sendmail, &QProcess::started, sendmail, [sendmail, message] {
        sendmail->write(message);
        sendmail->closeWriteChannel();
    });
    QObject::connect(sendmail, &QProcess::errorOccurred, sendmail, [this](QProcess::ProcessError error) {
        // Other errors are left to the finished signal: a crash raises that too, and Finished then
        // sees the abnormal exit status.
        if (error == QProcess::FailedToStart)
            Finished(false);
    });
    QObject::connect(sendmail, &QProcess::finished, sendmail, [this] { Finished(true); });
    QTimer::singleShot(SENDMAIL_TIMEOUT_MS, sendmail, [this, sendmail] {
        // A process that has ended lives on until its deleteLater runs, so the timer may still
        // fire for it, perhaps while a newer send is under way.
        if (sendmail_.get() != sendmail)
            return;
        TraceError(u"_mapisend.Send: \"%s\" did not end", Program);
        sendmail->disconnect();
        sendmail->kill();
        sendmail->waitForFinished(1000);
        // Released before Fail, so that OnMapiError finds Sending() false and may call Send again.
        sendmail_.release()->deleteLater();
        Fail(MAPI_E_FAILURE);
    });
    sendmail->start(Program, arguments);
}

// The program ended (or never started): the outcome, on the window thread.
void _mapisend::Finished(bool ended)
{
    // Taking the process out of sendmail_ makes a second call return at once and lets the
    // callbacks start the next mail. It is deleted later because this runs inside one of its own
    // signals.
    QProcess* sendmail = sendmail_.release();
    if (!sendmail)
        return;
    sendmail->disconnect();
    sendmail->deleteLater();
    if (!ended) {
        Trace(10, u"_mapisend.Send: not available: \"%s\": %s", Program, sendmail->errorString());
        return Abort();
    }
    if (sendmail->exitStatus() != QProcess::NormalExit || sendmail->exitCode() != 0) {
        TraceError(u"_mapisend.Send: \"%s\" failed: exit code %d", Program, sendmail->exitCode());
        return Fail(MAPI_E_FAILURE);
    }
    Trace(10, u"_mapisend: \"%s\" delivered the mail", Program);
    if (OnSuccess)
        OnSuccess(this);
}

} // namespace sorvane
