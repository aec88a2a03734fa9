// The HTTP GET client against the loopback test server and a real proxy:
// pages, redirects (http only, other schemes refused), chunked documents,
// proxies with and without credentials, proxies of the environment ignored,
// and requests cancelled while they hang, both on the calling thread and
// through the asynchronous client.
#include "http_server.h"
#include "proxy_server.h"
#include "qm_http.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Fetches pages from a loopback server in two ways and compares status, error text and body. Fetch
// runs HttpGet on the calling thread and gathers chunks and result in a Fetched; AsyncClient wraps
// an HttpClient and records its callbacks while WaitDone runs the event loop. Each test starts a
// server of its own, so a request left hanging can't disturb the next test. An HTTP error status
// is an answer and not a failure: Ok() is false only where no acceptable answer came.
struct Fetched {
    HttpResult result;
    QByteArray document;
    int chunks = 0;
};

// The lambda writes into the local f, which works because HttpGet blocks and delivers its chunks
// before it returns. The view doesn't own its bytes, so they are copied into document at once.
Fetched Fetch(const QString& url, HttpCancel& cancel)
{
    Fetched f;
    f.result = HttpGet({url}, [&f](QByteArrayView chunk) {
        f.document += chunk;
        ++f.chunks;
    }, cancel);
    return f;
}

Fetched Fetch(const QString& url)
{
    HttpCancel cancel;
    return Fetch(url, cancel);
}

// What the server answers to /page and, in pieces, to /chunks. The comparisons are exact, so a
// change here needs the same change in http_server.py.
const QByteArray kPage = "<html><body>ping: pong</body></html>";

} // namespace

TEST(HttpGet, PagesRedirectsAndSchemes)
{
    HttpTestServer server;
    ASSERT_NE(server.port, 0u);
    struct Case {
        QString url;
        bool ok;
        long status;
        QByteArray document;
    };
    const QString bare = QStringLiteral("127.0.0.1:%1/page").arg(server.port);
    // The 404 is ok and keeps its status and body. A refused or failed request leaves status at 0,
    // even /redirect-ftp, where the server did answer with a redirect.
    const Case cases[] = {
        {server.Url("/page"), true, 200, kPage},
        {server.Url("/redirect"), true, 200, kPage},
        {bare, true, 200, kPage},  // no scheme: http
        {server.Url("/status/404"), true, 404, "status page"},
        {server.Url("/redirect-ftp"), false, 0, {}},
        {QStringLiteral("ftp://127.0.0.1:%1/page").arg(server.port), false, 0, {}},
        {QStringLiteral("file:///etc/passwd"), false, 0, {}},
        {QStringLiteral("http://127.0.0.1:1/page"), false, 0, {}},  // nothing listens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const Fetched f = Fetch(c.url);
        EXPECT_EQ(f.result.Ok(), c.ok);
        EXPECT_EQ(f.result.status, c.status);
        EXPECT_EQ(f.result.errorText.isEmpty(), c.ok);
        EXPECT_EQ(f.document, c.document);
    }
}

TEST(HttpGet, ChunkedDocumentArrivesInPiecesThatAppendToTheWhole)
{
    HttpTestServer server;
    const Fetched f = Fetch(server.Url("/chunks"));
    EXPECT_TRUE(f.result.Ok()) << f.result.errorText.toStdString();
    EXPECT_GT(f.chunks, 1);
    EXPECT_EQ(f.document, kPage);
}

TEST(HttpGet, ProxiesOfTheEnvironmentAreIgnored)
{
    HttpTestServer server;
    // A proxy that does not exist: used, it would fail the request.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qputenv(name, "http://127.0.0.1:1");
    // The variables are removed right after this request and before the checks, so they don't leak
    // into later tests of the same process.
    const Fetched f = Fetch(server.Url("/page"));
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    EXPECT_TRUE(f.result.Ok()) << f.result.errorText.toStdString();
    EXPECT_EQ(f.document, kPage);
}

TEST(HttpGet, CancelEndsAHangingRequestAndEveryLaterOne)
{
    HttpTestServer server;
    HttpCancel cancel;
    Fetched hung;
    // hung belongs to the requester thread until join() returns; reading it earlier would be a
    // data race.
    std::thread requester([&] { hung = Fetch(server.Url("/hang"), cancel); });
    // Gives the request time to reach the server. The result doesn't depend on it, as a cancel
    // raised first ends a request too.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.Cancel();
    requester.join();
    EXPECT_FALSE(hung.result.Ok());
    EXPECT_EQ(hung.result.errorText, "aborted");

    // The cancel stays raised, so even a page that answers at once fails with it. A new request
    // needs a new HttpCancel.
    const Fetched later = Fetch(server.Url("/page"), cancel);
    EXPECT_FALSE(later.result.Ok());
    EXPECT_TRUE(later.document.isEmpty());
}

namespace {

// An asynchronous client whose events are recorded in order.
struct AsyncClient {
    AsyncClient()
    {
        client.OnDocData = [this](const QByteArray& chunk) {
            document += chunk;
            events << "data";
        };
        client.OnRequestDone = [this](const HttpResult& r) {
            result = r;
            events << "done";
        };
    }
    // Runs the calling thread's event loop until "done" is recorded or 20 seconds pass. An old
    // "done" satisfies it at once, so events must be cleared before a second request.
    bool WaitDone()
    {
        QElapsedTimer t;
        t.start();
        while (!events.contains("done") && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return events.contains("done");
    }
    HttpClient client;
    QStringList events;
    QByteArray document;
    HttpResult result;
};

} // namespace

TEST(HttpClient, DeliversChunksThenTheEndOnItsThread)
{
    HttpTestServer server;
    AsyncClient a;
    ASSERT_EQ(a.client.GetAsync({server.Url("/chunks")}), _OK);
    EXPECT_TRUE(a.client.Busy());
    EXPECT_EQ(a.client.GetAsync({server.Url("/page")}), _ERROR);  // one at a time
    ASSERT_TRUE(a.WaitDone());
    EXPECT_TRUE(a.result.Ok()) << a.result.errorText.toStdString();
    EXPECT_EQ(a.document, kPage);
    EXPECT_EQ(a.events.last(), "done");
    EXPECT_GT(a.events.count("data"), 1);
    EXPECT_FALSE(a.client.Busy());

    // The client serves the next request after the end.
    a.events.clear();
    // OnDocData appends, so without this the second page would follow the first.
    a.document.clear();
    ASSERT_EQ(a.client.GetAsync({server.Url("/page")}), _OK);
    ASSERT_TRUE(a.WaitDone());
    EXPECT_EQ(a.document, kPage);
}

TEST(HttpClient, AbortFromAnotherThreadEndsAHangingRequest)
{
    HttpTestServer server;
    AsyncClient a;
    ASSERT_EQ(a.client.GetAsync({server.Url("/hang")}), _OK);
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        a.client.Abort();
    });
    const bool done = a.WaitDone();
    // Joined before the ASSERT, which leaves the test on failure: destroying a thread that is
    // still joinable would end the process.
    aborter.join();
    ASSERT_TRUE(done);
    EXPECT_FALSE(a.result.Ok());
    EXPECT_EQ(a.result.errorText, "aborted");
}

TEST(HttpClient, DestroyingItWhileARequestHangsEndsTheRequest)
{
    HttpTestServer server;
    bool called = false;
    {
        HttpClient client;
        client.OnRequestDone = [&called](const HttpResult&) { called = true; };
        ASSERT_EQ(client.GetAsync({server.Url("/hang")}), _OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Delivers whatever the destroyed client may have left in the event queue; the request must
    // end without reporting.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(HttpGet, ThroughARealProxyWithAndWithoutCredentials)
{
    HttpTestServer server;
    ProxyTestServer open;
    ProxyTestServer guarded("alice", "s3cret");
    ASSERT_TRUE(open.ready && guarded.ready);
    struct Case {
        const char* name;
        HttpProxy proxy;
        bool admitted;             // else the proxy answers with a 4xx refusal
        ProxyTestServer* carrier;  // the proxy that must have carried it
    };
    // Nothing listens on port 1, so the last case can succeed only if the proxy that is switched
    // off is really left out.
    const Case cases[] = {
        {"open proxy", {true, "127.0.0.1", open.port, {}, {}}, true, &open},
        {"credentials", {true, "127.0.0.1", guarded.port, "alice", "s3cret"}, true, &guarded},
        {"no credentials", {true, "127.0.0.1", guarded.port, {}, {}}, false, nullptr},
        {"wrong password", {true, "127.0.0.1", guarded.port, "alice", "guess"}, false, nullptr},
        // Switched off: the request goes straight to the server.
        {"proxy off", {false, "127.0.0.1", 1, "alice", "s3cret"}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // guarded serves several cases and its count runs on, so only the growth during this case
        // tells.
        const int before = c.carrier ? c.carrier->Carried() : 0;
        HttpCancel cancel;
        QByteArray document;
        const HttpResult r = HttpGet({server.Url("/page"), c.proxy}, [&](QByteArrayView d) { document += d; }, cancel);
        // This holds for the refused cases too: a 401 or 407 is a complete answer, like the 404
        // above.
        EXPECT_TRUE(r.Ok()) << r.errorText.toStdString();
        if (c.admitted)
            EXPECT_EQ(r.status, 200);
        else
            EXPECT_TRUE(r.status == 401 || r.status == 407) << r.status;
        EXPECT_EQ(document.contains("pong"), c.admitted);
        if (c.carrier) {
            QElapsedTimer t;  // the log is written as the proxy goes on
            t.start();
            while (c.carrier->Carried() == before && t.elapsed() < 5000)
                QThread::msleep(20);
            EXPECT_GT(c.carrier->Carried(), before);
        }
    }
    // A proxy that is switched on but absent fails the request.
    HttpCancel cancel;
    // There is no falling back to a direct connection, though the server itself can be reached.
    const HttpResult absent = HttpGet({server.Url("/page"), {true, "127.0.0.1", 1, {}, {}}}, {}, cancel);
    EXPECT_FALSE(absent.Ok());
}
