// The ping engines: an ICMP echo, a TCP connect and an HTTP page, each
// measured again and again by a worker of its own.
//
// `_ping` lives on the window thread. Start makes a `_pingengine` worker
// that resolves the host (never on the window thread), then pings with a
// pause between pings. Results and the resolved address come back as
// queued calls; a call from an earlier run (one that was stopped) is
// dropped, so a stopped engine reports nothing more. The pause between
// pings waits on a wake-up, so Stop ends it at once, and it reads the
// interval anew each time: SetInterval hands a new interval to a running
// worker without pausing it. Stop also aborts a ping in progress (the
// socket waits and the HTTP request watch the engine's abort switches).
// The subclasses' Ping runs on the worker and reads their settings under
// the engine's lock, so the window thread may change them at any time.
// Every subclass stops the worker in its own destructor, while its Ping
// still exists.
#pragma once

#include "qm_core.h"
#include "qm_http.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace sorvane {

class AbortSwitch;
class IcmpEcho;

enum _pingstatus : int {
    PING_NO_SOCKETS = 0,
    PING_NO_ICMP_LIBRARY = 1,
    PING_NO_ICMP_HANDLE = 2,
    PING_UNRESOLVED = 3,
    PING_TIMEOUT = 4,
    PING_NO_ROUTINE = 5,
    PING_REPLY_MISSING = 6,
    PING_HTTP_FAILED = 7,
    PING_CONNECT_FAILED = 8,
    PING_OK = 9,
    PING_GENERAL_ERROR = 10,
};

// One measurement: the status, the time (-1 = none) and, for statuses 7
// and 8, the failure's text.
struct PingOutcome {
    int status = PING_OK;
    int replyTime = -1;
    QString text;
};

// What a ping is aimed at: the Host setting (the URL of an HTTP ping) and
// the resolved address (0 and empty without resolving).
struct PingTarget {
    QString host;
    uint32_t ip = 0;
    QString address;
};

// "error=%d: %s" for a Windows Sockets error number; empty for 0.
QString SocketErrorText(int winsockError);

class _pingengine;

class _ping : public QObject {
    Q_OBJECT
public:
    explicit _ping(QObject* parent = nullptr);
    ~_ping() override;

    // Settings (window thread).
    QString Host = QStringLiteral("127.0.0.1");
    bool Resolve = true;
    int Timeout = 1000;
    int Count = 1;  // pings per run; -1 = until stopped

    // The last result (window thread).
    int ReplyTime = -1;
    int Status = PING_OK;
    QString StatusText;
    QString Address;
    uint32_t IP = 0;
    bool Unusable() const { return unusable_; }
    bool Running() const { return worker_ != nullptr; }

    std::function<void(_ping*)> OnReply;
    std::function<void(_ping*)> OnResolved;

    // Starts a new run (after stopping a running one); answers -1.
    int Start();
    // Ends a running run and waits for its worker; answers 9.
    int Stop();
    int Interval() const { return interval_.load(); }
    // The pause between pings, taken by a running worker at its next pause.
    void SetInterval(int ms);
    QString GetStatusText() const;

    // The worker's operations, on the worker thread: Open before the first
    // ping (a status other than 9 ends the run with it), one measurement,
    // Close after the last.
    virtual int Open() { return PING_OK; }
    virtual void Close() {}
    virtual PingOutcome Ping(const PingTarget& target) = 0;
    // Breaks a ping in progress; any thread.
    virtual void Kill();

protected:
    void SetUnusable(int status);
    std::mutex& SettingsLock() const { return settingsLock_; }
    AbortSwitch& Abort() const { return *abort_; }

private:
    friend class _pingengine;
    void Deliver(unsigned run, const PingOutcome& outcome);
    void Resolved(unsigned run, uint32_t ip, const QString& address);
    void Ended(unsigned run, const PingOutcome& outcome);

    mutable std::mutex settingsLock_;
    std::unique_ptr<AbortSwitch> abort_;
    std::atomic<int> interval_{1000};
    bool unusable_ = false;
    unsigned run_ = 0;
    std::unique_ptr<_pingengine> worker_;
};

class _pingicmp : public _ping {
    Q_OBJECT
public:
    explicit _pingicmp(QObject* parent = nullptr);
    ~_pingicmp() override;
    int Open() override;
    void Close() override;
    PingOutcome Ping(const PingTarget& target) override;

private:
    std::unique_ptr<IcmpEcho> echo_;
};

class _pingsocket : public _ping {
    Q_OBJECT
public:
    explicit _pingsocket(QObject* parent = nullptr) : _ping(parent) {}
    ~_pingsocket() override { Stop(); }
    int Port() const;
    void SetPort(int port);
    PingOutcome Ping(const PingTarget& target) override;

private:
    int port_ = 80;
};

class _pinghttp : public _ping {
    Q_OBJECT
public:
    explicit _pinghttp(QObject* parent = nullptr);
    ~_pinghttp() override { Stop(); }
    QString Reply() const;
    void SetReply(const QString& reply);
    HttpProxy Proxy() const;
    void SetProxy(const HttpProxy& proxy);
    PingOutcome Ping(const PingTarget& target) override;
    void Kill() override;

private:
    QString reply_;
    HttpProxy proxy_;
    std::shared_ptr<HttpCancel> cancel_;  // of the request in progress
};

} // namespace sorvane
