/*
 * Sends one mail with libcurl on a worker thread and tells its owner how it went. Send copies the
 * settings into a job and resumes the worker; Execute then lets libcurl pull the message through
 * OnRead, follow the commands through OnDebug and ask OnProgress whether to stop. Failures go back
 * through Report into KERNEL_ServerReply, and Finished closes the round. SMTP_ONLINE is set from
 * Send until Finished and keeps a second sending out meanwhile.
 */
#include "qm_smtp.h"

#include "curl_library.h"

#include "qm_mail_text.h"
#include "qm_thread.h"
#include "qm_trace.h"

#include <QSysInfo>
#include <QUrl>


#include <cstring>

namespace sorvane {

// The steps of the exchange, in order; a failure belongs to the last one
// that began. QUIT is said when the connection closes, also after a failure,
// and its answer changes nothing: it is no step of its own.
enum class SmtpStep { Connect, MailFrom, RcptTo, Data };

class _smtpthr : public _thread {
public:
    struct Job {
        QString host, port, from, fromHeader, subject, to, body;
        QStringList recipients;
    };
    _smtpthr(_smtp* owner, Job job) : owner_(owner), job_(std::move(job)) {}
    // Waits here and not in the base class, because Execute and the libcurl callbacks use members
    // of this class that are gone once its destructor has ended.
    ~_smtpthr() override { TerminateAndWait(); }

protected:
    void Execute() override;

private:
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static size_t OnRead(char* buffer, size_t size, size_t count, void* self);
    void Report(int error, const QString& text);

    _smtp* owner_;
    Job job_;
    // Starts at Connect and moves when OnDebug sees the next command, so a bad greeting or a
    // refused EHLO is still counted as a failure to connect.
    SmtpStep step_ = SmtpStep::Connect;
    ProtocolMask mask_;
    QByteArray message_;
    qsizetype sent_ = 0;
};

// libcurl passes every piece of the exchange through here. The data carries no terminating zero,
// so its length must come from size. Message bytes arrive as data types that none of the branches
// takes, so the mail itself is not traced.
int _smtpthr::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    auto* w = static_cast<_smtpthr*>(self);
    const QString text = QString::fromUtf8(data, qsizetype(size)).trimmed();
    if (type == CURLINFO_HEADER_OUT) {
        // The first word decides the step: "RCPT TO:<x>" gives RCPT and sets RcptTo. EHLO and QUIT
        // match nothing and leave step_ as it was.
        const QString verb = text.section(u' ', 0, 0).toUpper();
        if (verb == u"MAIL")
            w->step_ = SmtpStep::MailFrom;
        else if (verb == u"RCPT")
            w->step_ = SmtpStep::RcptTo;
        else if (verb == u"DATA")
            w->step_ = SmtpStep::Data;
        Trace(10, u"_smtpthr.KERNEL_OnCommand: \"%s\"", w->mask_.Command(text));
    } else if (type == CURLINFO_HEADER_IN) {
        for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
            // The mask is shown the replies as well as the commands, in the order of the exchange.
            w->mask_.Reply(line.trimmed());
            Trace(10, u"_smtpthr.KERNEL_OnDisplay: \"%s\"", line.trimmed());
        }
    } else if (type == CURLINFO_TEXT) {
        Trace(40, u"_smtpthr.KERNEL_OnDisplay: \"%s\"", text);
    }
    return 0;
}

// A nonzero return makes libcurl give up the transfer, which is how a request to terminate gets
// through to a running easy_perform.
int _smtpthr::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<_smtpthr*>(self)->Terminated() ? 1 : 0;
}

// Copies the next part of message_, with sent_ as the read position, which stays within the size
// of the message. A 40000-byte message read through a 16384-byte buffer goes out as 16384, 16384
// and 7232 bytes; the next call returns 0, which libcurl takes as the end of the mail.
size_t _smtpthr::OnRead(char* buffer, size_t size, size_t count, void* self)
{
    auto* w = static_cast<_smtpthr*>(self);
    const size_t n = std::min(size * count, size_t(w->message_.size() - w->sent_));
    std::memcpy(buffer, w->message_.constData() + w->sent_, n);
    w->sent_ += qsizetype(n);
    return n;
}

void _smtpthr::Report(int error, const QString& text)
{
    // The error and text are captured by value, and the owner's fields are written inside the
    // synchronized call, not directly from the worker.
    Synchronize([this, error, text] { owner_->KERNEL_ServerReply(error, text); });
}

void _smtpthr::Execute()
{
    Trace(10, u"_smtpthr.Execute(%p): %x: [ENTER]", static_cast<const void*>(this), CurrentThreadId());
    QString unloaded;
    const CurlLibrary* lib = LoadCurl(unloaded);
    if (!lib) {
        TraceError(u"_smtpthr.Execute: libcurl cannot be loaded: \"%s\"", unloaded);
        if (owner_)
            Report(int(CURLE_FAILED_INIT), unloaded);
        return;
    }
    using Easy = std::unique_ptr<CURL, void (*)(CURL*)>;
    using List = std::unique_ptr<curl_slist, void (*)(curl_slist*)>;
    Easy curl(lib->easy_init(), lib->easy_cleanup);
    if (TraceAssert(curl && owner_, u"_smtpthr.Execute: invalid input") != DEBUG_OK)
        return;

    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(job_.host);
    url.setPort(job_.port.toInt());
    url.setPath(u'/' + QSysInfo::machineHostName());  // the HELO domain
    const QByteArray urlBytes = url.toEncoded();
    const QByteArray from = ('<' + job_.from + '>').toUtf8();
    List recipients(nullptr, lib->slist_free_all);
    for (const QString& r : job_.recipients) {
        curl_slist* grown = lib->slist_append(recipients.get(), ('<' + r + '>').toUtf8().constData());
        if (!grown)
            return;
        // slist_append returns the same head once the list has an entry, so the old pointer is let
        // go before reset; otherwise reset would free the list it has just taken. On failure the
        // old list is still owned and gets freed.
        recipients.release();
        recipients.reset(grown);
    }
    message_ = MailMessage({job_.fromHeader, job_.fromHeader, job_.to, {}, job_.subject}, job_.body);
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    // easy_setopt is variadic and reads numbers as long, so the L suffixes are required. Strings
    // given as options are copied by libcurl, but the recipient list and the error buffer are not
    // and must outlive the transfer.
    lib->easy_setopt(c, CURLOPT_URL, urlBytes.constData());
    lib->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp");
    lib->easy_setopt(c, CURLOPT_PROXY, "");
    // Keeps libcurl from using signals for its timeouts, which would not work properly outside the
    // main thread.
    lib->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    lib->easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    lib->easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    lib->easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    lib->easy_setopt(c, CURLOPT_UPLOAD, 1L);
    lib->easy_setopt(c, CURLOPT_READFUNCTION, &_smtpthr::OnRead);
    lib->easy_setopt(c, CURLOPT_READDATA, this);
    // Progress calls are off by default; without this line OnProgress would not run and a transfer
    // could not be stopped.
    lib->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    lib->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &_smtpthr::OnProgress);
    lib->easy_setopt(c, CURLOPT_XFERINFODATA, this);
    // OnDebug is called in verbose mode only. Without it step_ would stay at Connect and each
    // failure would be reported as one of connecting.
    lib->easy_setopt(c, CURLOPT_VERBOSE, 1L);
    lib->easy_setopt(c, CURLOPT_DEBUGFUNCTION, &_smtpthr::OnDebug);
    lib->easy_setopt(c, CURLOPT_DEBUGDATA, this);
    lib->easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

    Trace(20, u"_smtpthr.Execute: connecting to \"%s:%s\"...", job_.host, job_.port);
    const CURLcode result = lib->easy_perform(c);
    // An abort asked for by the owner also ends with an error code, so this test comes before the
    // result is looked at and nothing is reported.
    if (Terminated())
        return;
    if (result != CURLE_OK) {
        // libcurl may leave the buffer empty; the general text for the code stands in then.
        const QString text = QString::fromUtf8(errorBuffer[0] ? errorBuffer : lib->easy_strerror(result));
        switch (step_) {
        case SmtpStep::Connect:
            TraceError(u"_smtpthr.Execute: could not connect to \"%s:%s\": \"%s\"", job_.host, job_.port, text);
            break;
        case SmtpStep::MailFrom: TraceError(u"_smtpthr.Execute: could not \"MAIL FROM\": \"%s\"", text); break;
        case SmtpStep::RcptTo: TraceError(u"_smtpthr.Execute: could not \"RCPT TO\": \"%s\"", text); break;
        case SmtpStep::Data: TraceError(u"_smtpthr.Execute: could not \"DATA\": \"%s\"", text); break;
        }
        Report(int(result), text);
    }
    // The connection closes with the handle, which says QUIT when it is
    // still open.
    curl.reset();
    Trace(10, u"_smtpthr.Execute(%p): %x: [EXIT]", static_cast<const void*>(this), CurrentThreadId());
}

_smtp::_smtp(QObject* parent) : QObject(parent) {}

_smtp::~_smtp()
{
    // No callbacks into an owner that is going away.
    OnServerReply = OnError = OnFinished = nullptr;
    KERNEL_KillThr();
}

// The job holds copies of all settings, so the owner's fields may change while the worker runs.
_result _smtp::Send()
{
    if (Art.Has(SMTP_ONLINE)) {
        Trace(20, u"ERROR: _smtp.CheckInbox: KThr is already active");
        return _ERROR;
    }
    // Frees a finished worker whose queued release has not run yet.
    retired_.reset();
    QStringList recipients;
    for (const QString& entry : SplitAddresses(ToAddr))
        recipients << EnvelopeAddress(entry);
    _smtpthr::Job job{HeaderValue(Host).trimmed(), QString::number(Port), EnvelopeAddress(FromAddr), FromAddr, Subj, ToAddr, Msg, recipients};
    worker_ = std::make_unique<_smtpthr>(this, std::move(job));
    worker_->OnTerminate = [this](_thread*) { Finished(); };
    // The flag and OnTerminate are in place before Resume, however soon the worker ends.
    Art.Add(SMTP_ONLINE);
    worker_->Resume();
    return _OK;
}

// Clears the flag before OnFinished, so the callback finds the sender idle. The queued release is
// bound to this object and is dropped if the object is destroyed first.
void _smtp::Finished()
{
    Art.Remove(SMTP_ONLINE);
    // The worker is still returning from its work: it is released later.
    retired_ = std::move(worker_);
    QMetaObject::invokeMethod(this, [this] { retired_.reset(); }, Qt::QueuedConnection);
    if (OnFinished)
        OnFinished(this);
}

// The code and text are stored before the callback, which reads them through Error() and
// ErrorText().
void _smtp::KERNEL_ServerReply(int error, const QString& text)
{
    error_ = error;
    errorText_ = text;
    Trace(20, u"_smtp.KERNEL_ServerReply: KError: %d", error);
    const auto& callback = error != 0 ? OnError : OnServerReply;
    if (callback)
        callback(this);
}

void _smtp::KERNEL_KillThr()
{
    Trace(20, u"_smtp.KERNEL_KillThr: SMTP_ONLINE: %d", Art.Has(SMTP_ONLINE));
    if (Art.Has(SMTP_ONLINE) && worker_) {
        Trace(20, u"_smtp.KERNEL_KillThr: KThr=%p (%x): slaying...", static_cast<const void*>(worker_.get()), CurrentThreadId());
        worker_->TerminateAndWait();
    }
    // The worker may have been moved to retired_ while it was waited for; it is freed now instead
    // of by the queued call.
    retired_.reset();
    Trace(20, u"_smtp.KERNEL_KillThr: ->");
}

} // namespace sorvane
