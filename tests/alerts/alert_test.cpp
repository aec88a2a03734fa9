// Alerts and their actions: the free-notification list, the fixed actions
// with their stored subkeys (two of them swapped), the count, and each
// action against what it reaches on Linux: a log, a recording script for
// network messages and programs, a non-modal message box, a syslog
// datagram socket at a temporary path, and a real SMTP server on loopback.
#include "fake_engine.h"
#include "hive.h"
#include "qm_alert.h"
#include "qm_log.h"
#include "test_support.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Runs the event loop while it waits, because process output, mail results and timers are
// delivered through it; a plain sleep would hold them up. The condition is asked again on return,
// so it may be called many times and must not change anything.
template <class Done>
bool WaitFor(Done done, int ms = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// A script that appends one line per run: its arguments in brackets, then
// (with "stdin" as its first argument) what it read.
struct Recorder {
    QString record, script;
    Recorder()
    {
        // Each recorder takes the next number for both of its files, so lines from different tests
        // do not mix. The number is raised only when the script is named, after the record has
        // used it.
        static int next = 0;
        record = ScratchDir() + QStringLiteral("/record%1.txt").arg(next);
        script = WriteScratchFile(QStringLiteral("recorder%1.sh").arg(next++),
                                  "#!/bin/sh\n"
                                  "out=\"$1\"; shift\n"
                                  "line=\"\"\n"
                                  "for a in \"$@\"; do line=\"$line[$a]\"; done\n"
                                  "if [ \"$1\" = stdin ]; then line=\"$line $(cat)\"; fi\n"
                                  "printf '%s\\n' \"$line\" >> \"$out\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The start of a command line that runs the script.
    QString Command() const { return script + " " + record; }
    // Each run ends its line with a newline, so the number of lines is the number of runs as long
    // as no argument holds a newline itself.
    QStringList Lines() const { return QString::fromUtf8(ReadFile(record)).split('\n', Qt::SkipEmptyParts); }
};

// A settings store on a memory hive, independent of the user's own settings. Company, application
// and version are set before Loaded is called.
struct Store {
    std::shared_ptr<Hive> hive = NewMemoryHive();
    _lair s;
    Store()
    {
        s.SetHive(hive);
        s.SetCompany("Sorvane");
        s.SetApp("sorvane");
        s.SetVer("0.0.5");
        s.Loaded();
    }
};

} // namespace

TEST(Notify, CallsEveryLinkInOrderWhenItGoes)
{
    // Declared outside the block because the callbacks write to it while the list is being
    // destroyed at the block's end.
    QStringList calls;
    int a = 0, b = 0, c = 0;
    {
        _notify list;
        auto record = [&](const char* name) { return [&calls, name](void*, _notify*) { calls << name; }; };
        ASSERT_EQ(list.Link(record("a"), &a), _OK);
        ASSERT_EQ(list.Link(record("b"), &b), _OK);
        ASSERT_EQ(list.Link(record("c"), &c), _OK);
        // The callback passed here is a different one from the one linked, so only the data
        // pointer can have identified the entry. That is why the same call fails the second time.
        EXPECT_EQ(list.UnLink([](void*, _notify*) {}, &b), _OK);  // found by its data alone
        EXPECT_EQ(list.UnLink([](void*, _notify*) {}, &b), _ERROR);
        CapturedTrace trace;
        // A null callback is refused and traced for both operations, and the count of two below
        // shows that the list is unchanged.
        EXPECT_EQ(list.Link(nullptr, &a), _ERROR);
        EXPECT_EQ(list.UnLink(nullptr, &a), _ERROR);
        EXPECT_EQ(trace.Lines("ASSERT"), (QStringList{"_notify.Link: invalid callback: NULL", "_notify.UnLink: invalid callback: NULL"}));
        EXPECT_EQ(list.Count(), 2);
    }
    // The destructor has called the remaining links in the order they were made, without the one
    // taken out.
    EXPECT_EQ(calls, (QStringList{"a", "c"}));
}

TEST(Alert, SixActionsInOrderAndEveryExecutionCounts)
{
    _alert alert;
    // The upper bound is 2^31 - 2, so an Id also stays positive when the settings read it as a
    // signed integer.
    EXPECT_GE(alert.Id, 1u);
    EXPECT_LE(alert.Id, 2147483646u);
    ASSERT_EQ(alert.ActionCount(), 6);
    // The position in this order is the index that KERNEL_GetExec takes, so a changed order would
    // hand callers an action of another type.
    EXPECT_NE(dynamic_cast<_alertmail*>(alert.KERNEL_GetExec(0)), nullptr);
    EXPECT_NE(dynamic_cast<_alertnt*>(alert.KERNEL_GetExec(1)), nullptr);
    EXPECT_NE(dynamic_cast<_alertlog*>(alert.KERNEL_GetExec(2)), nullptr);
    EXPECT_NE(dynamic_cast<_alertnetsend*>(alert.KERNEL_GetExec(3)), nullptr);
    EXPECT_NE(dynamic_cast<_alertrun*>(alert.KERNEL_GetExec(4)), nullptr);
    EXPECT_NE(dynamic_cast<_alertwin*>(alert.KERNEL_GetExec(5)), nullptr);
    CapturedTrace trace;
    // One past the end and one below zero: both give null and an assertion line in the trace
    // instead of reaching outside the list.
    EXPECT_EQ(alert.KERNEL_GetExec(6), nullptr);
    EXPECT_EQ(alert.KERNEL_GetExec(-1), nullptr);
    EXPECT_EQ(trace.Lines("ASSERT"), (QStringList{"_alert.KERNEL_GetExec: invalid Index: 6", "_alert.KERNEL_GetExec: invalid Index: -1"}));

    int executed = 0;
    // Copies the count as the callback sees it. The value 3 after three runs shows that the count
    // is raised before the callback is called.
    alert.OnExecuted = [&](_alert* a) { executed = a->Count; };
    for (int k = 0; k < 3; ++k)
        alert.Fire("subject", "message");  // every action inactive
    EXPECT_EQ(alert.Count, 3);
    EXPECT_EQ(executed, 3);
    // Perform answers _ERROR for an action that is switched off, so the caller can tell it from
    // one that ran.
    EXPECT_EQ(alert.KERNEL_GetExec(ALERT_RUN)->Perform("s", "m"), _ERROR);  // inactive: does nothing
}

TEST(Alert, SettingsKeepTheirSubkeysAndValueNames)
{
    // Saves one alert, reads the stored values one by one by their literal names, then loads them
    // into a second alert. The first half fixes the storage format and the second the round trip;
    // a mistake made equally in saving and loading would pass the second half alone.
    Store store;
    _lair& s = store.s;
    const QString key = "Sentinels\\Alert Sentinel\\Speeders\\alert1";
    s.SetKey(key);
    _alert alert;
    auto* mail = alert.Exec<_alertmail>(ALERT_MAIL);
    mail->Mode = _alertmail::MODE_SMTP;
    mail->Server = "smtp.example.org";
    mail->Port = 2525;
    mail->To = "ops@example.org";
    mail->From = "monitor@example.org";
    mail->SetActive(true);
    alert.Exec<_alertnt>(ALERT_NT)->Level = 4;
    // Points at a socket that does not exist, so the test cannot write to the machine's own system
    // log.
    alert.Exec<_alertnt>(ALERT_NT)->Writer().SocketPath = ScratchDir() + "/no-syslog";
    alert.Exec<_alertlog>(ALERT_LOG)->LogId = 77;
    alert.Exec<_alertnetsend>(ALERT_NETSEND)->To = "desk7";
    alert.Exec<_alertrun>(ALERT_RUN)->Exe = "/usr/bin/logger \"disk low\"";
    alert.Exec<_alertrun>(ALERT_RUN)->SetActive(true);
    alert.Exec<_alertwin>(ALERT_WIN)->Level = 2;
    alert.SaveOptions(s);
    // SaveOptions moves through several subkeys and has to come back to the caller's key, or
    // whatever the caller stores next would land in the wrong place.
    EXPECT_EQ(s.Key(), key);

    // These names are the storage format and have to match letter by letter, "Sever" included, or
    // settings already saved would not be found. The program action's Active and Exe are under
    // AlertWin. The window action's Level of 2 is under AlertRun as a number named Exe.
    const struct {
        const char* subkey;
        const char* name;
        HiveValue value;
    } stored[] = {
        {"", "Id", HiveValue::Dword(alert.Id)},
        {"\\AlertMail", "Active", HiveValue::Dword(1)},
        {"\\AlertMail", "Mode", HiveValue::Dword(0)},
        {"\\AlertMail", "Sever", HiveValue::String("smtp.example.org")},
        {"\\AlertMail", "Port", HiveValue::Dword(2525)},
        {"\\AlertMail", "To", HiveValue::String("ops@example.org")},
        {"\\AlertMail", "From", HiveValue::String("monitor@example.org")},
        {"\\AlertNTLog", "Active", HiveValue::Dword(0)},
        {"\\AlertNTLog", "Level", HiveValue::Dword(4)},
        {"\\AlertLog", "LogId", HiveValue::Dword(77)},
        {"\\AlertNetsend", "To", HiveValue::String("desk7")},
        {"\\AlertWin", "Active", HiveValue::Dword(1)},  // the program's values…
        {"\\AlertWin", "Exe", HiveValue::String("/usr/bin/logger \"disk low\"")},
        {"\\AlertRun", "Exe", HiveValue::Dword(2)},  // …and the window's, swapped
    };
    for (const auto& k : stored) {
        s.SetKey(key + "\\Alerts" + k.subkey);
        SCOPED_TRACE(std::string(k.subkey) + " " + k.name);
        // The stored type chooses the reader. The defaults "-" and -1 differ from all the expected
        // values, so a missing value fails instead of passing by chance.
        if (k.value.type == REG_SZ)
            EXPECT_EQ(s.ReadString(k.name, "-"), k.value.text);
        else
            EXPECT_EQ(s.ReadInteger(k.name, -1), int(k.value.dword));
    }

    // The loop above left the store at the last subkey, and LoadOptions starts from the speeder's
    // own key.
    s.SetKey(key);
    _alert back;
    back.LoadOptions(s);
    EXPECT_EQ(back.Id, alert.Id);
    EXPECT_EQ(back.Exec<_alertmail>(ALERT_MAIL)->Server, "smtp.example.org");
    EXPECT_EQ(back.Exec<_alertmail>(ALERT_MAIL)->Mode, 0);
    EXPECT_TRUE(back.Exec<_alertmail>(ALERT_MAIL)->Active());
    EXPECT_EQ(back.Exec<_alertnt>(ALERT_NT)->Level, 4);
    EXPECT_EQ(back.Exec<_alertlog>(ALERT_LOG)->LogId, 77u);
    EXPECT_EQ(back.Exec<_alertrun>(ALERT_RUN)->Exe, "/usr/bin/logger \"disk low\"");
    EXPECT_TRUE(back.Exec<_alertrun>(ALERT_RUN)->Active());
    // The program action was saved as active and the window as inactive. Loading has to undo the
    // exchange of subkeys, or the two flags would change places.
    EXPECT_FALSE(back.Exec<_alertwin>(ALERT_WIN)->Active());
    EXPECT_EQ(back.Exec<_alertwin>(ALERT_WIN)->Level, 2);

    // A stored Id of 0 is replaced by a new one.
    s.SetKey(key + "\\Alerts");
    // Overwrites the stored Id in place, below the same Alerts key that SaveOptions used.
    ASSERT_EQ(s.WriteInteger("Id", 0), _OK);
    s.SetKey(key);
    _alert fresh;
    fresh.LoadOptions(s);
    EXPECT_NE(fresh.Id, 0u);
}

TEST(AlertLog, WritesSubjectAndMessageAndLetsGoOfALogThatGoes)
{
    // Follows the link between a log action and its log through three stages: not yet linked,
    // linked, and the log destroyed while the action still exists.
    const QString dir = ScratchDir() + "/alertlog";
    auto log = std::make_unique<_log>();
    log->Flush = 0;
    log->SetLogFileName(dir + ".log");
    log->SetLogging(true);
    _alert alert;
    auto* action = alert.Exec<_alertlog>(ALERT_LOG);
    action->SetActive(true);
    CapturedTrace trace;
    // The action is active but has no log, so the run leaves an error in the trace and nothing in
    // the file.
    alert.Fire("disk", "12 MB free");  // not linked yet
    EXPECT_EQ(trace.Lines("ERROR"), QStringList{"_alertlog.KERNEL_Execute: not linked to _log"});

    // Linking also copies the log's Id into the action, and that Id is what SaveOptions stores.
    action->SetLogEngine(log.get());
    EXPECT_EQ(action->LogId, log->Id);
    alert.Fire("disk", "11 MB free");
    alert.Fire("disk", "10 MB free");
    // The entries end in a carriage return alone. Only the two runs after linking are there.
    EXPECT_EQ(ReadFile(dir + ".log"), "disk: 11 MB free\rdisk: 10 MB free\r");

    // Destroying the log has to clear the action's pointer and switch the action off; otherwise
    // the next run would use a log that no longer exists.
    log.reset();
    EXPECT_EQ(action->LinkedLog(), nullptr);
    EXPECT_FALSE(action->Active());
    // All three runs count, the one without a log included.
    EXPECT_EQ(alert.Count, 3);
}

TEST(AlertNetSend, RunsTheCommandWithoutShellAndRefusesUnsafeRecipients)
{
    Recorder rec;
    _alert alert;
    auto* net = alert.Exec<_alertnetsend>(ALERT_NETSEND);
    net->SetActive(true);
    // The word <to> stands for the recipient, and the message goes to the program's standard
    // input. The leading "stdin" tells the recorder to read that input as well.
    net->Command = rec.Command() + " stdin -M <to> -N";
    // The recipient has spaces, quotes and shell signs. It arrives as one argument in one pair of
    // brackets, so it is put in after the command line has been split.
    net->To = "desk 7; rm -rf ~ \"$(id)\"";
    EXPECT_EQ(net->Perform("ignored", "disk low; $(reboot)"), _OK);
    // Perform returns once the program has started; its output comes later and has to be waited
    // for.
    ASSERT_TRUE(WaitFor([&] { return rec.Lines().size() == 1; }));
    EXPECT_EQ(rec.Lines().first(), "[stdin][-M][desk 7; rm -rf ~ \"$(id)\"][-N] disk low; $(reboot)");

    CapturedTrace trace;
    // Refused are an empty recipient, one starting with a dash, which a program could take for an
    // option, and ones holding a newline or a tab.
    for (const char* to : {"", "-oProxyCommand=x", "desk\n7", "desk\t7"}) {
        net->To = QString::fromUtf8(to);
        EXPECT_EQ(net->Perform("s", "m"), _ERROR) << to;
    }
    EXPECT_EQ(trace.Lines("ERROR").size(), 4);
    EXPECT_TRUE(trace.Lines("ERROR").first().startsWith("_alertnetsend.KERNEL_Execute: refused recipient"));

    trace.Clear();
    net->To = "desk7";
    // A program that cannot be started is reported by Perform itself. The error quotes the command
    // as it was set, with <to> still in it.
    net->Command = ScratchDir() + "/no-such-program -M <to>";
    EXPECT_EQ(net->Perform("s", "m"), _ERROR);
    ASSERT_EQ(trace.Lines("ERROR").size(), 1);
    EXPECT_TRUE(trace.Lines("ERROR").first().startsWith("_alertnetsend.KERNEL_Execute: could not run: \"" + ScratchDir() + "/no-such-program -M <to>\": "));
    // Still the single line of the first run: no refused recipient reached the recorder.
    EXPECT_EQ(rec.Lines().size(), 1);
}

TEST(AlertRun, StartsTheSplitCommandLineAndReportsWhatCannotStart)
{
    Recorder rec;
    _alert alert;
    auto* run = alert.Exec<_alertrun>(ALERT_RUN);
    run->SetActive(true);
    // Double quotes group words and are removed. Single quotes, the dollar sign, backticks and the
    // semicolon have no meaning and reach the program unchanged, and neither subject nor message
    // is passed on.
    run->Exe = rec.Command() + " \"two words\" '$HOME' `id`;x";
    EXPECT_EQ(run->Perform("subject", "message"), _OK);
    ASSERT_TRUE(WaitFor([&] { return rec.Lines().size() == 1; }));
    EXPECT_EQ(rec.Lines().first(), "[two words]['$HOME'][`id`;x]");

    CapturedTrace trace;
    // An empty command line and a missing program both fail, each with one error line.
    for (const QString& exe : {QString(), ScratchDir() + "/missing arg"}) {
        run->Exe = exe;
        EXPECT_EQ(run->Perform("s", "m"), _ERROR);
    }
    ASSERT_EQ(trace.Lines("ERROR").size(), 2);
    EXPECT_TRUE(trace.Lines("ERROR")[1].startsWith("_alertrun.KERNEL_Execute: could not run: \"" + ScratchDir() + "/missing arg\": "));
}

TEST(AlertWin, ShowsANonModalPlainTextBoxPerExecution)
{
    _alert alert;
    auto* win = alert.Exec<_alertwin>(ALERT_WIN);
    win->SetActive(true);
    // Levels 0 to 2 choose an icon each; 7 stands for a level outside that range, which shows the
    // box without one.
    const struct {
        int level;
        QMessageBox::Icon icon;
    } cases[] = {{0, QMessageBox::Critical}, {1, QMessageBox::Warning}, {2, QMessageBox::Information}, {7, QMessageBox::NoIcon}};
    for (const auto& k : cases) {
        win->Level = k.level;
        EXPECT_EQ(win->Perform(QStringLiteral("Disk %1").arg(k.level), "<b>12 MB</b> free"), _OK);  // returns at once
    }
    int boxes = 0;
    // The boxes are not returned by Perform, so they are looked up among the application's
    // windows, skipping other kinds and hidden ones.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible())
            continue;
        // The title is "Disk " and the level, so dropping five characters turns "Disk 7" into 7.
        // This ties a box to its case, whatever the order of the window list.
        const int level = box->windowTitle().mid(5).toInt();
        for (const auto& k : cases)
            if (k.level == level) {
                ++boxes;
                EXPECT_EQ(box->icon(), k.icon);
                // The tags have to show as typed, so a message cannot format the box.
                EXPECT_EQ(box->text(), "<b>12 MB</b> free");
                EXPECT_EQ(box->textFormat(), Qt::PlainText);
                EXPECT_EQ(box->windowModality(), Qt::NonModal);
            }
        // Closed here, so that later tests do not find these boxes among the visible windows.
        box->close();
    }
    EXPECT_EQ(boxes, 4);
}

namespace {
// A datagram socket bound at a temporary path: what a syslog daemon is.
struct SyslogListener {
    QString path;
    int fd = -1;
    SyslogListener()
    {
        // Binding to a path that already exists fails, so each listener takes a new number.
        static int next = 0;
        path = ScratchDir() + QStringLiteral("/log%1.sock").arg(next++);
        fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds. The structure starts zeroed, so the
        // path stays terminated.
        std::strncpy(a.sun_path, path.toLocal8Bit().constData(), sizeof(a.sun_path) - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        // Receiving gives up after five seconds, so an entry that was not sent shows as an empty
        // array and does not block the test.
        timeval t{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof(t));
    }
    ~SyslogListener() { ::close(fd); }
    QByteArray Receive()
    {
        char buffer[4096];
        // A datagram socket delivers one message per call, so each result is exactly one log
        // entry.
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        return n > 0 ? QByteArray(buffer, int(n)) : QByteArray();
    }
};
} // namespace

TEST(SyslogLine, LocalRfc3164Form)
{
    // A one-digit day, because the form pads it with a space and not with a zero.
    const QDateTime at(QDate(2004, 7, 3), QTime(14, 5, 9));
    // The number in front is facility times 8 plus severity: user is 1 and warning is 4, which
    // gives 12. The carriage return in the text becomes a space, which keeps the entry on one
    // line.
    EXPECT_EQ(SyslogLine(SYSLOG_WARNING, at, "sorvane", 42, "Disk low\r12 MB free"), "<12>Jul  3 14:05:09 sorvane[42]: Disk low 12 MB free");
    // Error is severity 3, so 8 + 3 = 11. A space in the source name becomes an underscore, the
    // umlaut stays, and the final newline leaves a space at the end.
    EXPECT_EQ(SyslogLine(SYSLOG_ERR, at.addDays(20), "my source", 7, QString::fromUtf8("Plätze\n")), "<11>Jul 23 14:05:09 my_source[7]: Plätze ");
}

TEST(AlertEventLog, SendsOneRfc3164LinePerExecution)
{
    SyslogListener daemon;
    _alert alert;
    auto* nt = alert.Exec<_alertnt>(ALERT_NT);
    // The path is set before switching on, because SetActive already tries to open the socket.
    nt->Writer().SocketPath = daemon.path;
    nt->SetActive(true);
    ASSERT_TRUE(nt->Writer().Enabled());
    // The levels do not follow the order of the severities: 1 is error (3), 2 warning (4), 3
    // information (6) and 4 notice (5), each added to 8.
    const struct {
        int level;
        int pri;  // facility user (1) × 8 + severity
    } cases[] = {{1, 11}, {2, 12}, {3, 14}, {4, 13}};
    for (const auto& k : cases) {
        nt->Level = k.level;
        EXPECT_EQ(nt->Perform("Disk low", "12 MB\nfree"), _OK);
        // Each entry is received before the next is sent, so a line is matched with the level that
        // produced it.
        const QByteArray line = daemon.Receive();
        // The time comes from the real clock, so only its form is checked. Severity and process
        // number are compared exactly.
        const QRegularExpression form(QStringLiteral(R"(^<%1>(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3]\d \d\d:\d\d:\d\d sorvane\[%2\]: Disk low 12 MB free$)")
                                          .arg(k.pri)
                                          .arg(QCoreApplication::applicationPid()));
        EXPECT_TRUE(form.match(QString::fromUtf8(line)).hasMatch()) << line.toStdString();
    }
    EXPECT_EQ(nt->Writer().Written(), 4);
}

TEST(AlertEventLog, AMissingSocketIsReportedAtEveryEntry)
{
    _alert alert;
    auto* nt = alert.Exec<_alertnt>(ALERT_NT);
    nt->Writer().SocketPath = ScratchDir() + "/no-daemon.sock";
    CapturedTrace trace;
    // Switching on fails to open the socket and reports it, but the action stays active, so that
    // later entries can try again.
    nt->SetActive(true);
    EXPECT_TRUE(nt->Active());
    EXPECT_EQ(nt->Perform("s", "m"), _ERROR);
    EXPECT_EQ(nt->Perform("s", "m"), _ERROR);
    const QStringList errors = trace.Lines("ERROR");
    ASSERT_EQ(errors.size(), 3);  // switching on, and each entry
    for (const QString& e : errors)
        EXPECT_TRUE(e.startsWith("_ntlog.Open: could not open \"" + ScratchDir() + "/no-daemon.sock\":\"sorvane\": ") &&
                    e.contains("No such file or directory"))
            << e.toStdString();

    // A daemon that comes later is reached without switching anything.
    SyslogListener daemon;
    // Only the path changes here. The next entry opens the socket by itself, without SetActive
    // being called again.
    nt->Writer().SocketPath = daemon.path;
    EXPECT_EQ(nt->Perform("late", "entry"), _OK);
    EXPECT_TRUE(daemon.Receive().endsWith("]: late entry"));
}

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");

// The loopback SMTP server of the sender's tests (aiosmtpd).
struct SmtpServer {
    QProcess process;
    QString record = ScratchDir() + "/alert-mails.jsonl";
    unsigned port = 0;
    SmtpServer()
    {
        // Errors of the script go to the test's own error output, which keeps them apart from the
        // standard output where the port is read.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(kPython, {SourceDir() + "/tests/net/smtp_server.py", record, "accept"});
        // The script prints the port it listens on. If nothing comes within twenty seconds, the
        // port stays 0 and the test stops at its first check.
        if (process.waitForReadyRead(20000))
            port = process.readLine().trimmed().toUInt();
    }
    ~SmtpServer()
    {
        // Ends the server and waits for it, since a QProcess should not be destroyed while its
        // program still runs.
        process.kill();
        process.waitForFinished();
    }
    // Reads the whole record again at each call, one JSON object per line, so it can serve as a
    // condition to wait on.
    QList<QJsonObject> Mails() const
    {
        QList<QJsonObject> out;
        for (const QByteArray& line : ReadFile(record).split('\n'))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
};
} // namespace

TEST(AlertMail, SmtpDeliversSubjectAndMessageOneMailAtATime)
{
    // Importing the module is the quickest check that the server can run. A missing Python also
    // gives a result other than zero, so the test is skipped in that case too.
    if (QProcess::execute(kPython, {"-c", "import aiosmtpd"}) != 0)
        GTEST_SKIP() << "python3-aiosmtpd is not installed (tools/bootstrap installs it)";
    SmtpServer server;
    ASSERT_NE(server.port, 0u);
    _alert alert;
    auto* mail = alert.Exec<_alertmail>(ALERT_MAIL);
    mail->Mode = _alertmail::MODE_SMTP;
    mail->Server = "127.0.0.1";
    mail->Port = int(server.port);
    mail->To = "ops@example.org";
    mail->From = "monitor@example.org";
    mail->SetActive(true);

    alert.Fire("Disk low", "/home: 12 MB free");
    // Fire only starts the sending, which goes on in the event loop. The loop does not run between
    // the two calls, so the second is certain to find the action blocked.
    EXPECT_TRUE(mail->Blocked());
    alert.Fire("Disk low", "/home: 11 MB free");  // the first is on its way: no second mail
    // The run that sent no mail counts as well.
    EXPECT_EQ(alert.Count, 2);
    ASSERT_TRUE(WaitFor([&] { return !mail->Blocked(); }, 30000));
    const QList<QJsonObject> mails = server.Mails();
    ASSERT_EQ(mails.size(), 1);
    const QString content = mails.first()["content"].toString();
    // The line break in front makes sure that this is a header line of its own and not part of
    // another one.
    EXPECT_TRUE(content.contains("\r\nSubject: Disk low\r\n")) << content.toStdString();
    // An empty line separates the headers from the body, so the body is the message alone.
    EXPECT_TRUE(content.endsWith("\r\n\r\n/home: 12 MB free\r\n")) << content.toStdString();
    EXPECT_EQ(mails.first()["from"].toString(), "monitor@example.org");

    // Once it arrived, the next execution sends again.
    alert.Fire("Disk low", "/home: 10 MB free");
    // Both conditions are needed: the mail has to be in the server's record, and the action has to
    // be free again.
    ASSERT_TRUE(WaitFor([&] { return server.Mails().size() == 2 && !mail->Blocked(); }, 30000));
    EXPECT_TRUE(server.Mails()[1]["content"].toString().contains("/home: 10 MB free"));
}

TEST(AlertMail, TheLocalMailSystemGetsSubjectAndMessage)
{
    // The path of the sendmail program is read from this engine's settings under Options\Mail, so
    // the engine has to exist while the alert runs.
    FakeEngine engine;  // the mail system's settings
    const QString record = ScratchDir() + "/sendmail.txt";
    // Writes its arguments in brackets on the first line and the mail from its standard input
    // below. Each run replaces the file.
    const QString sendmail = WriteScratchFile("sendmail.sh", "#!/bin/sh\n{ printf '[%s]' \"$@\"; echo; cat; } > " + record.toUtf8() + "\n");
    QFile::setPermissions(sendmail, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    engine.settings.SetKey("Options\\Mail");
    ASSERT_EQ(engine.settings.WriteString("Sendmail", sendmail), _OK);
    _alert alert;
    auto* mail = alert.Exec<_alertmail>(ALERT_MAIL);
    mail->Mode = _alertmail::MODE_MAPI;
    mail->To = "ops@example.org";
    mail->From = "monitor@example.org";
    mail->SetActive(true);
    alert.Fire("Disk low", "12 MB free");
    EXPECT_TRUE(mail->Blocked());
    ASSERT_TRUE(WaitFor([&] { return !mail->Blocked(); }));
    const QString received = QString::fromUtf8(ReadFile(record));
    // The "--" ends the options, so whatever follows is taken as a recipient, even if it starts
    // with a dash.
    EXPECT_TRUE(received.startsWith("[-i][-f][monitor@example.org][--][ops@example.org]\n")) << received.toStdString();
    EXPECT_TRUE(received.contains("Subject: Disk low")) << received.toStdString();
    EXPECT_TRUE(received.contains("12 MB free")) << received.toStdString();

    // A mail system that is missing is reported, and the next run tries again.
    ASSERT_EQ(engine.settings.WriteString("Sendmail", ScratchDir() + "/no-sendmail"), _OK);
    CapturedTrace trace;
    alert.Fire("Disk low", "11 MB free");
    // The action has to become free after a failure too, or one missing program would stop all
    // later mails.
    ASSERT_TRUE(WaitFor([&] { return !mail->Blocked(); }));
    EXPECT_TRUE(trace.Lines("ERROR").contains("_alertmail.KERNEL_OnMapiAbort: aborted")) << trace.Lines("ERROR").join('\n').toStdString();
}
