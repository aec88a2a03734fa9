#include "qm_mapi_send.h"

#include "qm_mail_text.h"
#include "qm_net_settings.h"
#include "qm_trace.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace sorvane {

namespace {

const StringSetting<_mapisend> kSettings[] = {
    {u"Sendmail", &_mapisend::Program, u"/usr/sbin/sendmail"},
};
const QString kSettingsKey = QStringLiteral("Options\\Mail");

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
    QString clean = HeaderValue(name);
    clean.remove(u'"').remove(u'\\');
    return clean.isEmpty() ? address : u'"' + clean + QStringLiteral("\" <") + address + u'>';
}

} // namespace

void _mapisend::LoadOptions(_lair& settings) { LoadStringSettings<_mapisend>(settings, kSettingsKey, kSettings, *this); }

_result _mapisend::SaveOptions(_lair& settings) const { return SaveStringSettings<_mapisend>(settings, kSettingsKey, kSettings, *this); }

void _mapisend::Fail(int error)
{
    if (OnMapiError)
        OnMapiError(this, error);
}

void _mapisend::Send()
{
    Trace(10, u"_mapisend.Send: <-");
    displayFileName_.clear();

    QStringList envelope;
    for (const QStringList* list : {&Recipients, &CopyTo, &BlindCopyTo}) {
        for (const QString& line : *list) {
            const QString entry = line.trimmed();
            if (entry.isEmpty())
                continue;
            const QString address = EnvelopeAddress(entry);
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
        displayFileName_ << QFileInfo(path).fileName();
        attachments.append({displayFileName_.last(), file.readAll()});
    }

    if (!QFileInfo(Program).isExecutable()) {
        Trace(10, u"_mapisend.Send: not available: \"%s\"", Program);
        if (OnUserAbort)
            OnUserAbort(this);
        return;
    }

    const QString from = EnvelopeAddress(FromAdress);
    QStringList arguments{QStringLiteral("-i")};
    if (!from.isEmpty())
        arguments << QStringLiteral("-f") << from;
    arguments << QStringLiteral("--") << envelope;

    const QByteArray message = MailMessage(
        {Mailbox(FromName, from), {}, Recipients.join(QStringLiteral(", ")), CopyTo.join(QStringLiteral(", ")), Subject},
        Body, attachments);

    QProcess sendmail;
    sendmail.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sendmail.start(Program, arguments);
    if (!sendmail.waitForStarted()) {
        Trace(10, u"_mapisend.Send: not available: \"%s\": %s", Program, sendmail.errorString());
        if (OnUserAbort)
            OnUserAbort(this);
        return;
    }
    sendmail.write(message);
    sendmail.closeWriteChannel();
    if (!sendmail.waitForFinished(SENDMAIL_TIMEOUT_MS)) {
        sendmail.kill();
        sendmail.waitForFinished();
        TraceError(u"_mapisend.Send: \"%s\" did not end", Program);
        return Fail(MAPI_E_FAILURE);
    }
    if (sendmail.exitStatus() != QProcess::NormalExit || sendmail.exitCode() != 0) {
        TraceError(u"_mapisend.Send: \"%s\" failed: exit code %d", Program, sendmail.exitCode());
        return Fail(MAPI_E_FAILURE);
    }
    Trace(10, u"_mapisend.Send: ->");
    if (OnSuccess)
        OnSuccess(this);
}

} // namespace sorvane
