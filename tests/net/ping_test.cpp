// The ping: ICMP echo over both socket kinds (the datagram one inside a
// private network namespace whose ping group range the test opens), TCP
// connects refused and accepted, HTTP pages with and without the expected
// text, directly and through a real proxy with and without credentials, a
// hanging request stopped, and the speeder's unknown host retried after
// Repeat refreshes.
#include "fake_engine.h"
#include "http_server.h"
#include "ping_sockets.h"
#include "proxy_server.h"
#include "qm_impulse.h"
#include "qm_ping.h"
#include "qm_sping.h"
#include "qm_texts.h"
#include "sorv_net_kind.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTcpServer>

#include <unistd.h>

namespace sorvane::test {
namespace {

// The address in the numeric form that Echo and TcpConnect take. The optional is read without a
// check, as the literal is a valid address.
const uint32_t kLoopback = *ParseDottedAddress("127.0.0.1");

bool Root() { return geteuid() == 0; }

// --- sockets -------------------------------------------------------------------------------

TEST(IcmpEcho, RawSocketEchoesTheLoopback)
{
    // Without the right to open raw sockets the test is skipped, so an ordinary user's run does
    // not report a failure.
    if (!Root())
        GTEST_SKIP() << "raw sockets need root";
    IcmpEcho echo;
    ASSERT_EQ(echo.Open(IcmpSocketKind::Raw), 0);
    AbortSwitch abort;
    for (int i = 0; i < 3; ++i) {  // each echo is matched by its own sequence
        const std::optional<int> time = echo.Echo(kLoopback, 1000, abort);
        ASSERT_TRUE(time.has_value());
        EXPECT_GE(*time, 0);
        EXPECT_LT(*time, 1000);
    }
    // A tripped abort ends the wait without a reply.
    abort.Trip();
    // The loopback answered within the same limit just before, so the empty result comes from the
    // tripped switch and not from a missing reply.
    EXPECT_FALSE(echo.Echo(kLoopback, 1000, abort).has_value());
}

// In a child in a network namespace of its own: the datagram socket is
// refused while the ping group range is closed and echoes once it is open.
// Exit code: 0 passed, other = the step that failed.
int DatagramEchoInNamespace()
{
    // Entering a namespace changes the calling process for good, which is why this runs in a
    // child. The child reports through its exit code, so each step that can fail returns a number
    // of its own.
    if (!EnterPrivateNetwork())
        return 10;
    // A new network namespace starts with its loopback interface down, and the echoes below would
    // find no route.
    if (!BringLoopbackUp())
        return 11;
    auto range = [](const char* value) {
        QFile f("/proc/sys/net/ipv4/ping_group_range");
        return f.open(QIODevice::WriteOnly) && f.write(value) > 0;
    };
    IcmpEcho echo;
    // A lower bound above the upper one makes the range empty, so no group may open a datagram
    // ping socket, not even root's.
    if (!range("1 0"))
        return 13;
    if (echo.Open(IcmpSocketKind::Datagram) == 0)
        return 14;  // closed range: no datagram socket
    if (!range("0 2147483647"))
        return 15;
    // The same object is opened again after its refusal, so a failed Open must leave it usable.
    // Kind is checked to rule out another kind of socket.
    if (echo.Open(IcmpSocketKind::Datagram) != 0 || echo.Kind() != IcmpSocketKind::Datagram)
        return 16;
    AbortSwitch abort;
    for (int i = 0; i < 3; ++i)
        if (!echo.Echo(kLoopback, 1000, abort))
            return 17;
    return 0;
}

TEST(IcmpEcho, DatagramSocketEchoesTheLoopbackInAPrivateNamespace)
{
    if (!Root())
        GTEST_SKIP() << "a network namespace of our own needs root";
    // A number other than 0 names the step: 14, for instance, means that the socket opened
    // although the range was closed.
    EXPECT_EQ(ExitCodeOfChild(DatagramEchoInNamespace), 0);
}

TEST(TcpConnect, RefusedAcceptedAndAbortedConnects)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    quint16 closed;
    {
        // The system picks a free port for the probe, and the end of the block closes it again.
        // That leaves a port number on which nothing listens, so a connect to it is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    AbortSwitch abort;
    // The test does not accept the connection itself: the kernel completes the handshake for a
    // listening socket.
    EXPECT_EQ(TcpConnect(kLoopback, listening.serverPort(), 5000, abort), 0);
    EXPECT_EQ(TcpConnect(kLoopback, closed, 5000, abort), 10061);
    abort.Trip();  // an aborted connect to a silent address
    // This address is reserved for documentation. The result 10004 differs from the 10060 of a
    // timeout, and the switch is already tripped, so the test does not sit through the limit of
    // one minute.
    EXPECT_EQ(TcpConnect(*ParseDottedAddress("192.0.2.1"), 80, 60000, abort), 10004);
}

TEST(SocketErrorText, TextsByWinsockNumber)
{
    EXPECT_EQ(SocketErrorText(10061), "error=10061: The attempt to connect was forcefully rejected.");
    EXPECT_EQ(SocketErrorText(10060), "error=10060: Attempt to connect timed out without establishing a connection");
    // A number without a text of its own still shows its value with a general wording, while 0,
    // meaning no error, gives an empty text.
    EXPECT_EQ(SocketErrorText(10065), "error=10065: Winsock error");
    EXPECT_EQ(SocketErrorText(0), "");
    // The system's own error numbers are translated first, so the texts and the tests work with
    // one set of numbers.
    EXPECT_EQ(WinsockError(ECONNREFUSED), 10061);
    EXPECT_EQ(WinsockError(ENETUNREACH), 10051);
}

// --- engines -------------------------------------------------------------------------------

// Results of an engine, recorded on the window thread.
struct Recorder {
    // The recorder takes over both callbacks and keeps a reference, so the engine has to be
    // created first. Status, time and text are copied at each reply because the next ping changes
    // them in the engine.
    explicit Recorder(_ping& engine) : engine(engine)
    {
        engine.OnReply = [this](_ping* p) { replies.push_back({p->Status, p->ReplyTime, p->GetStatusText()}); };
        engine.OnResolved = [this](_ping* p) { resolved = p->Address; };
    }
    // Replies arrive through the event loop, so the wait has to process events. There may be more
    // replies than asked for, and after the time limit the result tells whether there were enough.
    bool WaitReplies(size_t count, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (replies.size() < count && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return replies.size() >= count;
    }
    struct Reply {
        int status, time;
        QString text;
    };
    _ping& engine;
    std::vector<Reply> replies;
    QString resolved;
};

TEST(PingEngine, IcmpRepliesFromTheLoopbackAgainAndAgain)
{
    _pingicmp engine;
    if (engine.Unusable())
        GTEST_SKIP() << "no ICMP socket for this process";
    Recorder r(engine);
    // A count of -1 keeps the engine pinging until Stop, and the short interval makes three
    // replies come quickly.
    engine.Count = -1;
    engine.SetInterval(10);
    engine.Start();
    ASSERT_TRUE(r.WaitReplies(3));
    engine.Stop();
    // No host was set, so this also shows that the engine's default host resolves to the loopback.
    EXPECT_EQ(r.resolved, "127.0.0.1");
    for (const auto& reply : r.replies) {
        EXPECT_EQ(reply.status, PING_OK);
        EXPECT_GE(reply.time, 0);
    }
}

TEST(PingEngine, TcpConnectToRefusedAndListeningPorts)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    quint16 closed;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    _pingsocket engine;
    Recorder r(engine);
    engine.SetPort(closed);
    engine.Count = -1;
    engine.Start();
    ASSERT_TRUE(r.WaitReplies(1));
    EXPECT_EQ(r.replies[0].status, PING_CONNECT_FAILED);
    EXPECT_EQ(r.replies[0].text, "error=10061: The attempt to connect was forcefully rejected.");
    // A failed ping has no time to report; -1 keeps it apart from a successful one that took 0 ms.
    EXPECT_EQ(r.replies[0].time, -1);

    // A new port applies to the next ping of the same run.
    engine.SetInterval(10);
    // The engine is not restarted. A ping to the closed port may already be under way, so the wait
    // goes on to four replies in all and just the last one is checked.
    engine.SetPort(listening.serverPort());
    ASSERT_TRUE(r.WaitReplies(4));
    EXPECT_EQ(r.replies.back().status, PING_OK);
    EXPECT_GE(r.replies.back().time, 0);
}

TEST(PingEngine, HttpPagesDirectAndThroughARealProxy)
{
    HttpTestServer server;
    ProxyTestServer guarded("alice", "s3cret");
    ASSERT_TRUE(server.port && guarded.ready);
    struct Case {
        const char* name;
        QString path, reply;
        HttpProxy proxy;
        int status;
    };
    // An empty reply text would be contained in every page, so it has to be treated as not found.
    // In the proxy case without credentials the missing text also proves that the proxy was used,
    // because a direct request for the same page finds "pong".
    const Case cases[] = {
        {"reply present", "/page", "pong", {}, PING_OK},
        {"reply absent", "/page", "nowhere", {}, PING_REPLY_MISSING},
        {"empty reply is never found", "/page", "", {}, PING_REPLY_MISSING},
        {"reply split over chunks", "/chunks", "ping: pong", {}, PING_OK},
        {"through the proxy", "/page", "pong", {true, "127.0.0.1", guarded.port, "alice", "s3cret"}, PING_OK},
        {"proxy refuses without credentials", "/page", "pong", {true, "127.0.0.1", guarded.port, {}, {}}, PING_REPLY_MISSING},
        {"unsupported scheme", "ftp://127.0.0.1/", "pong", {}, PING_HTTP_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        _pinghttp engine;
        Recorder r(engine);
        // A path gets the test server's address in front, while a full address such as the ftp one
        // is used as it stands.
        engine.Host = c.path.startsWith('/') ? server.Url(c.path) : c.path;
        engine.SetReply(c.reply);
        engine.SetProxy(c.proxy);
        engine.Count = 1;
        engine.Start();
        ASSERT_TRUE(r.WaitReplies(1));
        EXPECT_EQ(r.replies[0].status, c.status) << r.replies[0].text.toStdString();
        if (c.status == PING_REPLY_MISSING) {
            // A page without the wanted text still has a measured time, which the status text
            // shows; it must be the same number as ReplyTime.
            EXPECT_EQ(r.replies[0].text, QStringLiteral("reply (%1 ms)").arg(r.replies[0].time));
        } else if (c.status == PING_HTTP_FAILED) {
            EXPECT_FALSE(r.replies[0].text.isEmpty());
        }
    }
}

TEST(PingEngine, StopEndsAHangingRequestAndNothingArrivesAfterIt)
{
    HttpTestServer server;
    _pinghttp engine;
    Recorder r(engine);
    engine.Host = server.Url("/hang");
    engine.SetReply("pong");
    engine.Count = -1;
    engine.Start();
    // The result is ignored on purpose: the 300 ms give the worker time to get into the request,
    // so that Stop meets it while it hangs.
    r.WaitReplies(1, 300);  // the request hangs: nothing comes
    EXPECT_TRUE(engine.Running());
    engine.Stop();  // returns once the worker has ended
    EXPECT_FALSE(engine.Running());
    // A reply queued before Stop would be delivered now, so the list is checked after one more
    // round of events.
    QCoreApplication::processEvents();
    EXPECT_TRUE(r.replies.empty());
}

TEST(PingEngine, AnIntervalChangeReachesAWorkerInALongPause)
{
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    _pingsocket engine;
    Recorder r(engine);
    engine.SetPort(listening.serverPort());
    engine.Count = -1;
    // The pause is one hour, far beyond the 20 seconds that WaitReplies allows, so further replies
    // can come in time just if the pause is cut short.
    engine.SetInterval(3600000);
    engine.Start();
    ASSERT_TRUE(r.WaitReplies(1));
    engine.SetInterval(10);  // the hour-long pause ends early
    ASSERT_TRUE(r.WaitReplies(3));
    engine.Stop();
}

// --- the speeder ---------------------------------------------------------------------------

TEST(PingSpeeder, UnknownHostShowsItsTextAndIsRetriedAfterRepeatRefreshes)
{
    FakeEngine fake;
    ProbeSentinel sentinel;
    auto* ping = new _spingsock(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(ping), _OK);
    ping->Plug();
    // Names under .invalid are reserved and never resolve, so the test does not depend on the
    // network it runs in. Host and Repeat are set before Start, so they apply to the first run.
    ping->Host = "no-such-host.invalid";
    ping->Repeat = 3;
    ping->Ignite();
    ping->Start();
    const QString unknown = fake.LanguageText(kTextPingUnknownHost);
    const QString pinging = fake.LanguageText(kTextPinging);
    // The gauge is compared with the text from the language table, not with fixed wording. The
    // limit is generous because a resolver may take long to give up on a name.
    auto waitFor = [&](const QString& text) {
        QElapsedTimer t;
        t.start();
        while (ping->Gauge()->Text() != text && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return ping->Gauge()->Text() == text;
    };
    ASSERT_TRUE(waitFor(unknown));
    EXPECT_TRUE(ping->Options.Has(SPEEDER_ERROR));
    EXPECT_EQ(ping->Free, -1);
    EXPECT_FALSE(ping->PingEngine()->Running());
    // Repeat refreshes wait; the next one starts a new run.
    for (int i = 0; i < 3; ++i) {
        // With Repeat at 3, the first three refreshes leave the text alone and the fourth, after
        // the loop, starts the engine again.
        ping->RefreshPulse(0);
        EXPECT_EQ(ping->Gauge()->Text(), unknown);
    }
    ping->RefreshPulse(0);
    EXPECT_EQ(ping->Gauge()->Text(), pinging);
    // The new run may fail again before this line is reached, so an engine that has ended with an
    // error status is accepted as well.
    EXPECT_TRUE(ping->PingEngine()->Running() || ping->PingEngine()->Status != PING_OK);
    ASSERT_TRUE(waitFor(unknown));
    // The main timer keeps refreshing it whatever its ping interval.
    EXPECT_TRUE(ping->Options.Has(SPEEDER_MAIN_PULSE));
}

TEST(PingSpeeder, ReplyShowsTheTimeAndAFullBarAboveTheLag)
{
    FakeEngine fake;
    ProbeSentinel sentinel;
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::LocalHost));
    auto* ping = new _spingsock(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(ping), _OK);
    ping->Plug();
    ping->SocketEngine()->SetPort(listening.serverPort());
    ping->Ignite();
    ping->Start();
    QElapsedTimer t;
    t.start();
    // The unit at the end of the gauge text marks a finished ping with a time; the text shown
    // while pinging does not end the wait.
    while (!ping->Gauge()->Text().endsWith(fake.LanguageText(kTextMilliseconds)) && t.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString text = ping->Gauge()->Text();
    ASSERT_TRUE(text.endsWith(fake.LanguageText(kTextMilliseconds))) << text.toStdString();
    // The gauge shows Free as a whole number, so a Free of 3 must read as "3", a space and the
    // unit.
    EXPECT_EQ(text, QStringLiteral("%1 %2").arg(int(ping->Free)).arg(fake.LanguageText(kTextMilliseconds)));
    EXPECT_FALSE(ping->Options.Has(SPEEDER_ERROR));
    SpeederValue v;
    ASSERT_EQ(ping->GetVariable("v", v), _OK);
    EXPECT_EQ(v.text, "127.0.0.1");

    // A click on the icon pings again at once.
    EXPECT_EQ(ping->OnHit(ping->IconControl(), {}, HIT_CLICK), int(_CANCEL));
    // No events are processed between the click and this check, so the gauge still shows the ping
    // that has just started.
    EXPECT_EQ(ping->Gauge()->Text(), fake.LanguageText(kTextPinging));
}

TEST(PingSpeeder, ProxySettingsKeepThePasswordEnciphered)
{
    FakeEngine fake;
    ProbeSentinel sentinel;
    auto* ping = new _spinghttp(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(ping), _OK);
    ping->Plug();
    ping->HttpEngine()->SetReply("pong");
    ping->HttpEngine()->SetProxy({true, "proxy.example", 8080, "alice", "s3cret"});
    const QString key = "Sentinels\\Net Sentinel\\Speeders\\ping";
    fake.settings.SetKey(key);
    ping->SaveOptions(key, fake.settings);
    // The proxy values lie in a key below the speeder's own, so the test has to move there to read
    // them. The password must differ from its clear text, while the other values are stored
    // readable.
    fake.settings.SetKey(key + "\\ProxySettings");
    const QString stored = fake.settings.ReadString("Pass", {});
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_NE(stored, "s3cret");
    EXPECT_EQ(fake.settings.ReadString("Proxy", {}), "proxy.example");
    EXPECT_EQ(fake.settings.ReadInteger("Port", 0), 8080);
    EXPECT_TRUE(fake.settings.ReadBool("Use", false));

    auto* loaded = new _spinghttp(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(loaded), _OK);
    loaded->Plug();
    // The key is moved back to the speeder's own, since reading the proxy values left the settings
    // one level lower. The second speeder has an engine of its own, so its values can come just
    // from the settings.
    fake.settings.SetKey(key);
    loaded->LoadOptions(key, fake.settings);
    const HttpProxy proxy = loaded->HttpEngine()->Proxy();
    EXPECT_EQ(proxy.password, "s3cret");
    EXPECT_EQ(proxy.user, "alice");
    EXPECT_EQ(proxy.port, 8080);
    EXPECT_TRUE(proxy.use);
    EXPECT_EQ(loaded->HttpEngine()->Reply(), "pong");
}

// --- the Net sentinel's page ---------------------------------------------------------------

// Each entry of the method list adds its own kind of ping named after the
// host; a speeder's page shows its values with the method fixed, and an
// update takes a negative lag as positive and keeps the name.
TEST(NetSentinelPage, AddsEachPingKindAndUpdatesWithoutRenaming)
{
    FakeEngine fake;
    _netsentinel sentinel{nullptr};
    QWidget sentinelPage, speederPage;
    ASSERT_TRUE(sentinel.OnCreateDesigner(&sentinelPage, &speederPage, nullptr));
    // With no speeder given, the page shows the defaults for a new ping and leaves the method open
    // to choice.
    EXPECT_EQ(sentinel.HostEdit()->text(), "localhost");
    EXPECT_EQ(sentinel.LagEdit()->value(), 120);
    EXPECT_FALSE(sentinel.AddressCheck()->isChecked());
    ASSERT_EQ(sentinel.MethodCombo()->count(), 3);
    EXPECT_TRUE(sentinel.MethodCombo()->isEnabled());

    struct Case {
        int method;
        QString host;
        int classId;
        QString name;
    };
    const Case cases[] = {
        {0, "127.0.0.1", 1, "127.0.0.1"},
        {1, "127.0.0.1", 2, "127.0.0.11"},  // the second of a host is numbered
        {2, "localhost", 3, "localhost"},
    };
    for (const Case& c : cases) {
        sentinel.HostEdit()->setText(c.host);
        sentinel.LagEdit()->setValue(250);
        sentinel.AddressCheck()->setChecked(true);
        sentinel.MethodCombo()->setCurrentIndex(c.method);
        _speeder* added = nullptr;
        ASSERT_EQ(sentinel.OnDesignerAddSpeeder(added), _OK) << c.method;
        auto* ping = qobject_cast<_sping*>(added);
        // The cast gives null for a speeder that is not a ping, so this has to stop the test
        // before the fields are read.
        ASSERT_NE(ping, nullptr);
        EXPECT_EQ(ping->ClassID, c.classId);
        EXPECT_EQ(ping->Name, c.name);
        EXPECT_EQ(ping->Host, c.host);
        EXPECT_EQ(ping->Lag, 250);
        EXPECT_TRUE(ping->ShowAddress);
    }
    ASSERT_EQ(sentinel.SpeederCount(), 3);

    auto* http = qobject_cast<_sping*>(sentinel.KERNEL_GetSpeeder(2));
    QWidget againPage, againSpeederPage;
    // Opening the page for an existing speeder fills it with that speeder's values. The method
    // cannot be changed there, because it decides the class of the object.
    ASSERT_TRUE(sentinel.OnCreateDesigner(&againPage, &againSpeederPage, http));
    EXPECT_EQ(sentinel.HostEdit()->text(), "localhost");
    EXPECT_EQ(sentinel.MethodCombo()->currentIndex(), 2);
    EXPECT_FALSE(sentinel.MethodCombo()->isEnabled());
    sentinel.HostEdit()->setText("127.0.0.1");
    sentinel.LagEdit()->setValue(-40);
    sentinel.AddressCheck()->setChecked(false);
    sentinel.OnDesignerUpdateSpeeder(http);
    // A spin box limits setValue to its range, so the 40 also shows that -40 was accepted by the
    // box. The corrected value must appear both on the page and in the speeder.
    EXPECT_EQ(sentinel.LagEdit()->value(), 40);
    EXPECT_EQ(http->Lag, 40);
    EXPECT_EQ(http->Host, "127.0.0.1");
    EXPECT_FALSE(http->ShowAddress);
    EXPECT_EQ(http->Name, "localhost");
}

} // namespace
} // namespace sorvane::test
