/*
 * Builds the bytes of a mail and takes its address entries apart. MailMessage passes each header
 * that is not empty through Header, which strips line breaks before it picks an encoding, then
 * adds the body and the attachments as Base64 parts. ProtocolMask stands apart: it carries one
 * flag from line to line, so commands and replies must reach it in the order they cross the wire.
 */
#include "qm_mail_text.h"

#include <QDateTime>
#include <QUuid>

namespace sorvane {

namespace {

// Code 127 counts as not ASCII here, while control characters below 32 pass; an empty text answers
// true.
bool IsAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 126)
            return false;
    return true;
}

QByteArray Header(const char* name, const QString& value)
{
    const QString clean = HeaderValue(value);
    const QByteArray encoded = IsAscii(clean) ? clean.toLatin1() : "=?UTF-8?B?" + clean.toUtf8().toBase64() + "?=";
    return QByteArray(name) + ": " + encoded + "\r\n";
}

// The body's lines joined with CR LF, whatever line ends it came with.
QByteArray BodyLines(const QString& body)
{
    QString text = body;
    // CR LF is folded first; if lone CRs were replaced before it, each CR LF would turn into two
    // line ends. An empty body still yields one empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QByteArray out;
    for (const QString& line : text.split(u'\n'))
        out += line.toUtf8() + "\r\n";
    return out;
}

QByteArray Base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // 60 bytes give 80 Base64 characters, so one line of 76 and one of 4; empty data yields no
    // line.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

} // namespace

QString HeaderValue(const QString& value)
{
    QString clean = value;
    clean.remove(u'\r').remove(u'\n');
    return clean;
}

QByteArray MailMessage(const MailHeaders& headers, const QString& body, const QList<QPair<QString, QByteArray>>& attachments)
{
    QByteArray out = "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    const std::pair<const char*, const QString*> fields[] = {
        {"From", &headers.From}, {"Sender", &headers.Sender}, {"To", &headers.To}, {"Cc", &headers.Cc}, {"Subject", &headers.Subject}};
    for (const auto& [name, value] : fields)
        if (!value->isEmpty())
            out += Header(name, *value);
    out += "MIME-Version: 1.0\r\n";
    const QByteArray textType = "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n";
    if (attachments.isEmpty())
        return out + textType + "\r\n" + BodyLines(body);

    // The underscore is outside the Base64 alphabet, so attachment data cannot contain the
    // boundary, and the random UUID makes a clash with the body improbable.
    const QByteArray boundary = "=_" + QUuid::createUuid().toByteArray(QUuid::Id128);
    out += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    out += "--" + boundary + "\r\n" + textType + "\r\n" + BodyLines(body);
    for (const auto& [name, content] : attachments) {
        QString fileName = HeaderValue(name);
        fileName.remove(u'"').remove(u'\\');
        out += "--" + boundary + "\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n";
        out += "Content-Disposition: attachment; filename=\"" + (IsAscii(fileName) ? fileName.toLatin1() : "=?UTF-8?B?" + fileName.toUtf8().toBase64() + "?=") + "\"\r\n\r\n";
        out += Base64Lines(content);
    }
    return out + "--" + boundary + "--\r\n";
}

QStringList SplitAddresses(const QString& list)
{
    QStringList out;
    for (const QString& part : list.split(u';')) {
        const QString address = HeaderValue(part).trimmed();
        if (!address.isEmpty())
            out << address;
    }
    return out;
}

QString EnvelopeAddress(const QString& entry)
{
    QString address = entry;
    // The last "<" counts, as a display name may hold one too: "x <a> <b>" gives "b". Without a
    // closing bracket the whole entry is kept and filtered, so "A <b" gives "Ab".
    const qsizetype open = address.lastIndexOf(u'<');
    const qsizetype close = address.indexOf(u'>', open + 1);
    if (open >= 0 && close > open)
        address = address.mid(open + 1, close - open - 1);
    address.removeIf([](QChar c) { return c.unicode() <= 32 || c.unicode() == 127 || c == u'<' || c == u'>'; });
    return address;
}

QString ProtocolMask::Command(const QString& line)
{
    const QString trimmed = line.trimmed();
    const QString verb = trimmed.section(u' ', 0, 0).toUpper();
    if (verb == u"PASS")
        return QStringLiteral("PASS ****");
    if (verb == u"AUTH") {
        inAuth_ = true;
        const QString mechanism = trimmed.section(u' ', 1, 1);
        // "AUTH LOGIN" has no further argument and is shown whole, but inAuth_ masks the client's
        // next lines until Reply clears it; "AUTH PLAIN abc" becomes "AUTH PLAIN ****".
        return trimmed.section(u' ', 2).isEmpty() ? trimmed : QStringLiteral("AUTH ") + mechanism + QStringLiteral(" ****");
    }
    return inAuth_ ? QStringLiteral("****") : trimmed;
}

void ProtocolMask::Reply(const QString& line)
{
    // 334 asks for more; any other reply ends the exchange.
    if (!line.startsWith(QStringLiteral("334")))
        inAuth_ = false;
}

} // namespace sorvane
