// The Mail sentinel and its readouts: a POP3 mailbox against the scripted
// server (counts, wrong password, the shortest interval, a check asked for
// while one runs), its stored settings with the password only in the
// enciphered form, the local mailbox on a Maildir fixture, and the
// sentinel's classes, designer page and account release.
#include "fake_engine.h"
#include "qm_mapi.h"
#include "qm_password.h"
#include "qm_smail.h"
#include "sorv_mail_kind.h"
#include "test_support.h"
#include "trace_capture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>

namespace sorvane::test {
namespace {

// Checks the mail readouts from the account settings to the text, weight and icon they show.
// MailTest holds a fake engine and one sentinel, Mailbox adds a POP3 speeder to it, and Pop3Server
// runs the scripted server as a child process. Ignite only begins a check, and its outcome arrives
// through the event loop, which WaitFor runs. Passwords are compared in their stored form, and
// Decipher turns that back where the plain text matters. These constants are the values expected
// in IconMuseum.
constexpr int kIconNoMail = 14;
constexpr int kIconMail = 17;
constexpr int kIconUnread = 13;

// The scripted POP3 server of pop3_test.cpp in one mode.
struct Pop3Server {
    // Each server gets its own record file, so Received() doesn't mix the commands of two servers.
    // The script's first output line is the port; if none comes within 20 seconds, port stays 0.
    explicit Pop3Server(const QString& mode)
    {
        static int next = 0;
        record = ScratchDir() + QStringLiteral("/speeder-pop3-%1.txt").arg(next++);
        process.start(QStringLiteral("/usr/bin/python3"), {SourceDir() + "/tests/net/pop3_server.py", record, mode});
        if (process.waitForReadyRead(20000))
            port = process.readLine().trimmed().toInt();
    }
    ~Pop3Server()
    {
        process.kill();
        process.waitForFinished();
    }
    QStringList Received() const { return QString::fromUtf8(ReadFile(record)).split('\n', Qt::SkipEmptyParts); }
    QProcess process;
    QString record;
    int port = 0;
};

// Calls done once more after the loop, so a condition met in the last round still counts even if
// the time is up. The callable is run many times and must allow that.
bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

QString Decipher(FakeEngine& engine, const QString& stored)
{
    _password cipher(PasswordPassphrase(engine.settings));
    cipher.SetStored(stored);
    return cipher.KERNEL_GetPassword();
}

struct MailTest : ::testing::Test {
    FakeEngine engine;
    // Declared after engine, so the engine exists before the sentinel is built and until after it
    // is destroyed.
    _mailsentinel sentinel{nullptr};

    // User, password and port are set after SetDefaults so that the defaults can't replace them.
    // The check is an EXPECT because an ASSERT can't be used in a function that returns a value.
    _spop3* Mailbox(int port)
    {
        auto* mailbox = new _spop3(&sentinel);
        EXPECT_EQ(sentinel.AddSpeeder(mailbox), _OK);
        mailbox->SetDefaults();
        mailbox->User = "alice";
        mailbox->SetPassword("s3cret");
        mailbox->Pop3().Port = port;
        mailbox->Pop3().Timeout = 5000;
        return mailbox;
    }
};

TEST_F(MailTest, APop3MailboxShowsItsCountOrItsError)
{
    // An error is bold like a count above zero but keeps the icon of an empty mailbox, so weight
    // and icon are listed separately.
    const struct {
        const char* mode;
        QString text;
        bool bold;
        int icon;
    } cases[] = {
        {"ok:0", "0", false, kIconNoMail},
        {"ok:5", "5", true, kIconMail},
        {"refuse-pass", "<47>: login incorrect", true, kIconNoMail},
    };
    for (const auto& c : cases) {
        Pop3Server server(c.mode);
        ASSERT_NE(server.port, 0);
        _spop3* mailbox = Mailbox(server.port);
        mailbox->Ignite();
        EXPECT_EQ(mailbox->TextLabel()->text(), "<49>") << c.mode;  // checking
        ASSERT_TRUE(WaitFor([&] { return !mailbox->Pop3().Art.Has(POP3_ONLINE); })) << c.mode;
        EXPECT_EQ(mailbox->TextLabel()->text(), c.text) << c.mode;
        EXPECT_EQ(mailbox->TextLabel()->font().bold(), c.bold) << c.mode;
        EXPECT_EQ(mailbox->IconMuseum, c.icon) << c.mode;
        // The server got the password deciphered from its stored form.
        EXPECT_TRUE(server.Received().contains("1 PASS s3cret")) << c.mode;
        EXPECT_NE(mailbox->StoredPassword(), "s3cret");
        EXPECT_EQ(sentinel.KillSpeeder(mailbox), _OK);
    }
}

TEST_F(MailTest, AnIntervalBelowOneSecondIsRefused)
{
    _spop3* mailbox = Mailbox(0);
    EXPECT_EQ(mailbox->SetFrequency(600000), _OK);
    EXPECT_TRUE(mailbox->CheckTimer()->isActive());
    // One below the limit. The refusal has an effect: it stops the timer that was running for
    // 600000, until a valid interval starts it again.
    EXPECT_EQ(mailbox->SetFrequency(999), _ERROR);
    EXPECT_FALSE(mailbox->CheckTimer()->isActive());  // no periodic checks
    EXPECT_EQ(mailbox->SetFrequency(1000), _OK);
    EXPECT_EQ(mailbox->GetFrequency(), 1000);
    EXPECT_TRUE(mailbox->CheckTimer()->isActive());
}

TEST_F(MailTest, ACheckAskedForWhileOneRunsMakesNoSecondConnection)
{
    Pop3Server server("silent");
    ASSERT_NE(server.port, 0);
    _spop3* mailbox = Mailbox(server.port);
    // With a server that doesn't answer, the long timeout keeps the first check running for the
    // whole test.
    mailbox->Pop3().Timeout = 60000;
    CapturedTrace trace(20);
    mailbox->Ignite();
    EXPECT_EQ(mailbox->OnHit(mailbox->IconControl(), QPoint(), HIT_CLICK), _CANCEL);
    QMenu menu;
    mailbox->OnCreatePopupMenu(&menu);
    ASSERT_FALSE(menu.actions().isEmpty());
    EXPECT_EQ(menu.actions().last()->text(), "<50>");
    menu.actions().last()->trigger();
    // One line comes from the click and one from the menu entry, both turned away while the first
    // check runs.
    EXPECT_EQ(trace.Lines("TRACE").count("ERROR: _pop3.CheckInbox: KMotor is already active"), 2);
    mailbox->Stop();  // aborts the waiting check
    // The event loop hasn't run since Stop, so the check must have ended by the time Stop
    // returned.
    EXPECT_FALSE(mailbox->Pop3().Art.Has(POP3_ONLINE));
}

TEST_F(MailTest, SettingsKeepThePasswordEnciphered)
{
    _spop3* mailbox = Mailbox(2110);
    mailbox->Pop3().Host = "mail.example.org";
    mailbox->Pop3().Timeout = 12000;
    ASSERT_EQ(mailbox->SetFrequency(600000), _OK);
    engine.settings.SetKey("Sentinels\\Mail Sentinel\\Speeders\\alice");
    mailbox->SaveOptions(engine.settings.Key(), engine.settings);
    const QString stored = engine.settings.ReadString("Pass", {});
    EXPECT_EQ(stored.size(), 24);
    EXPECT_EQ(stored, mailbox->StoredPassword());
    EXPECT_EQ(engine.settings.ReadInteger("ClassID", 0), 2);

    // Not added to the sentinel, so the test deletes it itself.
    auto* loaded = new _spop3(&sentinel);
    loaded->LoadOptions(engine.settings.Key(), engine.settings);
    EXPECT_EQ(loaded->User, "alice");
    EXPECT_EQ(loaded->StoredPassword(), stored);
    EXPECT_EQ(Decipher(engine, loaded->StoredPassword()), "s3cret");
    EXPECT_EQ(loaded->Pop3().Host, "mail.example.org");
    EXPECT_EQ(loaded->Pop3().Port, 2110);
    EXPECT_EQ(loaded->Pop3().Timeout, 12000u);
    EXPECT_EQ(loaded->GetFrequency(), 600000);

    // An interval too short to be set reads as the shortest one.
    ASSERT_EQ(engine.settings.WriteInteger("Freq", 0), _OK);
    // Loading raises the stored 0 to the shortest interval, whereas SetFrequency refuses such a
    // value and leaves the timer stopped.
    loaded->LoadOptions(engine.settings.Key(), engine.settings);
    EXPECT_EQ(loaded->GetFrequency(), 1000);
    delete loaded;
}

TEST_F(MailTest, TheLocalMailboxShowsItsUnreadMessages)
{
    const QString maildir = ScratchDir() + "/speeder-Maildir";
    QDir(maildir).removeRecursively();
    QDir().mkpath(maildir + "/new");
    QDir().mkpath(maildir + "/cur");
    // In a Maildir a message in new is unseen, and one in cur is seen once the flags after "2,"
    // hold an S. So 1 and 3 are unread and 2 is read, which makes the count 2.
    for (const char* name : {"/new/1.A.host", "/cur/2.B.host:2,S", "/cur/3.C.host:2,"}) {
        QFile f(maildir + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    sentinel.PlugSpeeders();
    ASSERT_EQ(sentinel.SpeederCount(), 1);
    auto* local = qobject_cast<_smapi*>(sentinel.KERNEL_GetSpeeder(0));
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->Name, "mapi");
    EXPECT_EQ(local->ClassID, 1);
    // Set before Ignite, so that the check looks at the fixture and not at a mailbox of the user
    // who runs the test.
    local->Locate = [&] { return MailboxPlace{maildir, MailboxPlace::Maildir}; };
    local->SetDefaults();
    local->Ignite();
    ASSERT_TRUE(WaitFor([&] { return local->TextLabel()->text() == "2"; }));
    EXPECT_TRUE(local->TextLabel()->font().bold());
    EXPECT_EQ(local->IconMuseum, kIconUnread);

    // Both unread messages become read by gaining the S flag. Nothing asks for a check here: the
    // readout has to find the change by itself while WaitFor runs the event loop.
    ASSERT_TRUE(QFile::rename(maildir + "/new/1.A.host", maildir + "/cur/1.A.host:2,S"));
    ASSERT_TRUE(QFile::rename(maildir + "/cur/3.C.host:2,", maildir + "/cur/3.C.host:2,S"));
    ASSERT_TRUE(WaitFor([&] { return local->TextLabel()->text() == "0"; }));
    EXPECT_FALSE(local->TextLabel()->font().bold());
    EXPECT_EQ(local->IconMuseum, kIconNoMail);

    // The plugged mailbox has no page and is no account.
    QWidget page, speederPage;
    page.resize(300, 200);
    // Returns true although it puts no widgets on the page. The add below then fails and leaves
    // made as it was.
    EXPECT_TRUE(sentinel.OnCreateDesigner(&page, &speederPage, local));
    EXPECT_TRUE(page.findChildren<QWidget*>().isEmpty());
    _speeder* made = nullptr;
    EXPECT_EQ(sentinel.OnDesignerAddSpeeder(made), _ERROR);
    EXPECT_EQ(made, nullptr);
}

TEST_F(MailTest, AnUnreadableLocalMailboxShowsTheError)
{
    const QString folder = ScratchDir() + "/speeder-folder";
    QDir().mkpath(folder);
    auto* local = new _smapi(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(local), _OK);
    // An mbox is a single file, so a directory given as one can't be read.
    local->Locate = [&] { return MailboxPlace{folder, MailboxPlace::Mbox}; };
    local->SetDefaults();
    local->Ignite();
    // Counted() turns true after a failed read as well, so it tells that the attempt is over, not
    // that it succeeded.
    ASSERT_TRUE(WaitFor([&] { return local->Mapi()->Counted(); }));
    EXPECT_TRUE(local->TextLabel()->text().startsWith("<47>: Failed to read mailbox \"" + folder + "\": "))
        << local->TextLabel()->text().toStdString();
    EXPECT_TRUE(local->TextLabel()->font().bold());
    EXPECT_EQ(local->IconMuseum, kIconNoMail);
}

TEST_F(MailTest, TheSentinelSpawnsOnlyPop3Mailboxes)
{
    // Class 1 is the local mailbox, which PlugSpeeders makes, so spawning it gives nothing and no
    // complaint; the unknown class 3 also raises an assertion. The result is _OK in all three
    // cases, so a caller must test the pointer.
    const struct {
        int32_t classId;
        bool made;
        const char* assertion;
    } cases[] = {
        {1, false, nullptr},
        {2, true, nullptr},
        {3, false, "_mailsentinel.SpawnSpeede: ClassID=3: UNSUPPORTED"},
    };
    for (const auto& c : cases) {
        CapturedTrace trace(0);
        _result result = _ERROR;
        std::unique_ptr<_speeder> made(sentinel.SpawnSpeeder(c.classId, result));
        EXPECT_EQ(result, _OK) << c.classId;
        EXPECT_EQ(qobject_cast<_spop3*>(made.get()) != nullptr, c.made) << c.classId;
        EXPECT_EQ(trace.Lines("ASSERT"), c.assertion ? QStringList{c.assertion} : QStringList()) << c.classId;
    }
}

TEST_F(MailTest, ThePageAddsAndUpdatesMailboxes)
{
    QWidget page, speederPage;
    page.resize(300, 200);
    ASSERT_TRUE(sentinel.OnCreateDesigner(&page, &speederPage, nullptr));
    ASSERT_NE(sentinel.UserEDIT(), nullptr);
    EXPECT_EQ(sentinel.UserEDIT()->text(), "username");
    EXPECT_EQ(sentinel.PassEDIT()->text(), "password");
    EXPECT_EQ(sentinel.PassEDIT()->echoMode(), QLineEdit::Password);
    // The width of 200 is what the page's 300 leaves after 90 on the left and 10 on the right.
    EXPECT_EQ(sentinel.UserEDIT()->geometry(), QRect(90, 7, 200, sentinel.UserEDIT()->height()));
    EXPECT_EQ(sentinel.PassEDIT()->pos(), QPoint(90, 32));

    sentinel.UserEDIT()->setText("bob");
    sentinel.PassEDIT()->setText("first");
    _speeder* made = nullptr;
    ASSERT_EQ(sentinel.OnDesignerAddSpeeder(made), _OK);
    auto* bob = qobject_cast<_spop3*>(made);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->Name, "bob");
    EXPECT_EQ(bob->User, "bob");
    EXPECT_EQ(Decipher(engine, bob->StoredPassword()), "first");
    EXPECT_EQ(bob->GetFrequency(), 600000);
    // The same user may be added twice; the second mailbox gets a suffix on its Name. made now
    // points to that one, while bob still points to the first.
    ASSERT_EQ(sentinel.OnDesignerAddSpeeder(made), _OK);
    EXPECT_EQ(made->Name, "bob1");

    // The page of an existing mailbox shows the stored text; editing the
    // user alone leaves the password as it is.
    sentinel.OnDestroyDesigner(&page, &speederPage);
    // Only direct children are listed, as each deletes its own children; a recursive list would
    // hold pointers already freed.
    qDeleteAll(page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    ASSERT_TRUE(sentinel.OnCreateDesigner(&page, &speederPage, bob));
    const QString stored = bob->StoredPassword();
    EXPECT_EQ(sentinel.PassEDIT()->text(), stored);
    EXPECT_EQ(sentinel.UserEDIT()->text(), "bob");
    ASSERT_NE(sentinel.NoteLABEL(), nullptr);
    EXPECT_EQ(sentinel.NoteLABEL()->text(), "<99>");
    EXPECT_TRUE(sentinel.NoteLABEL()->wordWrap());
    // The password field still holds the stored text, which the update must take as unchanged.
    // Enciphering that text again would lose the real password.
    sentinel.UserEDIT()->setText("robert");
    sentinel.OnDesignerUpdateSpeeder(bob);
    EXPECT_EQ(bob->User, "robert");
    EXPECT_EQ(bob->StoredPassword(), stored);
    EXPECT_EQ(Decipher(engine, bob->StoredPassword()), "first");

    sentinel.PassEDIT()->setText("second");
    sentinel.OnDesignerUpdateSpeeder(bob);
    EXPECT_EQ(Decipher(engine, bob->StoredPassword()), "second");
    // The field now shows the new stored form, which is what lets the next update see that nothing
    // was typed.
    EXPECT_EQ(sentinel.PassEDIT()->text(), bob->StoredPassword());
    const QString secondStored = bob->StoredPassword();
    sentinel.OnDesignerUpdateSpeeder(bob);  // shown again unchanged
    EXPECT_EQ(bob->StoredPassword(), secondStored);

    // The mailbox's own page: server and port, taken at the update.
    QWidget ownPage;
    ownPage.resize(300, 200);
    ASSERT_TRUE(bob->OnCreateDesigner(&ownPage));
    bob->ServerEDIT()->setText("pop.example.org");
    bob->PortSPIN()->setValue(995);
    bob->OnDesignerUpdate();
    EXPECT_EQ(bob->Pop3().Host, "pop.example.org");
    EXPECT_EQ(bob->Pop3().Port, 995);
}

TEST_F(MailTest, KillAccountsReleasesEveryMailbox)
{
    _spop3* one = Mailbox(0);
    _spop3* two = Mailbox(0);
    sentinel.PlugSpeeders();  // the local mailbox is no account
    CapturedTrace trace(10);
    EXPECT_EQ(sentinel.KillAccounts(), _OK);
    // Neither mailbox was ignited, so accounts without a running check are released too.
    EXPECT_TRUE(one->Pop3().Art.Has(POP3_DEAD));
    EXPECT_TRUE(two->Pop3().Art.Has(POP3_DEAD));
    const QStringList lines = trace.Lines("TRACE");
    EXPECT_TRUE(lines.contains("_mailsentinel.KillAccounts: <-"));
    EXPECT_TRUE(lines.contains("_mailsentinel.KillAccounts: -> 0"));
}

} // namespace
} // namespace sorvane::test
