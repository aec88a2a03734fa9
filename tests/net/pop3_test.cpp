// The POP3 checker: every failure report against a scripted server
// (pop3_server.py), a refused port and a name without an address; the
// password never in the trace; a second check while one runs; an abort
// while the server is silent; and the whole dialogue against a real server
// (Debian's dovecot, started on a loopback port with a private
// configuration and ended by the test) with a known mailbox.
#include "qm_pop3.h"
#include "test_support.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <unistd.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// The checker logs in with it, the dovecot account is created with it and the trace is searched
// for it. The case table below spells the same value out in its expected PASS lines, so the two
// must change together. It also stands in a colon-separated passwd line, so it must not contain a
// colon.
const QString kPassword = QStringLiteral("s3cret!pw");

// The scripted server in one mode, for the life of the object.
struct ScriptedServer {
    // Blocks until the script prints its port as the first line on stdout. If nothing comes within
    // 20 seconds, or the line is no number, port stays 0, and the tests assert on that before they
    // go on.
    explicit ScriptedServer(const QString& mode)
    {
        // Counts across all instances in the process, so each server writes a record file of its
        // own and Received() cannot pick up lines from an earlier case.
        static int next = 0;
        record = ScratchDir() + QStringLiteral("/pop3-%1.txt").arg(next++);
        // Only stderr goes through to the test's output; stdout must stay readable here because
        // the port arrives on it.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("/usr/bin/python3"), {SourceDir() + "/tests/net/pop3_server.py", record, mode});
        if (process.waitForReadyRead(20000))
            port = process.readLine().trimmed().toInt();
    }
    ~ScriptedServer()
    {
        process.kill();
        process.waitForFinished();
    }
    // What the server received, "<connection> <line>", joined with "|".
    QString Received() const { return QString::fromUtf8(ReadFile(record)).trimmed().replace(u'\n', u'|'); }
    QProcess process;
    QString record;
    int port = 0;
};

// A port nobody listens on any more.
int ClosedPort()
{
    // Listening without a port number lets the system choose a free one. The server closes when
    // the function returns, which frees the number but does not reserve it. A result of 0 means
    // that listening failed.
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0;
}

// A checker with its reports recorded in order.
struct Checker {
    // The timeout is in milliseconds. Cases in which the server stays silent pass a short one, so
    // that the time-out report comes quickly.
    explicit Checker(int port, unsigned timeout = 5000)
    {
        pop3.Host = QStringLiteral("127.0.0.1");
        pop3.Port = port;
        pop3.User = QStringLiteral("alice");
        pop3.Pass = kPassword;
        pop3.Timeout = timeout;
        // Both callbacks capture this, so a Checker has to stay where it was built. They write
        // "mail 4" or "error login incorrect"; the six characters of "error " are cut off again
        // where a test compares the bare text.
        pop3.OnMail = [this](_pop3* p) { reports << QStringLiteral("mail %1").arg(p->TotalMails()); };
        pop3.OnError = [this](_pop3* p) { reports << "error " + p->ErrorStr(); };
    }
    bool WaitIdle(int ms = 30000)
    {
        QElapsedTimer t;
        t.start();
        // Runs this thread's event loop while waiting, so queued work can be delivered. The limit
        // of 30 seconds lies above the longest checker timeout used with this method, 10 seconds,
        // so a check can time out by itself first.
        while (pop3.Art.Has(POP3_ONLINE) && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Reads the flag again instead of the clock, so a check that ends right at the limit still
        // counts as ended.
        return !pop3.Art.Has(POP3_ONLINE);
    }
    _pop3 pop3;
    QStringList reports;
};

// Lets the full time pass while events are processed, with no early exit. It serves to give
// unwanted reports a chance to arrive and to pause between connection attempts.
void Idle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(Pop3Test, ErrorTexts)
{
    // The 7 is a code without a text of its own and must end in the fallback text, while POP3_OK
    // must give an empty one.
    const std::pair<int, const char*> texts[] = {
        {POP3_ERROR_UNRESOLVED_HOST, "unresolved host"}, {POP3_ERROR_TIMEOUT, "mail server time out"},
        {POP3_ERROR_AUTH_REQUIRED, "login required"},    {POP3_ERROR_AUTH_DENIED, "login incorrect"},
        {POP3_ERROR_CONN_FAILED, "connection failed"},   {POP3_OK, ""},
        {POP3_ERROR, "general error"},                   {7, "ASSERT: unknown error"},
    };
    for (const auto& [error, text] : texts)
        EXPECT_EQ(Pop3ErrorText(error), QString::fromUtf8(text)) << error;
}

TEST(Pop3Test, EveryFailureIsReportedForItsStep)
{
    const struct {
        const char* mode;  // nullptr: a closed port
        const char* host;
        unsigned timeout;
        QStringList reports;
        const char* assertion;  // the start of the one assertion line
        const char* received;   // what the server got
    } cases[] = {
        {"ok:4", "127.0.0.1", 5000, {"mail 4"}, nullptr, "1 USER alice|1 PASS s3cret!pw|1 STAT|1 QUIT"},
        {"no-greeting", "127.0.0.1", 5000, {"error connection failed"}, "_pop3motor.Execute: could not connect to \"127.0.0.1:", ""},
        {"bad-greeting", "127.0.0.1", 5000, {"error connection failed"},
         "_pop3motor.Execute: could not connect to \"127.0.0.1:", ""},
        {"silent", "127.0.0.1", 300, {"error mail server time out"}, "_pop3motor.Execute: could not connect to \"127.0.0.1:", ""},
        {"refuse-user", "127.0.0.1", 5000, {"error login incorrect"},
         "_pop3motor.Execute: could not USER: \"alice\": \"-ERR no such user\"", "1 USER alice|1 QUIT"},
        {"refuse-pass", "127.0.0.1", 5000, {"error login incorrect"},
         "_pop3motor.Execute: could not PASS: \"-ERR [AUTH] Authentication failed.\"", "1 USER alice|1 PASS s3cret!pw|1 QUIT"},
        {"stall-pass", "127.0.0.1", 300, {"error mail server time out"}, "_pop3motor.Execute: could not PASS: ",
         "1 USER alice|1 PASS s3cret!pw"},
        {"bad-stat", "127.0.0.1", 5000, {"error general error"}, "_pop3motor.Execute: could not STAT \"-ERR mailbox locked\"",
         "1 USER alice|1 PASS s3cret!pw|1 STAT|1 QUIT"},
        {"garbled-stat", "127.0.0.1", 5000, {"error general error"}, "_pop3motor.Execute: could not STAT \"+OK many\"",
         "1 USER alice|1 PASS s3cret!pw|1 STAT|1 QUIT"},
        // The count comes first, then the failed QUIT.
        {"quit-fails", "127.0.0.1", 5000, {"mail 2", "error general error"}, "_pop3motor.Execute: could not QUIT \"-ERR cannot quit\"",
         "1 USER alice|1 PASS s3cret!pw|1 STAT|1 QUIT"},
        {nullptr, "127.0.0.1", 5000, {"error connection failed"}, "_pop3motor.Execute: could not connect to \"127.0.0.1:", ""},
        {nullptr, "no-such-host.invalid", 10000, {"error unresolved host"},
         "_pop3motor.Execute: could not connect to \"no-such-host.invalid:", ""},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.mode ? c.mode : c.host);
        std::unique_ptr<ScriptedServer> server;
        // Used as it is only by rows without a mode; for the others the script's port replaces it.
        // The check for 0 below covers a failure of either source.
        int port = ClosedPort();
        if (c.mode) {
            server = std::make_unique<ScriptedServer>(QString::fromUtf8(c.mode));
            port = server->port;
        }
        ASSERT_NE(port, 0) << name.toStdString();
        Checker checker(port, c.timeout);
        // Replaces the loopback address set by the constructor. The name under .invalid belongs to
        // a reserved domain that does not resolve, so that row fails before any port matters.
        checker.pop3.Host = QString::fromUtf8(c.host);
        CapturedTrace trace(100);
        // POP3_OK means only that the check was started. Rows that are bound to fail return it
        // too, and their failure arrives later through OnError.
        EXPECT_EQ(checker.pop3.CheckInbox(), POP3_OK);
        ASSERT_TRUE(checker.WaitIdle()) << name.toStdString();
        // Compares the order as well: a failing QUIT must give "mail 2" first and the error
        // second.
        EXPECT_EQ(checker.reports, c.reports) << name.toStdString();
        const QStringList assertions = trace.Lines("ASSERT");
        if (c.assertion) {
            ASSERT_EQ(assertions.size(), 1) << name.toStdString() << ": " << assertions.join('\n').toStdString();
            EXPECT_TRUE(assertions.first().startsWith(QString::fromUtf8(c.assertion))) << assertions.first().toStdString();
        } else {
            EXPECT_TRUE(assertions.isEmpty()) << assertions.join('\n').toStdString();
        }
        if (server) {
            EXPECT_EQ(server->Received(), QString::fromUtf8(c.received)) << name.toStdString();
        }
        // The password never reaches the trace; a sent PASS shows masked.
        const QString written = (trace.Lines("TRACE") + trace.Lines("ASSERT") + trace.Errors()).join('\n');
        EXPECT_FALSE(written.contains(kPassword)) << name.toStdString();
        // Decided by the expected dialogue, since a row that ends earlier, such as a refused USER,
        // sends no PASS and so has no masked line to look for.
        if (QString::fromUtf8(c.received).contains("PASS")) {
            EXPECT_TRUE(trace.Lines("TRACE").contains("_pop3motor.KERNEL_OnDisplay: \"> PASS ****\"")) << name.toStdString();
        }
        // The component keeps the last report.
        EXPECT_EQ(checker.pop3.ErrorStr(), c.reports.last().startsWith("mail") ? QString() : c.reports.last().mid(6)) << name.toStdString();
    }
}

TEST(Pop3Test, ASecondCheckWhileOneRunsIsRefused)
{
    ScriptedServer server("ok:1");
    ASSERT_NE(server.port, 0);
    Checker checker(server.port);
    CapturedTrace trace(20);
    EXPECT_EQ(checker.pop3.CheckInbox(), POP3_OK);
    // The refusal comes back as the return value and through Error(), not as a report: the list
    // checked below holds just the "mail 1" of the first check.
    EXPECT_EQ(checker.pop3.CheckInbox(), POP3_ERROR);
    EXPECT_EQ(checker.pop3.Error(), POP3_ERROR);
    EXPECT_TRUE(trace.Lines("TRACE").contains("ERROR: _pop3.CheckInbox: KMotor is already active"));
    ASSERT_TRUE(checker.WaitIdle());
    EXPECT_EQ(checker.reports, QStringList{"mail 1"});
    // Each recorded line starts with its connection number, so a second connection would show as
    // "2 ". This has to run before the next CheckInbox, which rightly opens connection 2.
    EXPECT_FALSE(server.Received().contains("2 "));  // one connection only
    // Once it ended, the next check runs.
    EXPECT_EQ(checker.pop3.CheckInbox(), POP3_OK);
    ASSERT_TRUE(checker.WaitIdle());
    EXPECT_EQ(checker.reports, (QStringList{"mail 1", "mail 1"}));
}

TEST(Pop3Test, StoppingAbortsACheckThatWaits)
{
    ScriptedServer server("silent");
    ASSERT_NE(server.port, 0);
    // Two minutes, so that a quick end can come only from the abort and not from the checker's own
    // time-out.
    Checker checker(server.port, 120000);
    EXPECT_EQ(checker.pop3.CheckInbox(), POP3_OK);
    Idle(300);  // connected, waiting for the greeting
    QElapsedTimer t;
    t.start();
    checker.pop3.KERNEL_KillMotor();
    EXPECT_LT(t.elapsed(), 10000);  // not the two minutes of its timeout
    // No events are processed after the kill, so the flag must already be down when
    // KERNEL_KillMotor returns.
    EXPECT_FALSE(checker.pop3.Art.Has(POP3_ONLINE));
    // Gives a report that might still be queued the chance to arrive before the list is checked
    // for being empty.
    Idle(50);
    EXPECT_TRUE(checker.reports.isEmpty());  // an abort is no report

    // A released account checks no more; a checker that goes while it
    // checks ends its worker first.
    checker.pop3.Kill();
    EXPECT_TRUE(checker.pop3.Art.Has(POP3_DEAD));
    // On the heap so that it can be destroyed at a chosen moment, in the middle of a check.
    // Nothing is asserted after the delete; a crash or a hang would be the failure.
    auto* doomed = new Checker(server.port, 120000);
    EXPECT_EQ(doomed->pop3.CheckInbox(), POP3_OK);
    delete doomed;
}

// --- a real server -----------------------------------------------------------------------

// dovecot in the foreground with its own folders, a passwd-file account
// "alice" and a Maildir of a known number of messages, on a free loopback
// port; ended by process id with the object.
class Dovecot {
public:
    static constexpr int kMessages = 3;

    Dovecot()
    {
        root_.setAutoRemove(true);
        const QString r = root_.path();
        // QTemporaryDir creates its folder for the owner alone. Others need read and search rights
        // here, or processes under another user id could not reach the mailbox below it.
        QFile::setPermissions(r, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                     | QFileDevice::ExeOther | QFileDevice::ReadGroup | QFileDevice::ExeGroup);
        // The three folders new, cur and tmp make up a Maildir; mkpath creates the missing parents
        // as well.
        for (const char* dir : {"run", "state", "mail/alice/new", "mail/alice/cur", "mail/alice/tmp"})
            QDir().mkpath(r + "/" + dir);
        for (int i = 0; i < kMessages; ++i)
            Write(QStringLiteral("mail/alice/new/%1.M1P1.test").arg(1000 + i), QStringLiteral("From: a@example.org\nSubject: %1\n\nbody\n").arg(i));
        // Must equal the user and group id in the passwd line below, since the mailbox is opened
        // under that account. Giving files away needs root, which is why the test skips without
        // it.
        const uid_t nobody = 65534;
        for (const QString& path : {r + "/mail", r + "/mail/alice", r + "/mail/alice/new", r + "/mail/alice/cur", r + "/mail/alice/tmp"})
            chown(QFile::encodeName(path).constData(), nobody, nobody);
        for (int i = 0; i < kMessages; ++i)
            chown(QFile::encodeName(QStringLiteral("%1/mail/alice/new/%2.M1P1.test").arg(r).arg(1000 + i)).constData(), nobody, nobody);
        // The two-argument arg() fills both places in one pass, so a "%2" inside the password
        // would not be replaced by the path.
        Write("passwd", QStringLiteral("alice:{PLAIN}%1:65534:65534::%2/mail/alice::\n").arg(kPassword, r));
        port_ = ClosedPort();
        // Here %1 is the temporary folder and %2 the port. The %u is no place marker for arg() and
        // stays for dovecot, which puts in the user name and so reaches mail/alice. Plain-text
        // login is allowed because the server runs without TLS.
        Write("dovecot.conf", QStringLiteral(R"(base_dir = %1/run
state_dir = %1/state
log_path = %1/dovecot.log
protocols = pop3
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
first_valid_uid = 1
mail_location = maildir:%1/mail/%u
passdb {
  driver = passwd-file
  args = scheme=PLAIN %1/passwd
}
userdb {
  driver = passwd-file
  args = %1/passwd
}
service pop3-login {
  chroot =
  inet_listener pop3 {
    address = 127.0.0.1
    port = %2
  }
}
service anvil {
  chroot =
}
)")
                                    .arg(r)
                                    .arg(port_));
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        // With -F dovecot stays in the foreground as the direct child of process_. If it went to
        // the background, the state check below would see an ended process and the destructor
        // could not stop it.
        process_.start(QStringLiteral("/usr/sbin/dovecot"), {"-F", "-c", r + "/dovecot.conf"});
        QElapsedTimer t;
        t.start();
        // Nothing is read from the server's output; a connection that succeeds is the sign of
        // readiness. The loop also stops when the process has ended, for instance over a bad
        // configuration, and ready_ then stays false.
        while (t.elapsed() < 20000 && process_.state() != QProcess::NotRunning) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(port_));
            if (probe.waitForConnected(200)) {
                ready_ = true;
                break;
            }
            Idle(100);
        }
    }
    ~Dovecot()
    {
        // A polite end first, so that dovecot can stop its own child processes; kill follows only
        // after 10 seconds.
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    bool Ready() const { return ready_; }
    int Port() const { return port_; }

private:
    // A void function of its own because ASSERT_TRUE returns from the function it stands in, which
    // a constructor does not allow. A failure is recorded, but the constructor carries on. The
    // target folder must exist already.
    void Write(const QString& relative, const QString& text)
    {
        QFile f(root_.path() + "/" + relative);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }

    // Declared before process_ and so destroyed after it: the folder is removed once the server
    // using it is gone.
    QTemporaryDir root_{QStringLiteral("/tmp/sorvane-dovecot-XXXXXX")};
    QProcess process_;
    int port_ = 0;
    bool ready_ = false;
};

TEST(Pop3Test, CountsTheMessagesOfARealServer)
{
    if (geteuid() != 0 || !QFileInfo::exists(QStringLiteral("/usr/sbin/dovecot")))
        GTEST_SKIP() << "needs root and dovecot-pop3d (tools/bootstrap installs it)";
    Dovecot dovecot;
    ASSERT_TRUE(dovecot.Ready());

    Checker checker(dovecot.Port(), 10000);
    EXPECT_EQ(checker.pop3.CheckInbox(), POP3_OK);
    ASSERT_TRUE(checker.WaitIdle());
    EXPECT_EQ(checker.reports, QStringList{QStringLiteral("mail %1").arg(Dovecot::kMessages)});
    EXPECT_EQ(checker.pop3.TotalMails(), unsigned(Dovecot::kMessages));
    EXPECT_EQ(checker.pop3.Error(), POP3_OK);
    EXPECT_EQ(checker.pop3.EngineError(), 0);

    // The same checker is used again with just the password changed, so the new check must take up
    // the current value of Pass.
    checker.pop3.Pass = QStringLiteral("wrong");
    EXPECT_EQ(checker.pop3.CheckInbox(), POP3_OK);
    ASSERT_TRUE(checker.WaitIdle());
    // Looks at the last entry because the list still holds "mail 3" from the first check.
    EXPECT_EQ(checker.reports.last(), "error login incorrect");
    EXPECT_EQ(checker.pop3.ErrorStr(), "login incorrect");
    EXPECT_EQ(checker.pop3.TotalMails(), unsigned(Dovecot::kMessages));  // the last good count stays
}

} // namespace
