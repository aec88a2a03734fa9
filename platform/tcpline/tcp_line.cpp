/*
 * Carries text lines over a TCP connection, with a deadline for every call and a way to abort the
 * waiting. Connect resolves the host and tries its addresses in turn through ConnectTo; WriteLine
 * and ReadLine then work on the non-blocking fd_. Their waits and the one for the name lookup go
 * through Wait, which heeds both the deadline and abort_. Failures pass through Fail, which keeps
 * the error and its text for the caller. Bytes received beyond the current line stay in buffer_
 * until the next ReadLine or Close.
 */
#include "tcp_line.h"

#include "socket_wait.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sorvane {

namespace {

// Uses the steady clock, so setting the system time neither shortens nor stretches a deadline.
int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Uses the returned pointer, as the GNU strerror_r may return a fixed string and leave the buffer
// untouched.
QString ErrnoText(int error)
{
    char buffer[256] = {};
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

using AddressList = std::unique_ptr<addrinfo, decltype(&freeaddrinfo)>;

// One name lookup, shared by the connection that waits for it and the
// helper thread that runs it; whoever lets go last frees it.
struct Lookup {
    Lookup() : done(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~Lookup()
    {
        if (done >= 0)
            ::close(done);
    }
    // Becomes readable when the lookup has finished, which lets Wait poll it like a socket.
    int done;
    std::mutex mutex;
    int gaiError = EAI_AGAIN;
    AddressList addresses{nullptr, freeaddrinfo};
};

addrinfo StreamHints(int flags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    return hints;
}

} // namespace

TcpLine::TcpLine() = default;

TcpLine::~TcpLine() { Close(); }

void TcpLine::Abort() { abort_.Trip(); }

void TcpLine::Rearm() { abort_.Rearm(); }

// Also drops unread bytes, so nothing from an old connection can be taken for a line of the next.
// May be called repeatedly.
void TcpLine::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

LineStatus TcpLine::Fail(LineStatus status, int error, const QString& text)
{
    error_ = error;
    errorText_ = text.isEmpty() ? ErrnoText(error) : text;
    return status;
}

// Waits in steps of at most 60 seconds, which also keeps the value within int: 150000 ms become
// 60000, 60000 and 30000. A deadline already reached gives TimedOut without polling.
LineStatus TcpLine::Wait(int fd, short events, int64_t deadline)
{
    for (;;) {
        const int64_t left = deadline - NowMs();
        if (left <= 0)
            return Fail(LineStatus::TimedOut, ETIMEDOUT);
        switch (WaitForSocket(fd, events, int(std::min<int64_t>(left, 60000)), abort_)) {
        case SocketWait::Ready: return LineStatus::Ok;
        case SocketWait::Aborted: return Fail(LineStatus::Aborted, ECANCELED);
        case SocketWait::Failed: return Fail(LineStatus::Failed, errno);
        // Leaves only the switch; the loop then works out the remaining time again.
        case SocketWait::TimedOut: break;  // the deadline decides
        }
    }
}

LineStatus TcpLine::Connect(const QString& host, uint16_t port, int timeoutMs)
{
    Close();
    error_ = 0;
    errorText_.clear();
    // One deadline covers the lookup and all connection attempts together.
    const int64_t deadline = NowMs() + timeoutMs;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);

    // A numeric address needs no lookup; a name is looked up on a helper.
    AddressList addresses(nullptr, freeaddrinfo);
    addrinfo* numeric = nullptr;
    const addrinfo numericHints = StreamHints(AI_NUMERICHOST | AI_NUMERICSERV);
    if (getaddrinfo(name.constData(), service.constData(), &numericHints, &numeric) == 0) {
        addresses.reset(numeric);
    } else {
        auto lookup = std::make_shared<Lookup>();
        if (lookup->done < 0)
            return Fail(LineStatus::Failed, errno);
        try {
            // The thread is detached because getaddrinfo cannot be interrupted. It may outlive
            // this call after a timeout or abort, so it holds copies of the strings and a share of
            // the Lookup, and must not touch this object.
            std::thread([lookup, name, service] {
                const addrinfo hints = StreamHints(AI_NUMERICSERV | AI_ADDRCONFIG);
                addrinfo* found = nullptr;
                const int result = getaddrinfo(name.constData(), service.constData(), &hints, &found);
                {
                    const std::lock_guard<std::mutex> hold(lookup->mutex);
                    lookup->gaiError = result;
                    lookup->addresses.reset(result == 0 ? found : nullptr);
                }
                // Signals only after the result is stored and the mutex released, so the waiter
                // wakes to a complete answer.
                const uint64_t one = 1;
                [[maybe_unused]] const ssize_t written = ::write(lookup->done, &one, sizeof one);
            }).detach();
        } catch (const std::system_error& e) {
            return Fail(LineStatus::Failed, e.code().value());
        }
        const LineStatus waited = Wait(lookup->done, POLLIN, deadline);
        if (waited != LineStatus::Ok)
            return waited;
        const std::lock_guard<std::mutex> hold(lookup->mutex);
        if (lookup->gaiError != 0) {
            // These codes mean that the name itself gave no answer; others, such as the temporary
            // EAI_AGAIN, count as Failed.
            const bool unknown = lookup->gaiError == EAI_NONAME || lookup->gaiError == EAI_NODATA || lookup->gaiError == EAI_FAIL;
            return Fail(unknown ? LineStatus::Unresolved : LineStatus::Failed, EHOSTUNREACH,
                        QString::fromLocal8Bit(gai_strerror(lookup->gaiError)));
        }
        addresses = std::move(lookup->addresses);
    }

    // Stands as the result only if the list is empty; otherwise each attempt replaces it, and the
    // last one decides.
    LineStatus status = Fail(LineStatus::Unresolved, EHOSTUNREACH, QStringLiteral("no address"));
    for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
        status = ConnectTo(a->ai_addr, a->ai_addrlen, a->ai_family, deadline);
        // Only Failed moves on to the next address. An abort ends the whole call, and after a
        // timeout no time is left for another attempt.
        if (status == LineStatus::Ok || status == LineStatus::Aborted || status == LineStatus::TimedOut)
            break;
    }
    return status;
}

// Leaves fd_ open only when it returns Ok; otherwise fd_ is -1 again and the next address can be
// tried.
LineStatus TcpLine::ConnectTo(const void* address, unsigned length, int family, int64_t deadline)
{
    fd_ = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return Fail(LineStatus::Failed, errno);
    const int64_t left = deadline - NowMs();
    // With no time left, the attempt is not started and counts as timed out.
    const int error = left > 0 ? ConnectSocket(fd_, static_cast<const sockaddr*>(address), socklen_t(length), int(left), abort_) : ETIMEDOUT;
    LineStatus status = LineStatus::Ok;
    if (error == ECANCELED)
        status = Fail(LineStatus::Aborted, error);
    else if (error == ETIMEDOUT)
        status = Fail(LineStatus::TimedOut, error);
    else if (error != 0)
        status = Fail(LineStatus::Failed, error);
    if (status != LineStatus::Ok) {
        // Close keeps the error of the failed attempt.
        ::close(fd_);
        fd_ = -1;
    }
    return status;
}

// A timeout or abort may come after part of the line has gone out, so writing the same line again
// on this connection could garble the stream.
LineStatus TcpLine::WriteLine(const QByteArray& line, int timeoutMs)
{
    if (fd_ < 0)
        return Fail(LineStatus::Failed, ENOTCONN);
    const int64_t deadline = NowMs() + timeoutMs;
    const QByteArray data = line + "\r\n";
    qsizetype sent = 0;
    while (sent < data.size()) {
        // Sends first and waits only when the socket's buffer is full. It may take just part of
        // the data, hence the offset; MSG_NOSIGNAL turns a broken connection into EPIPE instead of
        // a signal.
        const ssize_t n = ::send(fd_, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n >= 0) {
            sent += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return Fail(errno == EPIPE || errno == ECONNRESET ? LineStatus::Closed : LineStatus::Failed, errno);
        const LineStatus waited = Wait(fd_, POLLOUT, deadline);
        if (waited != LineStatus::Ok)
            return waited;
    }
    return LineStatus::Ok;
}

// Accepts both "\n" and "\r\n" as line ends and returns the line without them. After a timeout the
// bytes received so far stay in buffer_, and the next call carries on from there.
LineStatus TcpLine::ReadLine(QByteArray& line, int timeoutMs)
{
    line.clear();
    if (fd_ < 0)
        return Fail(LineStatus::Failed, ENOTCONN);
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        // Looks in the buffer before the socket: if "A\r\nB\r\n" arrives at once, the first call
        // returns "A" and the second returns "B" without waiting.
        const qsizetype end = buffer_.indexOf('\n');
        if (end >= 0) {
            line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            return LineStatus::Ok;
        }
        // Limits what a peer that never ends its line can pile up. The check comes before each
        // read, so the buffer can exceed kMaxLine by one chunk at most.
        if (buffer_.size() > kMaxLine)
            return Fail(LineStatus::Failed, EMSGSIZE);
        const LineStatus waited = Wait(fd_, POLLIN, deadline);
        if (waited != LineStatus::Ok)
            return waited;
        char chunk[4096];
        // EAGAIN and EINTR go round again under the same deadline. A return of 0 means the peer
        // has finished sending; an unfinished last line is not handed out.
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0)
            buffer_.append(chunk, n);
        else if (n == 0)
            return Fail(LineStatus::Closed, ECONNRESET, QStringLiteral("connection closed by the server"));
        else if (errno != EAGAIN && errno != EINTR)
            return Fail(errno == ECONNRESET ? LineStatus::Closed : LineStatus::Failed, errno);
    }
}

} // namespace sorvane
