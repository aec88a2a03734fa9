/*
 * Measures how a host answers to an ICMP echo, a TCP connect or an HTTP request. Start gives Host,
 * Resolve and Count to a new worker, whose Execute resolves the host if asked, then goes through
 * Open, Ping with Pause in between, and Close. Its findings travel back as queued calls to
 * Resolved, Deliver and Ended, which compare the run number they carry with run_ before they touch
 * the engine. The abort switch and the wake-up of Pause let Stop cut a run short.
 */
#include "qm_ping.h"

#include "ping_sockets.h"
#include "qm_thread.h"
#include "qm_trace.h"

#include <QElapsedTimer>

namespace sorvane {

namespace {

// A connect that neither succeeds nor fails gives up after as long as a
// blocking connect takes elsewhere.
constexpr int kConnectLimitMs = 21000;

struct SocketErrorEntry {
    int error;
    const char* text;
};
const SocketErrorEntry kSocketErrors[] = {
    {10004, "The (blocking) call was canceled through"},
    {10013, "WSAEACCES Attempt to connect datagram socket to broadcast address failed"},
    {10014, "KERNEL_WinsockData is invalid"},
    {10022, "The parameter is a listening socket, or the destination address specified is not consistent with that of the constrained group the socket belongs to"},
    {10035, "The socket is marked as nonblocking and the connection cannot be completed immediately"},
    {10036, "A blocking Windows Sockets 1.1 operation is in progress"},
    {10037, "A nonblocking connect call is in progress on the specified socket."},
    {10038, "The descriptor is not a socket"},
    {10047, "Addresses in the specified family cannot be used with this socket."},
    {10048, "The specified address is already in use"},
    {10049, "The specified address is not available from the local machine."},
    {10050, "The network subsystem has failed"},
    {10051, "The network cannot be reached from this host at this time"},
    {10055, "No buffer space is available. The socket cannot be connected"},
    {10056, "The socket is already connected"},
    {10060, "Attempt to connect timed out without establishing a connection"},
    {10061, "The attempt to connect was forcefully rejected."},
    {10067, "Limit on the number of tasks supported by the Windows Sockets implementation has been reached."},
    {10091, "network subsystem is not ready"},
    {10092, "Windows Sockets version is not supported"},
    {10093, "Winsock has not been started"},
};

} // namespace

// A number without a row keeps the general text: 10061 gives "error=10061: The attempt to connect
// was forcefully rejected.", while 12345 gives "error=12345: Winsock error".
QString SocketErrorText(int error)
{
    if (error == 0)
        return {};
    const char* text = "Winsock error";
    for (const SocketErrorEntry& e : kSocketErrors)
        if (e.error == error)
            text = e.text;
    return QStringLiteral("error=%1: %2").arg(error).arg(QString::fromLatin1(text));
}

// --- the worker ----------------------------------------------------------------------------

class _pingengine : public _thread {
public:
    _pingengine(_ping* owner, unsigned run, QString host, bool resolve, int count)
        : owner_(owner), run_(run), host_(std::move(host)), resolve_(resolve), count_(count) {}
    ~_pingengine() override
    {
        Wake();
        TerminateAndWait();
    }
    // Ends a pause early: to stop, or to take a new interval.
    void Wake()
    {
        // Setting the flag under the lock keeps a wake-up from falling between the worker's test
        // of woken_ and its wait.
        std::lock_guard guard(pauseLock_);
        woken_ = true;
        pauseChanged_.notify_all();
    }

protected:
    void Execute() override;

private:
    // Qt runs the call from the event loop of the owner's thread and drops it if the owner is
    // destroyed first. Callers capture copies of owner, run and result instead of this, since the
    // worker may be gone by then.
    void Post(std::function<void()> call) { QMetaObject::invokeMethod(owner_, std::move(call), Qt::QueuedConnection); }
    void End(const PingOutcome& outcome)
    {
        Post([o = owner_, run = run_, outcome] { o->Ended(run, outcome); });
    }
    void Pause();

    _ping* owner_;
    unsigned run_;
    QString host_;
    bool resolve_;
    int count_;
    std::mutex pauseLock_;
    std::condition_variable pauseChanged_;
    bool woken_ = false;
};

// The interval counts from the moment the pause began, so a new one changes the total length and
// does not start the pause over. If 1000 ms becomes 5000 after 400 ms, the wait goes on for
// another 4600; if it becomes 300, the deadline has already passed and the pause ends at once. A
// negative interval counts as 0.
void _pingengine::Pause()
{
    const auto began = std::chrono::steady_clock::now();
    std::unique_lock lock(pauseLock_);
    // Every wake-up comes back to this test. Terminate or a new interval must therefore be in
    // place before Wake is called, or the loop would go on waiting with the old state.
    while (!Terminated()) {
        const auto until = began + std::chrono::milliseconds(std::max(0, owner_->Interval()));
        woken_ = false;
        if (!pauseChanged_.wait_until(lock, until, [this] { return woken_; }))
            return;  // the pause is over
    }
}

void _pingengine::Execute()
{
    Trace(20, u"_pingengine.Execute: \"%s\": <STARTED>", host_);
    PingTarget target{host_, 0, {}};
    if (resolve_) {
        const std::string host = host_.trimmed().toStdString();
        // Dotted text is taken as it is, and only another form goes to the lookup. The trimming
        // serves this step alone: target.host keeps the setting as written.
        std::optional<uint32_t> ip = ParseDottedAddress(host);
        if (!ip)
            ip = ResolveLastAddress(host);
        if (!ip) {
            TraceAssert(false, u"_pingengine.Execute: host unresolved: \"%s\"", host_);
            End({PING_UNRESOLVED, -1, {}});
            return;
        }
        target.ip = *ip;
        target.address = QString::fromStdString(DottedAddress(*ip));
        Trace(20, u"_pingengine.Execute: resolved: \"%s\" (%s,%X)", host_, target.address, target.ip);
        Post([o = owner_, run = run_, target] { o->Resolved(run, target.ip, target.address); });
    }
    if (const int opened = owner_->Open(); opened != PING_OK) {
        End({opened, -1, {}});
        return;
    }
    // With count_ 3 the run pings three times and pauses twice, as no pause follows the last ping.
    // With -1 it goes on until Terminate, and with 0 it opens and closes without a ping.
    for (int passes = 0; !Terminated() && (count_ == -1 || passes < count_); ++passes) {
        Trace(40, u"_pingengine.Ping: sending ping: \"%s\" (%s)", host_, target.address);
        const PingOutcome outcome = owner_->Ping(target);
        if (Terminated())
            break;
        Post([o = owner_, run = run_, outcome] { o->Deliver(run, outcome); });
        if (count_ == -1 || passes + 1 < count_)
            Pause();
    }
    owner_->Close();
    // Queued after the last Deliver and so handled after it: the final result still carries the
    // current run number when it arrives.
    End({PING_OK, -1, {}});
    Trace(20, u"_pingengine.Execute: \"%s\": <FINISHED>", host_);
}

// --- _ping ---------------------------------------------------------------------------------

_ping::_ping(QObject* parent) : QObject(parent), abort_(std::make_unique<AbortSwitch>()) {}

_ping::~_ping()
{
    OnReply = nullptr;
    OnResolved = nullptr;
    Stop();
}

void _ping::SetUnusable(int status)
{
    unusable_ = true;
    Status = status;
}

int _ping::Start()
{
    if (unusable_)
        return -1;
    Stop();
    Status = PING_OK;
    StatusText.clear();
    // Stop leaves the switch tripped when it ends a worker; without this, the pings of the new run
    // would be aborted too.
    abort_->Rearm();
    worker_ = std::make_unique<_pingengine>(this, ++run_, Host, Resolve, Count);
    worker_->Resume();
    return -1;
}

int _ping::Stop()
{
    if (worker_) {
        ++run_;  // whatever the worker still posts is dropped
        // Terminate comes before Kill so that Execute discards the outcome of the aborted ping,
        // and before Wake so that Pause finds the flag set when it looks again. The reset comes
        // last because the worker's destructor waits for the thread.
        worker_->Terminate();
        Kill();
        worker_->Wake();
        worker_.reset();
    }
    return PING_OK;
}

void _ping::SetInterval(int ms)
{
    interval_.store(ms);
    if (worker_)
        worker_->Wake();
}

void _ping::Kill() { abort_->Trip(); }

// Success is 9 and 0 is a failure, so a status must be compared with PING_OK and not tested for
// zero. A missing reply shows its time because the page itself did arrive: a ReplyTime of 120
// gives "reply (120 ms)".
QString _ping::GetStatusText() const
{
    switch (Status) {
    case PING_NO_SOCKETS: return QStringLiteral("Winsock not started");
    case PING_NO_ICMP_LIBRARY: return QStringLiteral("icmp.dll not loaded");
    case PING_NO_ICMP_HANDLE: return QStringLiteral("icmp.dll functions mount failed");
    case PING_UNRESOLVED: return QStringLiteral("unresolved host");
    case PING_TIMEOUT: return QStringLiteral("time out");
    case PING_REPLY_MISSING: return QStringLiteral("reply (%1 ms)").arg(ReplyTime);
    case PING_HTTP_FAILED:
    case PING_CONNECT_FAILED: return StatusText;
    case PING_OK: return {};
    case PING_GENERAL_ERROR: return QStringLiteral("general error");
    default: return QStringLiteral("unknown error");
    }
}

void _ping::Deliver(unsigned run, const PingOutcome& outcome)
{
    if (run != run_)
        return;
    ReplyTime = outcome.replyTime;
    Status = outcome.status;
    StatusText = outcome.text;
    if (OnReply)
        OnReply(this);
}

void _ping::Resolved(unsigned run, uint32_t ip, const QString& address)
{
    if (run != run_)
        return;
    IP = ip;
    Address = address;
    if (OnResolved)
        OnResolved(this);
}

void _ping::Ended(unsigned run, const PingOutcome& outcome)
{
    if (run != run_)
        return;
    // Released before a failure is reported, so Running is already false inside OnReply, and a
    // handler that calls Start there keeps its new worker.
    worker_.reset();  // this end is its last act
    if (outcome.status != PING_OK)
        Deliver(run, outcome);
}

// --- ICMP ----------------------------------------------------------------------------------

_pingicmp::_pingicmp(QObject* parent) : _ping(parent), echo_(std::make_unique<IcmpEcho>())
{
    // Neither socket kind may be open to this process.
    IcmpEcho probe;
    // Tried once with a temporary echo, so that Start can refuse without making a worker. Each run
    // opens echo_ for itself.
    if (probe.Open() != 0) {
        TraceAssert(false, u"_pingicmp.Create: could not create ICMP handle");
        SetUnusable(PING_NO_ICMP_HANDLE);
    }
}

_pingicmp::~_pingicmp() { Stop(); }  // the worker uses the socket

int _pingicmp::Open() { return echo_->Open() == 0 ? PING_OK : PING_NO_ICMP_HANDLE; }

void _pingicmp::Close() { echo_->Close(); }

PingOutcome _pingicmp::Ping(const PingTarget& target)
{
    int timeout;
    {
        // Only the copy is made under the lock. Held during the echo, it would block others that
        // need the settings lock for as long as the answer takes.
        std::lock_guard guard(SettingsLock());
        timeout = Timeout;
    }
    const std::optional<int> time = echo_->Echo(target.ip, timeout, Abort());
    return time ? PingOutcome{PING_OK, *time, {}} : PingOutcome{PING_TIMEOUT, -1, {}};
}

// --- TCP -----------------------------------------------------------------------------------

int _pingsocket::Port() const
{
    std::lock_guard guard(SettingsLock());
    return port_;
}

void _pingsocket::SetPort(int port)
{
    std::lock_guard guard(SettingsLock());
    port_ = port;
}

PingOutcome _pingsocket::Ping(const PingTarget& target)
{
    const int port = Port();
    Trace(40, u"_socket.Connect: \"%s\":%d ", target.address, port);
    // The cast to uint16_t below would fold such a port onto another one: 65616 would become 80.
    // It gets the text of 10049 and no connect is tried.
    if (port < 0 || port > 65535) {
        TraceAssert(false, u"_socket.Connect: could not connect to remote: %s", SocketErrorText(10049));
        return {PING_CONNECT_FAILED, -1, SocketErrorText(10049)};
    }
    QElapsedTimer started;
    started.start();
    const int error = TcpConnect(target.ip, uint16_t(port), kConnectLimitMs, Abort());
    if (error != 0) {
        const QString text = SocketErrorText(error);
        Trace(20, u"_socket.Connect: could not connect to remote: %s", text);
        return {PING_CONNECT_FAILED, -1, text};
    }
    Trace(40, u"_socket.Connect: connected");
    return {PING_OK, int(started.elapsed()), {}};
}

// --- HTTP ----------------------------------------------------------------------------------

_pinghttp::_pinghttp(QObject* parent) : _ping(parent) { Resolve = false; }

QString _pinghttp::Reply() const
{
    std::lock_guard guard(SettingsLock());
    return reply_;
}

void _pinghttp::SetReply(const QString& reply)
{
    std::lock_guard guard(SettingsLock());
    reply_ = reply;
}

HttpProxy _pinghttp::Proxy() const
{
    std::lock_guard guard(SettingsLock());
    return proxy_;
}

void _pinghttp::SetProxy(const HttpProxy& proxy)
{
    std::lock_guard guard(SettingsLock());
    proxy_ = proxy;
}

void _pinghttp::Kill()
{
    // Holding the lock over both steps pairs with the locked block in Ping: either Ping gets there
    // later and finds the switch tripped, or its cancel_ is already in place and is cancelled
    // here. Without the lock a request could start between the two steps and miss the kill.
    std::lock_guard guard(SettingsLock());
    Trace(20, u"_pinghttp.KERNEL_Kill: \"%s\": killing HTTP", Host);
    _ping::Kill();
    if (cancel_)
        cancel_->Cancel();
}

PingOutcome _pinghttp::Ping(const PingTarget& target)
{
    HttpRequest request;
    request.url = target.host;
    QString reply;
    std::shared_ptr<HttpCancel> cancel;
    {
        std::lock_guard guard(SettingsLock());
        if (Abort().Tripped())
            return {PING_OK, -1, {}};
        request.proxy = proxy_;
        reply = reply_;
        // The local pointer keeps the object alive for HttpGet, while cancel_ lets Kill reach it
        // from another thread.
        cancel = cancel_ = std::make_shared<HttpCancel>();
    }
    QElapsedTimer started;
    started.start();
    QByteArray document;
    Trace(23, u"_pinghttp.KERNEL_Ping: waiting...");
    const HttpResult result = HttpGet(request, [&document](QByteArrayView chunk) {
        // A chunk counts as text up to its first zero byte.
        const qsizetype zero = chunk.indexOf('\0');
        document += zero < 0 ? chunk : chunk.first(zero);
    }, *cancel);
    const int time = int(started.elapsed());
    Trace(23, u"_pinghttp.HTTPRequestDone: Error=%d", result.error);
    if (!result.Ok())
        return {PING_HTTP_FAILED, -1, result.errorText};
    const QString text = QString::fromUtf8(document);
    // An empty text would be found at position 0 of any page, so the explicit -1 makes an empty
    // Reply setting count as missing instead of found.
    const qsizetype at = reply.isEmpty() ? -1 : text.indexOf(reply);
    Trace(23, u"_pinghttp.HTTPDocEnd: Size=%d", int(document.size()));
    if (at < 0)
        return {PING_REPLY_MISSING, time, {}};
    Trace(23, u"_pinghttp.HTTPDocEnd: Reply FOUND at %d", int(at));
    return {PING_OK, time, {}};
}

} // namespace sorvane
