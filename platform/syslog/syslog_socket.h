// The system log as the event-log writer reaches it: one line per entry,
// sent as one datagram to the local syslog socket.
//
// The socket's path is a parameter (the writer keeps it as a setting; the
// default is /dev/log, which rsyslog and journald both serve), so tests
// listen on a socket of their own. A line has the local form of RFC 3164
// that a program sends to its own machine's daemon:
//   <PRI>Mmm dd hh:mm:ss TAG[PID]: TEXT
// (no host name: the local daemon adds it, and journald and rsyslog take the
// word after the time stamp as the tag). Month names are English whatever
// the locale; the day is padded with a space. Control characters of the tag
// and the text become spaces, so no entry can pose as a second one in a
// text log; the tag is cut to the 32 characters the RFC allows.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

namespace sorvane {

// Syslog severities and the facility of user programs.
enum SyslogSeverity : int { SYSLOG_ERR = 3, SYSLOG_WARNING = 4, SYSLOG_NOTICE = 5, SYSLOG_INFO = 6 };
inline constexpr int SYSLOG_FACILITY_USER = 1;
inline constexpr char kSyslogSocketPath[] = "/dev/log";

QByteArray SyslogLine(int severity, const QDateTime& time, const QString& tag, qint64 pid, const QString& text);

// A datagram socket connected to a syslog socket path.
class SyslogSocket {
public:
    // Null, with errno's value in error, when the path takes no datagrams.
    static std::unique_ptr<SyslogSocket> Connect(const QString& path, int& error);
    ~SyslogSocket();
    SyslogSocket(const SyslogSocket&) = delete;
    SyslogSocket& operator=(const SyslogSocket&) = delete;

    // Sends the line whole; false with errno's value in error.
    bool Send(const QByteArray& line, int& error);

private:
    explicit SyslogSocket(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace sorvane
