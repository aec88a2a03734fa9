// A real HTTP proxy (tinyproxy) on loopback with a private configuration,
// optionally asking for Basic credentials; started by the constructor and
// ended by the destructor. Its log tells which requests it carried.
#pragma once

#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace sorvane::test {

struct ProxyTestServer {
    explicit ProxyTestServer(const QString& user = {}, const QString& password = {})
    {
        static int next = 0;
        const QString dir = ScratchDir() + QStringLiteral("/proxy%1").arg(next++);
        log = dir + "/proxy.log";
        {
            QTcpServer probe;  // a free loopback port
            if (!probe.listen(QHostAddress::LocalHost))
                return;
            port = probe.serverPort();
        }
        QByteArray conf = "Port " + QByteArray::number(port) + "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                          "Allow 127.0.0.1\nLogLevel Connect\nLogFile \"" + log.toUtf8() + "\"\n";
        if (!user.isEmpty())
            conf += "BasicAuth " + user.toUtf8() + " " + password.toUtf8() + "\n";
        const QString confPath = WriteScratchFile(dir.mid(ScratchDir().size() + 1) + "/tinyproxy.conf", conf);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("/usr/bin/tinyproxy"), {"-d", "-c", confPath});
        // Ready when it accepts connections.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, port);
            if (s.waitForConnected(200)) {
                ready = true;
                break;
            }
            QThread::msleep(50);
        }
    }
    ~ProxyTestServer()
    {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished();
        }
    }
    // How many connections the proxy opened to a server for its clients.
    int Carried() const
    {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("Established connection")) : 0;
    }

    QProcess process;
    QString log;
    quint16 port = 0;
    bool ready = false;
};

} // namespace sorvane::test
