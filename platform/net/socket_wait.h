// Waiting on sockets from a worker thread so that another thread can end the
// wait at once: an abort switch, a bounded wait for socket events, and the
// end of a non-blocking connect. The ping and the line client (POP3) share
// them.
#pragma once

#include <sys/socket.h>

namespace sorvane {

// An abort switch (an eventfd) that socket waits watch. Trip is safe from
// any thread and lasts until Rearm.
class AbortSwitch {
public:
    AbortSwitch();
    ~AbortSwitch();
    AbortSwitch(const AbortSwitch&) = delete;
    AbortSwitch& operator=(const AbortSwitch&) = delete;
    void Trip();
    void Rearm();
    bool Tripped() const;
    // Negative when the switch could not be made (no descriptor left).
    int Descriptor() const { return fd_; }

private:
    int fd_;
};

enum class SocketWait { Ready, TimedOut, Aborted, Failed };

// Waits until fd has one of events, the abort trips or timeoutMs passes (a
// negative time waits without end). Failed leaves errno set.
SocketWait WaitForSocket(int fd, short events, int timeoutMs, const AbortSwitch& abort);

// Connects the non-blocking socket fd and waits for the outcome: 0, or the
// errno of the failure (ETIMEDOUT after timeoutMs, ECANCELED on abort).
int ConnectSocket(int fd, const sockaddr* address, socklen_t length, int timeoutMs, const AbortSwitch& abort);

} // namespace sorvane
