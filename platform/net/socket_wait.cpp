/*
 * Makes socket waits abortable by polling an eventfd next to the socket. Trip makes the eventfd
 * readable, and it stays so for all waits on it until Rearm reads the count back to zero.
 * ConnectSocket builds on WaitForSocket and turns its outcomes into errno values.
 */
#include "socket_wait.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace sorvane {

AbortSwitch::AbortSwitch() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AbortSwitch::~AbortSwitch()
{
    if (fd_ >= 0)
        close(fd_);
}

void AbortSwitch::Trip()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
}

void AbortSwitch::Rearm()
{
    uint64_t count;  // one read takes the whole count
    [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof count);
}

bool AbortSwitch::Tripped() const
{
    // A poll with zero timeout only looks; the count stays, so the switch remains tripped.
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

SocketWait WaitForSocket(int fd, short events, int timeoutMs, const AbortSwitch& abort)
{
    // poll skips negative descriptors, so without a working switch this is still a bounded wait on
    // fd.
    pollfd fds[2] = {{fd, events, 0}, {abort.Descriptor(), POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return SocketWait::Failed;
        if (n == 0)
            return SocketWait::TimedOut;
        // Checked before fd, so an abort wins when both are ready.
        if (fds[1].revents)
            return SocketWait::Aborted;
        return SocketWait::Ready;  // also for errors and hang-ups: the next call on fd tells
    }
}

int ConnectSocket(int fd, const sockaddr* address, socklen_t length, int timeoutMs, const AbortSwitch& abort)
{
    if (connect(fd, address, length) == 0)
        return 0;
    if (errno != EINPROGRESS)
        return errno;
    switch (WaitForSocket(fd, POLLOUT, timeoutMs, abort)) {
    case SocketWait::Ready: break;
    case SocketWait::TimedOut: return ETIMEDOUT;
    case SocketWait::Aborted: return ECANCELED;
    case SocketWait::Failed: return errno;
    }
    // A failed connect makes the socket writable too; SO_ERROR tells the two outcomes apart.
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0)
        error = errno;
    return error;
}

} // namespace sorvane
