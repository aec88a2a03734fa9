// The text of a mail as both senders hand it over: header lines whose values
// can never start a header of their own (CR and LF are removed), non-ASCII
// header values as RFC 2047 words, a UTF-8 plain-text body with CR LF line
// ends, and the masking of secrets in traced protocol lines.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace sorvane {

// A header value without CR and LF (each removed).
QString HeaderValue(const QString& value);

struct MailHeaders {
    QString From, Sender, To, Cc, Subject;
};

// Date, the headers that are not empty, the MIME type of a UTF-8 text body,
// then the body; every line ends with CR LF. With attachments (file name and
// content) the message is multipart/mixed and each file follows in Base64.
QByteArray MailMessage(const MailHeaders& headers, const QString& body,
                       const QList<QPair<QString, QByteArray>>& attachments = {});

// The entries of a ";"-separated list, trimmed, empty entries left out.
QStringList SplitAddresses(const QString& list);

// The bare address of an entry for the envelope: what stands in its last
// "<…>" if it has one, without blanks, control characters and angle
// brackets, so it can carry no further command or parameter.
QString EnvelopeAddress(const QString& entry);

// A protocol line as the trace may show it: the arguments of PASS and AUTH,
// and the client's lines that answer an AUTH challenge, become "****".
class ProtocolMask {
public:
    // A line the client sent.
    QString Command(const QString& line);
    // A line the server sent (a final reply ends an AUTH exchange).
    void Reply(const QString& line);

private:
    bool inAuth_ = false;
};

} // namespace sorvane
