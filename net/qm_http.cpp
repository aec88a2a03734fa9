#include "qm_http.h"

#include "qm_thread.h"
#include "qm_trace.h"

#include <curl/curl.h>

namespace sorvane {

void HttpCancel::Cancel()
{
    std::lock_guard guard(mutex_);
    cancelled_ = true;
    if (waiting_)
        curl_multi_wakeup(static_cast<CURLM*>(waiting_));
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
    return size * count;
}

void SetProxy(CURL* c, const HttpProxy& proxy, QByteArray& host, QByteArray& user, QByteArray& password)
{
    if (!proxy.use || proxy.host.trimmed().isEmpty()) {
        // An empty proxy switches proxies off, those of the environment too.
        curl_easy_setopt(c, CURLOPT_PROXY, "");
        curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
        return;
    }
    host = proxy.host.trimmed().toUtf8();
    curl_easy_setopt(c, CURLOPT_PROXY, host.constData());
    curl_easy_setopt(c, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
    curl_easy_setopt(c, CURLOPT_PROXYPORT, long(proxy.port));
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    if (!proxy.user.isEmpty()) {
        user = proxy.user.toUtf8();
        password = proxy.password.toUtf8();
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, password.constData());
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
    }
}

HttpResult Failure(CURLcode code, const char* errorBuffer)
{
    return {int(code), 0, QString::fromUtf8(errorBuffer && errorBuffer[0] ? errorBuffer : curl_easy_strerror(code))};
}

} // namespace

HttpResult HttpGet(const HttpRequest& request, const std::function<void(QByteArrayView)>& onChunk, HttpCancel& cancel)
{
    using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
    using Multi = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;
    Easy easy(curl_easy_init(), curl_easy_cleanup);
    Multi multi(curl_multi_init(), curl_multi_cleanup);
    if (!easy || !multi)
        return Failure(CURLE_OUT_OF_MEMORY, nullptr);

    const QByteArray url = request.url.trimmed().toUtf8();
    QByteArray proxyHost, proxyUser, proxyPassword;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* c = easy.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_DEFAULT_PROTOCOL, "http");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(request.timeoutMs));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, const_cast<std::function<void(QByteArrayView)>*>(&onChunk));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    SetProxy(c, request.proxy, proxyHost, proxyUser, proxyPassword);

    {
        std::lock_guard guard(cancel.mutex_);
        if (cancel.cancelled_)
            return Failure(CURLE_ABORTED_BY_CALLBACK, "aborted");
        cancel.waiting_ = multi.get();
    }
    curl_multi_add_handle(multi.get(), c);
    CURLcode result = CURLE_OK;
    bool aborted = false;
    for (int running = 1; running > 0;) {
        if (const CURLMcode m = curl_multi_perform(multi.get(), &running); m != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            std::snprintf(errorBuffer, sizeof errorBuffer, "%s", curl_multi_strerror(m));
            break;
        }
        if (running > 0)
            curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
        if (cancel.Cancelled()) {
            aborted = true;
            break;
        }
    }
    int pending = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending))
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    {
        std::lock_guard guard(cancel.mutex_);
        cancel.waiting_ = nullptr;
    }
    curl_multi_remove_handle(multi.get(), c);
    if (aborted)
        return Failure(CURLE_ABORTED_BY_CALLBACK, "aborted");
    if (result != CURLE_OK)
        return Failure(result, errorBuffer);
    HttpResult ok;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &ok.status);
    return ok;
}

// The worker of one asynchronous request.
class _httpworker : public _thread {
public:
    _httpworker(HttpClient* owner, HttpRequest request, std::shared_ptr<HttpCancel> cancel)
        : owner_(owner), request_(std::move(request)), cancel_(std::move(cancel)) {}
    ~_httpworker() override
    {
        cancel_->Cancel();
        TerminateAndWait();
    }

protected:
    void Execute() override
    {
        const HttpResult result = HttpGet(request_, [this](QByteArrayView chunk) {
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
    OnDocData = nullptr;
    OnRequestDone = nullptr;
    Abort();
    worker_.reset();
}

_result HttpClient::GetAsync(const HttpRequest& request)
{
    if (worker_)
        return _ERROR;
    Trace(23, u"HttpClient.GetAsync: \"%s\"", request.url);
    auto cancel = std::make_shared<HttpCancel>();
    {
        std::lock_guard guard(cancelLock_);
        cancel_ = cancel;
    }
    worker_ = std::make_unique<_httpworker>(this, request, std::move(cancel));
    worker_->Resume();
    return _OK;
}

void HttpClient::Abort()
{
    std::lock_guard guard(cancelLock_);
    if (cancel_)
        cancel_->Cancel();
}

void HttpClient::Done(const HttpResult& result)
{
    worker_.reset();  // its work has ended: the end is its last act
    Trace(23, u"HttpClient.Done: error=%d, status=%d", result.error, int(result.status));
    if (OnRequestDone)
        OnRequestDone(result);
}

} // namespace sorvane
