// The sendmail sender with a fake program that records its arguments and
// its standard input, the settings of the mail system, and the masking of
// secrets in traced protocol lines.
#include "hive.h"
#include "qm_lair.h"
#include "qm_mail_text.h"
#include "qm_mapi_send.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Each test starts with a complete, valid message addressed to the fake program, changes just the
// fields it is about, and then compares three things: the outcomes in events, the arguments in
// Args and the message in Input.
struct FakeSendmail : ::testing::Test {
    void SetUp() override
    {
        // The counter outlives the fixture object, so each test of the process gets a folder of
        // its own and cannot read the args or stdin file left by another one.
        static int next = 0;
        dir = ScratchDir() + QStringLiteral("/sendmail%1").arg(next++);
        // The helper is given a name relative to the scratch folder, so that prefix and its slash
        // are cut off: "<scratch>/sendmail0" becomes "sendmail0/sendmail". The script records
        // beside itself, found through $0, and exits with FAKE_EXIT, or with 0 when that is unset.
        program = WriteScratchFile(dir.mid(ScratchDir().size() + 1) + "/sendmail",
                                   "#!/bin/sh\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args\"\n"
                                   "cat > \"$(dirname \"$0\")/stdin\"\n"
                                   "exit \"${FAKE_EXIT:-0}\"\n");
        ::chmod(program.toLocal8Bit().constData(), 0700);
        mail.Program = program;
        // The line break followed by a header name shows what happens when a field's text tries to
        // open a header line of its own.
        mail.Subject = "Disk low\r\nBcc: thief@example.org";
        mail.Body = "Free: 12 MB";
        mail.FromName = "Sorvane";
        mail.FromAdress = "monitor@example.org";
        mail.Recipients = {"admin@example.org", "Ops <ops@example.org>"};
        mail.CopyTo = {"cc@example.org"};
        mail.BlindCopyTo = {"hidden@example.org"};
        // The callbacks append to one list, so comparing the whole list proves both which outcome
        // came and that it came once.
        mail.OnSuccess = [this](_mapisend*) { events << "success"; };
        mail.OnUserAbort = [this](_mapisend*) { events << "abort"; };
        mail.OnMapiError = [this](_mapisend*, int e) { events << QStringLiteral("error %1").arg(e); };
    }
    // Sends and waits for the outcome, which arrives through the event loop.
    void SendAndWait()
    {
        // The size is taken before Send because Send may report an outcome before it returns, as a
        // refused second send does. Taken afterwards, that outcome would be missed and the loop
        // would run for the full 20 seconds.
        const qsizetype before = events.size();
        mail.Send();
        QElapsedTimer wait;
        wait.start();
        while (events.size() == before && wait.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(mail.Sending());
    }
    // The script ends each argument with a newline, which leaves an empty part after the last one;
    // it is skipped here.
    QStringList Args() const { return QString::fromUtf8(ReadFile(dir + "/args")).split('\n', Qt::SkipEmptyParts); }
    QString Input() const { return QString::fromUtf8(ReadFile(dir + "/stdin")); }

    QString dir, program;
    _mapisend mail;
    QStringList events;
};

TEST_F(FakeSendmail, ExactArgumentsAndMessage)
{
    SendAndWait();
    EXPECT_EQ(events, QStringList{"success"});
    // "-i" keeps a line with a single dot from ending the message, and "--" ends the options, so
    // no address can be read as one. The blind copy has to appear here, since it is what gets the
    // message delivered to that recipient.
    EXPECT_EQ(Args(), (QStringList{"-i", "-f", "monitor@example.org", "--", "admin@example.org", "ops@example.org",
                                   "cc@example.org", "hidden@example.org"}));
    const QString input = Input();
    const QStringList headers = input.left(input.indexOf("\r\n\r\n")).split("\r\n");
    for (const char* expected : {"From: \"Sorvane\" <monitor@example.org>",
                                 "To: admin@example.org, Ops <ops@example.org>", "Cc: cc@example.org",
                                 "Subject: Disk lowBcc: thief@example.org"})
        EXPECT_TRUE(headers.contains(expected)) << expected << "\n" << input.toStdString();
    // This covers two cases at once: the blind copy recipient must not be disclosed, and the
    // "Bcc:" inside the subject must not have become a line of its own.
    for (const QString& h : headers)
        EXPECT_FALSE(h.startsWith("Bcc", Qt::CaseInsensitive)) << h.toStdString();
    EXPECT_TRUE(input.endsWith("\r\n\r\nFree: 12 MB\r\n"));
}

TEST_F(FakeSendmail, AttachmentsAreNamedAndCarried)
{
    const QString path = WriteScratchFile("report.txt", "the report");
    mail.AttachedFiles = {path};
    SendAndWait();
    EXPECT_EQ(events, QStringList{"success"});
    EXPECT_EQ(mail.DisplayFileName(), QStringList{"report.txt"});
    const QString input = Input();
    EXPECT_TRUE(input.contains("filename=\"report.txt\"")) << input.toStdString();
    // Ten bytes encode to 16 characters, too short to be wrapped, so the encoded text can be
    // looked for in one piece.
    EXPECT_TRUE(input.contains(QByteArray("the report").toBase64()));

    events.clear();
    mail.AttachedFiles = {dir + "/missing.txt"};
    SendAndWait();
    EXPECT_EQ(events, QStringList{"error 11"});
}

TEST_F(FakeSendmail, RefusalsAndFailures)
{
    // A recipient that looks like an option, holds a line break or is
    // empty never reaches the program.
    for (const QStringList& bad : {QStringList{"-oQ/tmp/x"}, QStringList{"<-bd>"}, QStringList{"a@x\nb@y"}, QStringList{}}) {
        events.clear();
        mail.Recipients = bad;
        // The copy lists are emptied so that the bad entry stands alone and the last case has no
        // recipient whatsoever. "<-bd>" does not itself begin with a dash, so the check has to
        // look at the address inside the brackets.
        mail.CopyTo.clear();
        mail.BlindCopyTo.clear();
        SendAndWait();
        EXPECT_EQ(events, QStringList{"error 14"}) << bad.join('|').toStdString();
        // The script creates args before anything else, so the missing file proves that it was not
        // started in any round.
        EXPECT_FALSE(QFile::exists(dir + "/args"));
    }

    mail.Recipients = {"admin@example.org"};
    events.clear();
    // The program inherits the variable from this process. It is removed after the outcome has
    // arrived, so that later runs exit with 0 again.
    qputenv("FAKE_EXIT", "75");
    SendAndWait();
    qunsetenv("FAKE_EXIT");
    EXPECT_EQ(events, QStringList{"error 2"});

    // No mail system: a user abort.
    events.clear();
    mail.Program = dir + "/nothing-here";
    SendAndWait();
    EXPECT_EQ(events, QStringList{"abort"});
}

// The window thread never waits for the mail system: Send returns while the
// program still runs, a second send meanwhile is refused, and the outcome
// arrives through the event loop.
TEST_F(FakeSendmail, SendDoesNotWaitForTheProgram)
{
    // The script reads its input to the end before it sleeps, so the message can be handed over
    // whole and just the exit is outstanding.
    const QString slow = WriteScratchFile(dir.mid(ScratchDir().size() + 1) + "/slow", "#!/bin/sh\ncat > /dev/null\nsleep 5\n");
    ::chmod(slow.toLocal8Bit().constData(), 0700);
    mail.Program = slow;
    QElapsedTimer clock;
    clock.start();
    mail.Send();
    // The limit lies below the script's five seconds of sleep, so a Send that waited for the exit
    // would exceed it.
    EXPECT_LT(clock.elapsed(), 4000) << "Send waited for the program";
    EXPECT_TRUE(mail.Sending());
    EXPECT_TRUE(events.isEmpty());
    mail.Send();
    // No events were processed since the second Send, so the refusal is reported inside the call.
    // The first send goes on undisturbed and still reports its success below.
    EXPECT_EQ(events, QStringList{"error 2"});
    events.clear();
    while (mail.Sending() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(events, QStringList{"success"});
}

TEST(MailSettings, ProgramIsASetting)
{
    _lair settings;
    settings.SetHive(NewMemoryHive());
    settings.SetCompany("Sorvane");
    settings.SetApp("sorvane");
    settings.Loaded();
    settings.SetKey("Options");
    _mapisend mail;
    // A value set beforehand shows that LoadOptions puts the default in place when nothing is
    // stored, instead of leaving the field as it was.
    mail.Program = "changed";
    mail.LoadOptions(settings);
    EXPECT_EQ(mail.Program, "/usr/sbin/sendmail");
    mail.Program = "/opt/mta/sendmail";
    ASSERT_EQ(mail.SaveOptions(settings), _OK);
    _mapisend loaded;
    loaded.LoadOptions(settings);
    EXPECT_EQ(loaded.Program, "/opt/mta/sendmail");
    // Saving and loading must leave the settings at the key the caller had selected.
    EXPECT_EQ(settings.Key(), "Options");
}

TEST(ProtocolMask, SecretsNeverReachTheTrace)
{
    // One mask follows the whole dialogue, so the order of the rows matters: a bare line is masked
    // because AUTH LOGIN is still in progress, and after the 235 reply MAIL FROM is traced in full
    // again.
    ProtocolMask mask;
    const struct {
        const char* sent;     // a client line, or a server reply after "S:"
        const char* traced;
    } dialogue[] = {
        {"USER bob", "USER bob"},
        {"PASS hunter2", "PASS ****"},
        {"pass hunter2", "PASS ****"},
        {"AUTH PLAIN AGJvYgBodW50ZXIy", "AUTH PLAIN ****"},
        {"S:235 ok", ""},
        {"AUTH LOGIN", "AUTH LOGIN"},
        {"S:334 VXNlcm5hbWU6", ""},
        {"Ym9i", "****"},
        {"S:334 UGFzc3dvcmQ6", ""},
        {"aHVudGVyMg==", "****"},
        {"S:235 2.7.0 accepted", ""},
        {"MAIL FROM:<bob@example.org>", "MAIL FROM:<bob@example.org>"},
    };
    for (const auto& line : dialogue) {
        const QString sent = line.sent;
        if (sent.startsWith("S:"))
            mask.Reply(sent.mid(2));
        else
            EXPECT_EQ(mask.Command(sent), line.traced) << line.sent;
    }
}

TEST(MailText, AddressesAndHeaderValues)
{
    EXPECT_EQ(SplitAddresses(" a@x ; ;Ops <b@y>;\r\n"), (QStringList{"a@x", "Ops <b@y>"}));
    // Text after a closing bracket is dropped. Without an opening bracket nothing is cut, but the
    // stray bracket, spaces and line breaks go, so "d@w> SIZE=1" stays one word and cannot add a
    // parameter.
    const struct {
        const char* entry;
        const char* envelope;
    } cases[] = {
        {"a@x", "a@x"},
        {"Ops <b@y>", "b@y"},
        {"<c@z> NOTIFY=NEVER", "c@z"},
        {"d@w> SIZE=1", "d@wSIZE=1"},
        {"e@v\r\nRSET", "e@vRSET"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EnvelopeAddress(c.entry), c.envelope) << c.entry;
    EXPECT_EQ(HeaderValue("a\r\nb\rc\nd"), "abcd");

    const QByteArray message = MailMessage({"Zoë <z@x>", {}, "a@x", {}, "Größe"}, "é");
    // The CR LF in front ties the match to the start of a line, so another header has to come
    // before this one.
    EXPECT_TRUE(message.contains("\r\nFrom: =?UTF-8?B?" + QString("Zoë <z@x>").toUtf8().toBase64() + "?=\r\n"));
    EXPECT_TRUE(message.contains("\r\nSubject: =?UTF-8?B?" + QString("Größe").toUtf8().toBase64() + "?=\r\n"));
    EXPECT_TRUE(message.contains("Content-Type: text/plain; charset=UTF-8\r\n"));
    EXPECT_TRUE(message.endsWith("\r\n\r\n" + QString("é").toUtf8() + "\r\n"));
    EXPECT_FALSE(message.contains("Sender:"));  // empty headers are left out
}

} // namespace
