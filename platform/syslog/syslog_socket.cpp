/*
 * Formats log entries and sends each as one datagram over a connected Unix socket. SyslogLine only
 * builds bytes and needs no socket; Connect hands out an object only once its descriptor is
 * connected, and Send passes a line on unchanged. Failures come back as errno values, with no
 * retry here.
 */
#include "syslog_socket.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace sorvane {

namespace {
// Replaces one for one, so the length stays the same.
QString Printable(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    return text;
}
} // namespace

QByteArray SyslogLine(int severity, const QDateTime& time, const QString& tag, qint64 pid, const QString& text)
{
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = time.date();
    const QTime t = time.time();
    // The facility fills the bits above the severity: user programs with an error give 1 * 8 + 3,
    // "<11>".
    QByteArray line = "<" + QByteArray::number(SYSLOG_FACILITY_USER * 8 + severity) + ">";
    // The time must be valid, as an invalid date has month 0.
    line += months[d.month() - 1];
    line += ' ' + QByteArray::number(d.day()).rightJustified(2, ' ') + ' ';
    line += t.toString(QStringLiteral("HH:mm:ss")).toLatin1() + ' ';
    // Blanks become underscores after control characters became blanks, so the tag stays one word.
    line += Printable(tag.left(32)).replace(u' ', u'_').toUtf8();
    line += '[' + QByteArray::number(pid) + "]: ";
    line += Printable(text).toUtf8();
    return line;
}

std::unique_ptr<SyslogSocket> SyslogSocket::Connect(const QString& path, int& error)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    // An equal length is refused too, to leave room for the terminating zero.
    if (name.isEmpty() || size_t(name.size()) >= sizeof(address.sun_path)) {
        error = ENAMETOOLONG;
        return nullptr;
    }
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        // Saved before close, which may overwrite errno.
        error = errno;
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<SyslogSocket>(new SyslogSocket(fd));
}

SyslogSocket::~SyslogSocket() { ::close(fd_); }

bool SyslogSocket::Send(const QByteArray& line, int& error)
{
    // A full daemon queue must not stall the window thread.
    const ssize_t sent = ::send(fd_, line.constData(), size_t(line.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent == ssize_t(line.size()))
        return true;
    error = sent < 0 ? errno : EMSGSIZE;
    return false;
}

} // namespace sorvane
