// A TCP connection that speaks in lines, for protocol clients that run on
// a worker thread (the POP3 checker).
//
// Every wait — resolving the host name, connecting, writing, each line read
// — is bounded by a timeout and ends at once when another thread calls
// Abort, so the thread that owns the connection can always be stopped and
// waited for. getaddrinfo cannot be interrupted, so a name is resolved on a
// helper thread of its own; a connection that stops waiting for it leaves
// the helper to finish alone and drops its late answer. Addresses of the
// name are tried in order until one accepts. Failures carry the errno value
// and its text.
#pragma once

#include "socket_wait.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace sorvane {

enum class LineStatus {
    Ok,
    Aborted,     // Abort was called
    TimedOut,    // the wait ran out
    Unresolved,  // the host name has no address
    Closed,      // the peer closed the connection
    Failed,      // any other failure (Error says which)
};

class TcpLine {
public:
    // The longest line read; a longer one fails with EMSGSIZE.
    static constexpr int kMaxLine = 8192;

    TcpLine();
    ~TcpLine();
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;

    // From any thread: the running wait and every later one end with
    // Aborted until Rearm.
    void Abort();
    // Clears an abort; only while no other thread uses the connection.
    void Rearm();

    // Closes a previous connection first.
    LineStatus Connect(const QString& host, uint16_t port, int timeoutMs);
    // Sends the line followed by CR LF.
    LineStatus WriteLine(const QByteArray& line, int timeoutMs);
    // The next line without its CR LF (or LF).
    LineStatus ReadLine(QByteArray& line, int timeoutMs);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    // errno of the last failure (ETIMEDOUT, ECANCELED, ECONNREFUSED, ...).
    int Error() const { return error_; }
    QString ErrorText() const { return errorText_; }

private:
    LineStatus Fail(LineStatus status, int error, const QString& text = {});
    // Waits for events on the socket (or fd) and the abort descriptor.
    LineStatus Wait(int fd, short events, int64_t deadline);
    LineStatus ConnectTo(const void* address, unsigned length, int family, int64_t deadline);

    int fd_ = -1;
    AbortSwitch abort_;
    QByteArray buffer_;
    int error_ = 0;
    QString errorText_;
};

} // namespace sorvane
