// The version watch: fetches the small version document of the program's
// maker over HTTP (optionally through a proxy), reads the newest version,
// its release date and its news from it, and reports finished or an error.
//
// The document is read by plain text search for six elements (Version1,
// Version2, Version3, Build, News, ReleaseDate), in any order. Its pieces
// are appended as they arrive; as soon as the text holds every element the
// rest of the transfer is aborted. A document that is still incomplete when
// the transfer ends is parsed once more, and then every missing element is
// reported.
//
// All of it runs on the window thread; the HTTP client works on its own
// worker and reports back through queued calls.
#pragma once

#include "qm_core.h"
#include "qm_http.h"
#include "qm_lair_table.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace sorvane {

class _lair;

// A version: major, minor, release, build. Text form "%d.%d.%d build:%d".
struct VersionRecord {
    int32_t Major = 0, Minor = 0, Release = 0, Build = 0;
    void Clear() { *this = {}; }
    QString ToText() const;
};

// The text form back into a record; _ERROR for a missing separator or a
// part that is not a decimal number.
_result StrToVersion(const QString& text, VersionRecord& version);
// −1, 0 or 1: major, minor, release decide in turn, then the build.
int CompareVersions(const VersionRecord& a, const VersionRecord& b);

class _vwatch : public QObject {
    Q_OBJECT
public:
    explicit _vwatch(QObject* parent = nullptr);

    QString XMLUrl = QStringLiteral("localhost/ver.xml");
    bool ProxyUse = false;
    QString Proxy;
    int ProxyPort = 0;
    QString ProxyUser;
    QString ProxyPass;  // clear text in memory only; stored enciphered

    QString VersionStr() const { return version_.ToText(); }
    const VersionRecord& Version() const { return version_; }
    QString News() const { return news_; }
    QString ReleaseDate() const { return releaseDate_; }
    QString ErrorStr() const { return errorStr_; }
    bool Busy() const { return http_.Busy(); }

    std::function<void(_vwatch*)> OnFinished;
    std::function<void(_vwatch*)> OnError;

    // Starts a check; the outcome arrives later through OnFinished or OnError.
    _result Update();
    _result KERNEL_ParseXML();
    // The proxy below the store's key, in the subkey "ProxySettings".
    _result SaveOptions(_lair* store);
    _result LoadOptions(_lair* store);

protected:
    virtual void DoError(const QString& text);
    virtual void DoFinished();

private:
    static const LairTable<_vwatch>& StoredKeys();
    // Reads the six elements; with report, every failure goes to DoError.
    _result Parse(bool report);
    void HTTPDocData(const QByteArray& chunk);
    void HTTPRequestDone(const HttpResult& result);

    HttpClient http_;
    QByteArray document_;
    VersionRecord version_;
    QString news_, releaseDate_, errorStr_;
    QString storedPass_;  // the enciphered form while loading and saving
    bool parsed_ = false;
};

} // namespace sorvane
