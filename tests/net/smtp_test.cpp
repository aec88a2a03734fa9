// The SMTP sender against a real server (aiosmtpd on loopback, started and
// ended by the test): envelope, one RCPT per recipient, headers that no
// value can extend, refused recipients, a dropped connection, a refused
// connection, a second send while one runs, and an abort.
#include "trace_capture.h"
#include "qm_smtp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QProcess>
#include <QSysInfo>
#include <QTcpServer>

using namespace sorvane;
using namespace sorvane::test;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");

bool ServerAvailable()
{
    // The exit code is 0 only if Python starts and the import works. A missing interpreter gives a
    // negative result, so it counts as unavailable too.
    return QProcess::execute(kPython, {"-c", "import aiosmtpd"}) == 0;
}

// The server in one mode, for the life of the object.
struct SmtpServer {
    // Waits for the port on the script's first output line; port stays 0 if none comes within 20
    // seconds, and the tests assert on that.
    explicit SmtpServer(const QString& mode)
    {
        static int next = 0;
        record = ScratchDir() + QStringLiteral("/mails%1.jsonl").arg(next++);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(kPython, {SourceDir() + "/tests/net/smtp_server.py", record, mode});
        if (process.waitForReadyRead(20000))
            port = process.readLine().trimmed().toUInt();
    }
    ~SmtpServer()
    {
        process.kill();
        process.waitForFinished();
    }
    // The record holds one JSON object per line. The empty piece after the last line break is
    // skipped, and a record that cannot be opened gives an empty list, the same as no mail.
    QList<QJsonObject> Mails() const
    {
        QList<QJsonObject> out;
        QFile f(record);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out << QJsonDocument::fromJson(line).object();
        return out;
    }
    QProcess process;
    QString record;
    unsigned port = 0;
};

// A sender with its callbacks recorded in order.
struct Sender {
    Sender(unsigned port)
    {
        smtp.Host = "127.0.0.1";
        smtp.Port = port;
        smtp.FromAddr = "monitor@example.org";
        // One bare address, one with a display name and a semicolon at the end: this must give
        // exactly two recipients and no empty third.
        smtp.ToAddr = "admin@example.org; Ops <ops@example.org>;";
        smtp.Subj = "Disk low";
        // Mixes both kinds of line break and has a line with a single dot, which would end the
        // message early in SMTP if it were sent unescaped.
        smtp.Msg = "Free: 12 MB\nof 100 GB\r\n.\nend";
        smtp.OnServerReply = [this](_smtp*) { events << "reply"; };
        // Records whether an error code is set, not which one, so any failure reads "error 1".
        smtp.OnError = [this](_smtp* s) { events << QStringLiteral("error %1").arg(s->Error() != 0); };
        smtp.OnFinished = [this](_smtp*) { events << "finished"; };
    }
    bool WaitFinished()
    {
        QElapsedTimer t;
        t.start();
        // Waits for the callback and not for the online flag. A failed sending ends with
        // "finished" as well, so this works for both outcomes.
        while (!events.contains("finished") && t.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return events.contains("finished");
    }
    _smtp smtp;
    QStringList events;
};

class SmtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no test has to ask for the server
        // itself.
        if (!ServerAvailable())
            GTEST_SKIP() << "python3-aiosmtpd is not installed (tools/bootstrap installs it)";
    }
};

TEST_F(SmtpTest, DeliversEnvelopeAndHeaders)
{
    SmtpServer server("accept");
    ASSERT_NE(server.port, 0u);
    Sender sender(server.port);
    sender.smtp.Subj = "Disk low\r\nBcc: thief@example.org";  // cannot add a header
    CapturedTrace trace(20);
    ASSERT_EQ(sender.smtp.Send(), _OK);
    EXPECT_TRUE(sender.smtp.Art.Has(SMTP_ONLINE));
    EXPECT_EQ(sender.smtp.Send(), _ERROR);  // one sending at a time
    EXPECT_TRUE(trace.Lines("TRACE").contains("ERROR: _smtp.CheckInbox: KThr is already active"));
    ASSERT_TRUE(sender.WaitFinished());
    // The refused second Send leaves no event, neither an error nor a "finished" of its own.
    EXPECT_EQ(sender.events, QStringList{"finished"});
    EXPECT_FALSE(sender.smtp.Art.Has(SMTP_ONLINE));

    const QList<QJsonObject> mails = server.Mails();
    ASSERT_EQ(mails.size(), 1);
    const QJsonObject mail = mails.first();
    EXPECT_EQ(mail["helo"].toString(), QSysInfo::machineHostName());
    EXPECT_EQ(mail["from"].toString(), "monitor@example.org");
    // The envelope carries bare addresses, while the To header checked below keeps the text as it
    // was given.
    EXPECT_EQ(mail["rcpt"].toArray(), (QJsonArray{"admin@example.org", "ops@example.org"}));

    const QString content = mail["content"].toString();
    const qsizetype split = content.indexOf("\r\n\r\n");
    // Without a blank line indexOf gives -1, and the cuts for headers and body below would be
    // meaningless.
    ASSERT_GT(split, 0);
    const QStringList headers = content.left(split).split("\r\n");
    for (const char* expected : {"From: monitor@example.org", "Sender: monitor@example.org",
                                 "To: admin@example.org; Ops <ops@example.org>;",
                                 "Subject: Disk lowBcc: thief@example.org"})
        EXPECT_TRUE(headers.contains(expected)) << expected << "\n" << content.toStdString();
    for (const QString& h : headers)
        EXPECT_FALSE(h.startsWith("Bcc", Qt::CaseInsensitive)) << h.toStdString();
    // The body's lines, a lone dot included, arrive as written.
    EXPECT_EQ(content.mid(split + 4), "Free: 12 MB\r\nof 100 GB\r\n.\r\nend\r\n");

    // The exchange is traced command by command.
    const QStringList lines = trace.Lines("TRACE");
    for (const char* command : {"_smtpthr.KERNEL_OnCommand: \"MAIL FROM:<monitor@example.org>\"",
                                "_smtpthr.KERNEL_OnCommand: \"RCPT TO:<admin@example.org>\"",
                                "_smtpthr.KERNEL_OnCommand: \"RCPT TO:<ops@example.org>\"",
                                "_smtpthr.KERNEL_OnCommand: \"DATA\"", "_smtpthr.KERNEL_OnCommand: \"QUIT\""})
        EXPECT_TRUE(lines.contains(command)) << command;
}

TEST_F(SmtpTest, FailuresAreReportedForTheirStep)
{
    const struct {
        const char* mode;
        const char* error;
    } cases[] = {
        {"refuse-rcpt", "_smtpthr.Execute: could not \"RCPT TO\": "},
        {"drop", "_smtpthr.Execute: could not \"MAIL FROM\": "},
        {nullptr, "_smtpthr.Execute: could not connect to \"127.0.0.1:"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<SmtpServer> server;
        unsigned port = 0;
        if (c.mode) {
            server = std::make_unique<SmtpServer>(c.mode);
            port = server->port;
        } else {
            // Goes out of scope at the end of this branch, so the port is closed again before the
            // sender connects to it.
            QTcpServer closed;  // a port nobody listens on any more
            ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
            port = closed.serverPort();
        }
        ASSERT_NE(port, 0u);
        Sender sender(port);
        CapturedTrace trace(0);
        ASSERT_EQ(sender.smtp.Send(), _OK);
        ASSERT_TRUE(sender.WaitFinished()) << (c.mode ? c.mode : "closed");
        // One error and then the end, in this order, whichever step failed.
        EXPECT_EQ(sender.events, (QStringList{"error 1", "finished"})) << (c.mode ? c.mode : "closed");
        const QStringList errors = trace.Errors();
        ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
        EXPECT_TRUE(errors.first().startsWith(c.error)) << errors.first().toStdString();
        EXPECT_FALSE(sender.smtp.ErrorText().isEmpty());
        if (server) {
            // A sending that fails at a recipient or at MAIL FROM must leave no mail on the
            // server.
            EXPECT_TRUE(server->Mails().isEmpty());
        }
    }
}

TEST_F(SmtpTest, AbortEndsASendingThatHangs)
{
    QTcpServer silent;  // accepts and never greets
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    Sender sender(silent.serverPort());
    ASSERT_EQ(sender.smtp.Send(), _OK);
    QElapsedTimer t;
    t.start();
    // Waits until the worker has really connected, so that the abort hits a sending in progress
    // and not one that is still starting.
    while (!silent.hasPendingConnections() && t.elapsed() < 10000)
        silent.waitForNewConnection(50);
    ASSERT_TRUE(silent.hasPendingConnections());
    sender.smtp.KERNEL_KillThr();
    EXPECT_FALSE(sender.smtp.Art.Has(SMTP_ONLINE));
    // No events are processed after the kill, so OnFinished must have run by the time
    // KERNEL_KillThr returns.
    EXPECT_EQ(sender.events, QStringList{"finished"});  // no report of an abort

    // A sender that goes while it sends ends its worker first.
    auto* doomed = new Sender(silent.serverPort());
    ASSERT_EQ(doomed->smtp.Send(), _OK);
    // Nothing is checked afterwards; the test fails here by crashing or hanging if the worker
    // outlives its sender.
    delete doomed;
}

} // namespace
