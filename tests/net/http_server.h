// The test HTTP server (tests/net/http_server.py) on loopback, started by
// the constructor and ended by the destructor.
#pragma once

#include "test_support.h"

#include <QProcess>
#include <QString>

namespace sorvane::test {

struct HttpTestServer {
    explicit HttpTestServer(const QString& docRoot = {})
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{SourceDir() + "/tests/net/http_server.py"};
        if (!docRoot.isEmpty())
            args << docRoot;
        process.start(QStringLiteral("/usr/bin/python3"), args);
        if (process.waitForReadyRead(20000))
            port = process.readLine().trimmed().toUInt();
    }
    ~HttpTestServer()
    {
        process.kill();
        process.waitForFinished();
    }
    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

    QProcess process;
    unsigned port = 0;
};

} // namespace sorvane::test
