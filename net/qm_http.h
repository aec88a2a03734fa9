// The HTTP GET client of the ping and the version watch, over libcurl.
//
// Two shapes over one transfer routine:
// - HttpGet runs one request on the calling thread (a worker that may
//   block, like a ping worker) and hands every chunk of the document to a
//   callback as it arrives;
// - HttpClient runs each request on a worker of its own and delivers the
//   chunks and the end to the thread it lives on (the window thread), in
//   order, through queued calls.
// Only http and https are spoken, also for redirects, which are followed; a
// URL without a scheme is http. Without a proxy the proxy is switched off
// explicitly, so proxies of the environment never apply and no proxy
// credentials leave the program. An HttpCancel ends a request at once from
// any thread, also one that hangs waiting for the server; it stays
// cancelled, so a request that starts after the cancel ends at once too.
#pragma once

#include "qm_core.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace sorvane {

struct HttpProxy {
    bool use = false;
    QString host;
    int port = 3128;
    QString user;      // empty = no proxy authentication
    QString password;
};

struct HttpRequest {
    QString url;
    HttpProxy proxy;
    int timeoutMs = 0;  // whole request; 0 = no limit
};

struct HttpResult {
    int error = 0;      // libcurl's result code; 0 = the document arrived
    long status = 0;    // the HTTP status of the last response
    QString errorText;  // empty when error is 0
    bool Ok() const { return error == 0; }
};

// A cancel switch for requests, shared by the requester and whoever may
// end them. Cancel is safe from any thread and wakes a waiting request.
class HttpCancel {
public:
    void Cancel();
    bool Cancelled() const;

private:
    friend HttpResult HttpGet(const HttpRequest&, const std::function<void(QByteArrayView)>&, HttpCancel&);
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    void* waiting_ = nullptr;  // the libcurl multi handle of the running request
};

// One GET on the calling thread; onChunk receives the document's data in
// the order it arrives. A cancelled request answers an error ("aborted").
HttpResult HttpGet(const HttpRequest& request, const std::function<void(QByteArrayView)>& onChunk, HttpCancel& cancel);

class _httpworker;

class HttpClient : public QObject {
    Q_OBJECT
public:
    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;  // aborts a running request and waits for its worker

    // Starts a GET; _ERROR while a request is out (until OnRequestDone ran).
    [[nodiscard]] _result GetAsync(const HttpRequest& request);
    // Ends the running request; OnRequestDone follows with an error. Safe
    // from any thread.
    void Abort();
    bool Busy() const { return worker_ != nullptr; }

    // On this object's thread: each chunk of the document, then the end.
    std::function<void(const QByteArray& chunk)> OnDocData;
    std::function<void(const HttpResult& result)> OnRequestDone;

private:
    friend class _httpworker;
    void Done(const HttpResult& result);

    std::mutex cancelLock_;  // Abort may come from another thread
    std::shared_ptr<HttpCancel> cancel_;
    std::unique_ptr<_httpworker> worker_;
};

} // namespace sorvane
