/*
 * Speaks the client side of POP3 over a line connection, one command and one answer at a time.
 * User, Pass, Stat and Quit go through Command, which writes the line and lets Answer sort the
 * reply; Connect reads the greeting with the same Answer. Failures of the line end in FromLine,
 * and usable_ records whether the server still answers, which tells the caller if a QUIT is worth
 * sending.
 */
#include "qm_pop3_client.h"

#include <QList>

#include <cerrno>

namespace sorvane {

Pop3Status Pop3Client::FromLine(LineStatus status)
{
    engineError_ = line_.Error();
    errorMessage_ = line_.ErrorText();
    // After a failed read or write it is unclear where the next answer would begin, so no further
    // command should follow.
    usable_ = false;
    switch (status) {
    case LineStatus::Ok: return Pop3Status::Ok;
    case LineStatus::Aborted: return Pop3Status::Aborted;
    case LineStatus::TimedOut: return Pop3Status::TimedOut;
    case LineStatus::Unresolved: return Pop3Status::Unresolved;
    case LineStatus::Closed:
    case LineStatus::Failed: break;
    }
    return Pop3Status::Failed;
}

Pop3Status Pop3Client::Connect(const QString& host, uint16_t port)
{
    usable_ = false;
    const LineStatus connected = line_.Connect(host, port, Timeout);
    if (connected != LineStatus::Ok)
        return FromLine(connected);
    return Answer(nullptr);
}

// The answer line: "+OK" or "-ERR", each followed by a blank or nothing.
Pop3Status Pop3Client::Answer(QByteArray* answer)
{
    QByteArray line;
    const LineStatus read = line_.ReadLine(line, Timeout);
    if (read != LineStatus::Ok)
        return FromLine(read);
    if (OnDisplay)
        OnDisplay(QStringLiteral("< ") + QString::fromUtf8(line));
    // Even a refusal or a malformed line shows that the server still answers.
    usable_ = true;
    const auto starts = [&line](const char* word) {
        const qsizetype n = qsizetype(qstrlen(word));
        // The word has to end here: "+OK 3 120" passes, while "+OKAY" does not and comes out as
        // Malformed.
        return line.startsWith(word) && (line.size() == n || line[n] == ' ');
    };
    if (starts("+OK")) {
        engineError_ = 0;
        errorMessage_.clear();
        if (answer)
            *answer = line.mid(3).trimmed();
        return Pop3Status::Ok;
    }
    engineError_ = EPROTO;
    errorMessage_ = QString::fromUtf8(line);
    return starts("-ERR") ? Pop3Status::Refused : Pop3Status::Malformed;
}

Pop3Status Pop3Client::Command(const QString& verb, const std::optional<QString>& argument, bool secret, QByteArray* answer)
{
    const QByteArray bytes = argument ? argument->toUtf8() : QByteArray();
    // A line break inside the argument would end the command early and turn the rest into another
    // one. Nothing has been sent yet, so usable_ stays as it was.
    if (bytes.contains('\r') || bytes.contains('\n') || bytes.contains('\0')) {
        engineError_ = EINVAL;
        errorMessage_ = QStringLiteral("invalid character in the argument of %1").arg(verb);
        return Pop3Status::Malformed;
    }
    // An empty argument still sends the blank after the verb; nullopt sends the verb alone.
    const QByteArray line = argument ? verb.toLatin1() + ' ' + bytes : verb.toLatin1();
    if (OnDisplay)
        OnDisplay(QStringLiteral("> ") + (secret ? verb + QStringLiteral(" ****") : QString::fromUtf8(line)));
    const LineStatus written = line_.WriteLine(line, Timeout);
    if (written != LineStatus::Ok)
        return FromLine(written);
    return Answer(answer);
}

Pop3Status Pop3Client::User(const QString& name) { return Command(QStringLiteral("USER"), name, false); }

Pop3Status Pop3Client::Pass(const QString& password) { return Command(QStringLiteral("PASS"), password, true); }

Pop3Status Pop3Client::Stat(unsigned& messages)
{
    QByteArray answer;
    const Pop3Status status = Command(QStringLiteral("STAT"), std::nullopt, false, &answer);
    if (status != Pop3Status::Ok)
        return status;
    // "+OK nn mm": the message count, then the size.
    bool ok = false;
    const QList<QByteArray> words = answer.split(' ');
    // An answer of "3 120" gives 3, while "3" alone or "x 120" leaves ok false and counts as
    // malformed.
    messages = words.size() >= 2 ? words[0].toUInt(&ok) : 0;
    if (!ok) {
        engineError_ = EPROTO;
        errorMessage_ = QString::fromUtf8("+OK " + answer);
        return Pop3Status::Malformed;
    }
    return Pop3Status::Ok;
}

Pop3Status Pop3Client::Quit()
{
    const Pop3Status status = Command(QStringLiteral("QUIT"), std::nullopt, false);
    // The line is closed whatever the answer was, so the next check has to start with Connect.
    line_.Close();
    usable_ = false;
    return status;
}

} // namespace sorvane
