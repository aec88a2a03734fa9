/*
 * Fetches a small version document over HTTP and picks out the version numbers, the news and the
 * release date. Update clears the old results and starts the request; HTTPDocData gathers the
 * pieces and tries to parse after each one, and HTTPRequestDone makes the last attempt, this time
 * reporting what is missing. parsed_ ties the two together: once it is set, later pieces and the
 * end of the request are ignored. The outcome goes out through OnFinished and OnError.
 */
#include "qm_vwatch.h"

#include "qm_lair.h"
#include "qm_password.h"
#include "qm_trace.h"

namespace sorvane {

// --- versions ------------------------------------------------------------------------

QString VersionRecord::ToText() const { return QStringLiteral("%1.%2.%3 build:%4").arg(Major).arg(Minor).arg(Release).arg(Build); }

// Reads the form that ToText writes. In "1.2.3 build:45" the dots are at 1 and 3, the b at 6 and
// the colon at 11, which gives 1, 2, 3 and 45. The output is left untouched unless all four
// numbers convert.
_result StrToVersion(const QString& text, VersionRecord& version)
{
    const qsizetype dot1 = text.indexOf(u'.');
    const qsizetype dot2 = dot1 < 0 ? -1 : text.indexOf(u'.', dot1 + 1);
    const qsizetype b = dot2 < 0 ? -1 : text.indexOf(u'b', dot2 + 1);
    const qsizetype colon = text.indexOf(u':');
    if (dot1 < 0 || dot2 < 0 || b < 0 || colon < 0)
        return _ERROR;
    bool ok[4] = {};
    const VersionRecord read = {
        text.left(dot1).trimmed().toInt(&ok[0], 10),
        text.mid(dot1 + 1, dot2 - dot1 - 1).trimmed().toInt(&ok[1], 10),
        text.mid(dot2 + 1, b - dot2 - 1).trimmed().toInt(&ok[2], 10),
        text.mid(colon + 1).trimmed().toInt(&ok[3], 10),
    };
    if (!(ok[0] && ok[1] && ok[2] && ok[3]))
        return _ERROR;
    version = read;
    return _OK;
}

// Returns -1, 0 or 1. The first field that differs decides, so 2.0.0 is above 1.9.9 whatever the
// builds are.
int CompareVersions(const VersionRecord& a, const VersionRecord& b)
{
    const auto order = [](int32_t x, int32_t y) { return x < y ? -1 : x > y ? 1 : 0; };
    for (const auto field : {&VersionRecord::Major, &VersionRecord::Minor, &VersionRecord::Release, &VersionRecord::Build})
        if (const int c = order(a.*field, b.*field))
            return c;
    return 0;
}

// --- the watch -------------------------------------------------------------------------

namespace {
// A server that never answers must not hold the watch (and its speeder's
// check) for ever: the document is small.
constexpr int kRequestTimeoutMs = 60000;
} // namespace

_vwatch::_vwatch(QObject* parent) : QObject(parent)
{
    http_.OnDocData = [this](const QByteArray& chunk) { HTTPDocData(chunk); };
    http_.OnRequestDone = [this](const HttpResult& result) { HTTPRequestDone(result); };
}

void _vwatch::DoError(const QString& text)
{
    errorStr_ = text;
    if (OnError)
        OnError(this);
}

void _vwatch::DoFinished()
{
    if (OnFinished)
        OnFinished(this);
}

_result _vwatch::Update()
{
    const TraceScope trace(10, u"_vwatch.Update:");
    Trace(10, u"_vwatch.Update: KHTTP.State=%d", int(http_.Busy()));
    if (http_.Busy()) {
        TraceAssert(false, u"_vwatch.Update: cannot update: invalid HTTP state");
        return _ERROR;
    }
    HttpRequest request;
    request.url = XMLUrl;
    request.timeoutMs = kRequestTimeoutMs;
    if (ProxyUse)
        request.proxy = {true, Proxy, ProxyPort, ProxyUser, ProxyPass};
    // Nothing of an earlier check may remain: pieces are appended to document_, and a missing News
    // element leaves news_ as it is.
    document_.clear();
    news_.clear();
    releaseDate_.clear();
    version_.Clear();
    errorStr_.clear();
    parsed_ = false;
    if (http_.GetAsync(request) != _OK) {
        TraceAssert(false, u"_vwatch.Update: unknown exception");
        // Reported before Update returns, so a caller must be ready for OnError during the call.
        DoError(QStringLiteral("unknown HTTP exception"));
        return _ERROR;
    }
    return _OK;
}

// Each piece is added to the text so far: an element may be split between
// two pieces. Once every element is there the rest is not needed.
void _vwatch::HTTPDocData(const QByteArray& chunk)
{
    Trace(10, u"HTTPDocData: Buffer=%p, Len=%d", static_cast<const void*>(chunk.constData()), int(chunk.size()));
    if (parsed_)
        return;  // pieces still queued after the abort
    // The text of a piece ends at its first zero byte; what follows in that piece is dropped.
    const qsizetype zero = chunk.indexOf('\0');
    document_ += zero < 0 ? chunk : chunk.left(zero);
    Trace(20, u"HTTPDocData: Buffer=\"%s\"", QString::fromUtf8(document_));
    // A quiet attempt: an incomplete document is normal here and must not reach OnError. On
    // success OnFinished has already been called when the request is aborted.
    if (Parse(false) == _OK)
        http_.Abort();
}

// Ends the request. An early success leaves nothing to do; otherwise a transport error or a status
// of 400 and above is reported, and what remains is parsed with reporting on.
void _vwatch::HTTPRequestDone(const HttpResult& result)
{
    Trace(10, u"HTTPRequestDone: RqType: %d, Error=%d", 0, result.error);
    if (parsed_)
        return;  // done, and the abort that followed is ours
    if (!result.Ok()) {
        TraceAssert(false, u"_vwatch.HTTPRequestDone: Error=%d", result.error);
        DoError(result.errorText);
        return;
    }
    if (result.status >= 400) {
        TraceAssert(false, u"_vwatch.HTTPRequestDone: Status=%d", int(result.status));
        DoError(QStringLiteral("HTTP status %1").arg(result.status));
        return;
    }
    Discard(KERNEL_ParseXML(), "its failures went to DoError");
}

_result _vwatch::KERNEL_ParseXML()
{
    const TraceScope trace(10, u"_vwatch.KERNEL_ParseXML:");
    return Parse(true);
}

// Searches the whole document anew on each call. With report false a missing element gives a
// silent _ERROR; with report true it goes to DoError.
_result _vwatch::Parse(bool report)
{
    // Reset so that KERNEL_ParseXML can be called again on the same document.
    parsed_ = false;
    const auto fail = [&](const QString& text) {
        if (!report)
            return;
        TraceAssert(false, u"_vwatch.KERNEL_ParseXML: %s", text);
        DoError(text);
    };
    if (document_.isEmpty()) {
        if (report) {
            TraceAssert(false, u"_vwatch.KERNEL_ParseXML: XML file is empty");
            DoError(QStringLiteral(" XML file is empty"));
        }
        return _ERROR;
    }
    // Decoded from all bytes gathered so far and not piece by piece, so a character split between
    // two pieces comes out whole.
    const QString text = QString::fromUtf8(document_);
    // A plain search for the literal tags, so a tag with attributes or in other letter case is not
    // found. In "<Build>45</Build>" the opening tag is 7 long and the closing one starts at 9, so
    // 2 characters are taken from position 7.
    const auto element = [&](const char* name, QString& content) {
        const QString open = QStringLiteral("<%1>").arg(QLatin1String(name));
        const QString close = QStringLiteral("</%1>").arg(QLatin1String(name));
        const qsizetype from = text.indexOf(open);
        if (from < 0) {
            fail(QStringLiteral("could not find \"%1\" token").arg(open));
            return false;
        }
        const qsizetype to = text.indexOf(close, from + open.size());
        if (to < 0) {
            fail(QStringLiteral("could not find \"%1\" token").arg(close));
            return false;
        }
        content = text.mid(from + open.size(), to - from - open.size());
        return true;
    };
    const auto number = [&](const char* name, int32_t& value) {
        QString content;
        if (!element(name, content))
            return false;
        bool ok = false;
        value = content.trimmed().toInt(&ok, 10);
        if (!ok)
            fail(QStringLiteral("could not convert \"%1\" to integer").arg(content));
        return ok;
    };
    VersionRecord read;
    // The chain stops at the first number that fails, so one error is reported and not four.
    if (!number("Version1", read.Major) || !number("Version2", read.Minor) || !number("Version3", read.Release) ||
        !number("Build", read.Build))
        return _ERROR;
    // Taken over once all four numbers are read, so version_ does not hold a half-read version.
    version_ = read;
    // The texts are not needed to compare: a failure is reported, the
    // check goes on. While pieces still arrive, they may yet come.
    const bool news = element("News", news_);
    // Looked up on its own line and not joined to News with &&, so that each missing text is
    // reported and each present one is kept.
    const bool date = element("ReleaseDate", releaseDate_);
    // In the last attempt a missing text does not stop the check: OnError is called for it and
    // OnFinished still follows.
    if (!report && !(news && date))
        return _ERROR;
    // Set before the callback, so that it already holds when OnFinished runs.
    parsed_ = true;
    DoFinished();
    return _OK;
}

// --- the proxy settings ----------------------------------------------------------------

const LairTable<_vwatch>& _vwatch::StoredKeys()
{
    using K = LairKeys<_vwatch>;
    static const LairTable<_vwatch> table = {
        K::String(u"Proxy", &_vwatch::Proxy),
        K::Int(u"Port", &_vwatch::ProxyPort),
        K::String(u"User", &_vwatch::ProxyUser),
        K::String(u"Pass", &_vwatch::storedPass_).Default(QString()),
        K::Bool(u"Use", &_vwatch::ProxyUse),
    };
    return table;
}

// Writes the proxy settings below the current key. storedPass_ merely carries the enciphered
// password to the table and is emptied again afterwards; without a password it is saved empty.
_result _vwatch::SaveOptions(_lair* store)
{
    if (!store) {
        TraceAssert(false, u"_vwatch.SaveOptions: Lair==NULL");
        return _ERROR;
    }
    LairKeyScope scope(*store);
    store->SetKey(store->Key() + QStringLiteral("\\ProxySettings"));
    storedPass_.clear();
    if (!ProxyPass.isEmpty()) {
        // LoadOptions makes its cipher from the same store after the same SetKey. Keep the two
        // alike, or a saved password may not be readable.
        _password cipher(PasswordPassphrase(*store));
        cipher.KERNEL_SetPassword(ProxyPass);
        storedPass_ = cipher.Stored();
    }
    const _result r = SaveTable(*store, StoredKeys(), *this);
    storedPass_.clear();
    return r;
}

_result _vwatch::LoadOptions(_lair* store)
{
    if (!store) {
        TraceAssert(false, u"_vwatch.LoadOptions: Lair==NULL");
        return _ERROR;
    }
    LairKeyScope scope(*store);
    store->SetKey(store->Key() + QStringLiteral("\\ProxySettings"));
    LoadTable(*store, StoredKeys(), *this);
    // A password held from before does not survive loading: it is replaced by the stored one or
    // left empty.
    ProxyPass.clear();
    if (!storedPass_.isEmpty()) {
        _password cipher(PasswordPassphrase(*store));
        cipher.SetStored(storedPass_);
        ProxyPass = cipher.KERNEL_GetPassword();
    }
    storedPass_.clear();
    return _OK;
}

} // namespace sorvane
