/*
 * Fetches a URL through libcurl, either blocking in HttpGet or on a worker thread behind
 * HttpClient. GetAsync starts an _httpworker, whose HttpGet passes each chunk back as a queued
 * call to the client's thread, followed by one queued Done. HttpCancel links the two sides: its
 * flag and the registered multi handle share a mutex, so another thread can wake a waiting
 * transfer. The client's thread must run an event loop for the callbacks to arrive.
 */
#include "qm_http.h"

#include "curl_library.h"

#include "qm_thread.h"
#include "qm_trace.h"

namespace sorvane {

void HttpCancel::Cancel()
{
    // Held across the wakeup as well: HttpGet clears waiting_ under this mutex before it frees the
    // handle, so the handle cannot vanish during the call.
    std::lock_guard guard(mutex_);
    cancelled_ = true;
    QString unloaded;
    if (waiting_)  // a request is running: the library is loaded
        if (const CurlLibrary* lib = LoadCurl(unloaded))
            lib->multi_wakeup(static_cast<CURLM*>(waiting_));
}

bool HttpCancel::Cancelled() const
{
    std::lock_guard guard(mutex_);
    return cancelled_;
}

namespace {

size_t OnWrite(char* data, size_t size, size_t count, void* sink)
{
    const auto& onChunk = *static_cast<const std::function<void(QByteArrayView)>*>(sink);
    if (onChunk)
        onChunk(QByteArrayView(data, qsizetype(size * count)));
    // libcurl treats any other count as a write error and ends the transfer, so data without a
    // receiver is still reported as taken.
    return size * count;
}

void SetProxy(const CurlLibrary& lib, CURL* c, const HttpProxy& proxy, QByteArray& host, QByteArray& user, QByteArray& password)
{
    // A host of blanks alone counts as no proxy.
    if (!proxy.use || proxy.host.trimmed().isEmpty()) {
        // An empty proxy switches proxies off, those of the environment too.
        lib.easy_setopt(c, CURLOPT_PROXY, "");
        lib.easy_setopt(c, CURLOPT_NOPROXY, "*");
        return;
    }
    host = proxy.host.trimmed().toUtf8();
    lib.easy_setopt(c, CURLOPT_PROXY, host.constData());
    // easy_setopt is variadic and reads a long for numeric options, hence the casts here and the L
    // suffixes in HttpGet.
    lib.easy_setopt(c, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
    lib.easy_setopt(c, CURLOPT_PROXYPORT, long(proxy.port));
    // An empty list overrides exceptions from the environment, so the proxy applies to all hosts.
    lib.easy_setopt(c, CURLOPT_NOPROXY, "");
    if (!proxy.user.isEmpty()) {
        user = proxy.user.toUtf8();
        password = proxy.password.toUtf8();
        lib.easy_setopt(c, CURLOPT_PROXYUSERNAME, user.constData());
        lib.easy_setopt(c, CURLOPT_PROXYPASSWORD, password.constData());
        lib.easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
    }
}

HttpResult Failure(const CurlLibrary& lib, CURLcode code, const char* errorBuffer)
{
    // The buffer's text is more specific, but libcurl may leave it empty; the general text for the
    // code then takes its place.
    return {int(code), 0, QString::fromUtf8(errorBuffer && errorBuffer[0] ? errorBuffer : lib.easy_strerror(code))};
}

} // namespace

HttpResult HttpGet(const HttpRequest& request, const std::function<void(QByteArrayView)>& onChunk, HttpCancel& cancel)
{
    QString unloaded;
    const CurlLibrary* loaded = LoadCurl(unloaded);
    if (!loaded)
        return {int(CURLE_FAILED_INIT), 0, unloaded};
    const CurlLibrary& lib = *loaded;
    using Easy = std::unique_ptr<CURL, void (*)(CURL*)>;
    using Multi = std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)>;
    // The smart pointers free both handles on every return path.
    Easy easy(lib.easy_init(), lib.easy_cleanup);
    Multi multi(lib.multi_init(), lib.multi_cleanup);
    if (!easy || !multi)
        return Failure(lib, CURLE_OUT_OF_MEMORY, nullptr);

    const QByteArray url = request.url.trimmed().toUtf8();
    QByteArray proxyHost, proxyUser, proxyPassword;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* c = easy.get();
    lib.easy_setopt(c, CURLOPT_URL, url.constData());
    // Redirects are limited separately from the first URL; without the next option they would
    // follow libcurl's own default list.
    lib.easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib.easy_setopt(c, CURLOPT_DEFAULT_PROTOCOL, "http");
    lib.easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Keeps libcurl from using signals for timeouts, which is needed when transfers run in several
    // threads.
    lib.easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib.easy_setopt(c, CURLOPT_TIMEOUT_MS, long(request.timeoutMs));
    lib.easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
    lib.easy_setopt(c, CURLOPT_WRITEDATA, const_cast<std::function<void(QByteArrayView)>*>(&onChunk));
    lib.easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    SetProxy(lib, c, request.proxy, proxyHost, proxyUser, proxyPassword);

    {
        std::lock_guard guard(cancel.mutex_);
        // Test and registration share one lock. A Cancel before it is seen here; one after it
        // finds waiting_ and wakes the poll.
        if (cancel.cancelled_)
            return Failure(lib, CURLE_ABORTED_BY_CALLBACK, "aborted");
        cancel.waiting_ = multi.get();
    }
    lib.multi_add_handle(multi.get(), c);
    CURLcode result = CURLE_OK;
    bool aborted = false;
    for (int running = 1; running > 0;) {
        if (const CURLMcode m = lib.multi_perform(multi.get(), &running); m != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            std::snprintf(errorBuffer, sizeof errorBuffer, "%s", lib.multi_strerror(m));
            break;
        }
        // Returns on socket activity, on a wakeup or after 1000 ms. A wakeup sent just before the
        // poll still ends it at once.
        if (running > 0)
            lib.multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        // Also runs after the last perform, so a cancel arriving as the transfer ends is still
        // reported as aborted.
        if (cancel.Cancelled()) {
            aborted = true;
            break;
        }
    }
    int pending = 0;
    // multi_perform reports only on the multi handle; the transfer's own result arrives in this
    // message.
    while (CURLMsg* message = lib.multi_info_read(multi.get(), &pending))
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    {
        // Must happen before multi is destroyed at return, or Cancel could wake a freed handle.
        std::lock_guard guard(cancel.mutex_);
        cancel.waiting_ = nullptr;
    }
    lib.multi_remove_handle(multi.get(), c);
    if (aborted)
        return Failure(lib, CURLE_ABORTED_BY_CALLBACK, "aborted");
    if (result != CURLE_OK)
        return Failure(lib, result, errorBuffer);
    // A status such as 404 also ends here: the transfer itself worked, so callers must look at
    // status too.
    HttpResult ok;
    lib.easy_getinfo(c, CURLINFO_RESPONSE_CODE, &ok.status);
    return ok;
}

// The worker of one asynchronous request.
class _httpworker : public _thread {
public:
    _httpworker(HttpClient* owner, HttpRequest request, std::shared_ptr<HttpCancel> cancel)
        : owner_(owner), request_(std::move(request)), cancel_(std::move(cancel)) {}
    ~_httpworker() override
    {
        // Cancelling first ends a waiting transfer soon, so the join is short. Both belong in this
        // destructor because Execute uses the members declared here.
        cancel_->Cancel();
        TerminateAndWait();
    }

protected:
    void Execute() override
    {
        const HttpResult result = HttpGet(request_, [this](QByteArrayView chunk) {
            // The chunk is only a view of libcurl's buffer, so a copy travels with the queued
            // call.
            QMetaObject::invokeMethod(owner_, [o = owner_, data = chunk.toByteArray()] {
                if (o->OnDocData)
                    o->OnDocData(data);
            }, Qt::QueuedConnection);
        }, *cancel_);
        // Queued behind the chunks, so the end arrives last.
        QMetaObject::invokeMethod(owner_, [o = owner_, result] { o->Done(result); }, Qt::QueuedConnection);
    }

private:
    HttpClient* owner_;
    HttpRequest request_;
    std::shared_ptr<HttpCancel> cancel_;
};

HttpClient::HttpClient(QObject* parent) : QObject(parent) {}

HttpClient::~HttpClient()
{
    // Cleared first so that no handler runs during destruction. Abort then wakes the transfer, and
    // the reset waits for the thread.
    OnDocData = nullptr;
    OnRequestDone = nullptr;
    Abort();
    worker_.reset();
}

_result HttpClient::GetAsync(const HttpRequest& request)
{
    // The worker stays until Done has run, so a new request is refused until then, even after
    // Abort.
    if (worker_)
        return _ERROR;
    Trace(23, u"HttpClient.GetAsync: \"%s\"", request.url);
    auto cancel = std::make_shared<HttpCancel>();
    {
        std::lock_guard guard(cancelLock_);
        // Stored before the thread starts, so an Abort right after GetAsync reaches this request
        // and not the previous one.
        cancel_ = cancel;
    }
    worker_ = std::make_unique<_httpworker>(this, request, std::move(cancel));
    worker_->Resume();
    return _OK;
}

void HttpClient::Abort()
{
    // Does not wait: the aborted request still ends through Done. Cancel takes its own mutex
    // inside this lock, so the two must not be taken in reverse order.
    std::lock_guard guard(cancelLock_);
    if (cancel_)
        cancel_->Cancel();
}

void HttpClient::Done(const HttpResult& result)
{
    worker_.reset();  // its work has ended: the end is its last act
    Trace(23, u"HttpClient.Done: error=%d, status=%d", result.error, int(result.status));
    // worker_ is already empty here, so the handler may call GetAsync again.
    if (OnRequestDone)
        OnRequestDone(result);
}

} // namespace sorvane
