// The event-log writer of an alert's event-log action: entries go to the
// system log (syslog) as one RFC 3164 line each, tagged with the source name
// App (platform/syslog).
//
// There is no source to register on Linux: a writer only connects its
// datagram socket (SocketPath, a setting; /dev/log by default). Enabled is
// the writer's switch; while it is on, a writer that has lost its socket
// (or never had one: the daemon started later, or restarted) connects again
// at the next entry, and every failure to connect or to send is an error
// trace line with the system's text, at every entry, never silent.
#pragma once

#include "qm_core.h"
#include "syslog_socket.h"

#include <QString>

#include <memory>

namespace sorvane {

// Event types of an entry, as the event-log action hands them over.
enum _ntlogtype : int { EVENTLOG_ERROR_TYPE = 1, EVENTLOG_WARNING_TYPE = 2, EVENTLOG_INFORMATION_TYPE = 4, EVENTLOG_AUDIT_SUCCESS = 8 };

class _ntlog {
public:
    _ntlog() = default;
    ~_ntlog() = default;
    _ntlog(const _ntlog&) = delete;
    _ntlog& operator=(const _ntlog&) = delete;

    QString App = QStringLiteral("ntlog");
    QString SocketPath = QString::fromLatin1(kSyslogSocketPath);

    bool Enabled() const { return enabled_; }
    // On: connects at once (a failure is traced; the next entry tries
    // again). Off: disconnects.
    void SetEnabled(bool on);
    [[nodiscard]] _result Open();
    [[nodiscard]] _result Close();
    // Reports one entry; _ERROR (without trace line) while disabled.
    [[nodiscard]] _result Log(int type, const QString& text);
    int Written() const { return written_; }

private:
    bool enabled_ = false;
    std::unique_ptr<SyslogSocket> socket_;
    int written_ = 0;
};

} // namespace sorvane
