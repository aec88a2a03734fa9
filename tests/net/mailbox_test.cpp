// The local mailbox: which one is the user's, its counts from Maildir and
// mbox fixtures (flags, Status headers, separators, CR LF, missing and
// unreadable mailboxes), and the notifications that keep the counts up to
// date while messages arrive, are read and are removed.
#include "mailbox_watch.h"
#include "qm_mapi.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <functional>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// Returns a path where nothing exists, with its parent folder in place. The caller decides whether
// it becomes a file, a folder or stays missing, which is how the "NoMaildir" and "nombox" cases
// are made.
QString Fixture(const QString& name)
{
    const QString path = ScratchDir() + "/mailbox/" + name;
    QDir(path).removeRecursively();
    QFile::remove(path);
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

// ASSERT_TRUE leaves just this helper, so the calling test goes on after a failed open. The file
// is closed on return, so its text is written out before the next step looks at it.
void Write(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

void Append(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(text);
}

// Builds one mbox entry. The empty line at its end is needed when entries are joined, because a
// "From " line counts as a separator just when an empty line precedes it. A null status leaves the
// Status header out.
QByteArray Message(const char* status = nullptr, const char* body = "hello\n")
{
    QByteArray m = "From sender@example.org Wed Dec 16 10:00:00 2026\nFrom: sender@example.org\nSubject: test\n";
    if (status)
        m += QByteArray("Status: ") + status + "\n";
    return m + "\n" + body + "\n";
}

TEST(MailboxTest, TheUsersMailboxIsFound)
{
    const QString home = Fixture("home");
    QDir().mkpath(home + "/Maildir/new");
    const QString bare = Fixture("bare");
    QDir().mkpath(bare);
    // The rows follow the order of choice. A mail setting that is not empty wins, and it means a
    // Maildir if it names an existing folder or ends with a slash; otherwise the Maildir in the
    // home folder is taken, and last the user's file in the spool folder.
    const struct {
        MailboxEnv env;
        MailboxPlace place;
    } cases[] = {
        {{"/var/spool/mail/al", home, "al", "/spool"}, {"/var/spool/mail/al", MailboxPlace::Mbox}},
        {{home + "/Maildir", bare, "al", "/spool"}, {home + "/Maildir", MailboxPlace::Maildir}},
        {{bare + "/NotYet/", bare, "al", "/spool"}, {bare + "/NotYet/", MailboxPlace::Maildir}},
        {{"", home, "al", "/spool"}, {home + "/Maildir", MailboxPlace::Maildir}},
        {{"", bare, "al", "/spool"}, {"/spool/al", MailboxPlace::Mbox}},
    };
    for (const auto& c : cases) {
        const MailboxPlace place = LocateMailbox(c.env);
        EXPECT_EQ(place.path, c.place.path) << c.env.mail.toStdString();
        EXPECT_EQ(place.kind, c.place.kind) << c.env.mail.toStdString();
    }
}

TEST(MailboxTest, CountsMessagesAndUnread)
{
    const QString maildir = Fixture("Maildir");
    // The expected 7 and 5 come from two messages in new, both unread, and five in cur, of which
    // the two with an S flag are read. The hidden file, the one in tmp and the subfolder are not
    // counted.
    for (const char* name : {"new/1.A.host", "new/2.B.host", "new/.hidden", "cur/3.C.host:2,S", "cur/4.D.host:2,RS",
                             "cur/5.E.host:2,", "cur/6.F.host", "cur/7.G.host:2,FT", "tmp/8.H.host"})
        Write(maildir + "/" + name, "Subject: x\n\nbody\n");
    QDir().mkpath(maildir + "/cur/subfolder");
    // Here new exists but cannot be listed as a folder, which has to be a failure and not an empty
    // mailbox.
    const QString broken = Fixture("BrokenMaildir");
    Write(broken + "/new", "not a folder");

    // Four messages, two unread: "RO" and "R" contain the R that marks a message as read, while
    // "O" and a missing Status header do not.
    const QString mbox = Fixture("mbox");
    // Read, unread with a Status line in its body, unread "O", and a body
    // line starting with "From " that follows no empty line.
    Write(mbox, Message("RO") + Message(nullptr, "Status: R\nFrom here on, text\n") + Message("O") + Message("R"));
    const QString crlf = Fixture("crlf");
    // Separators, empty lines and the Status line all end in CR LF here, so a parser comparing
    // with a bare newline would miss them. One of the two messages is read.
    Write(crlf, QByteArray(Message("RO") + Message()).replace("\n", "\r\n"));
    const QString empty = Fixture("empty");
    Write(empty, "");
    const QString folder = Fixture("folder");
    QDir().mkpath(folder);

    // A missing mailbox is a valid count of zero, whereas one that exists in the wrong form is a
    // failure; ok tells these apart, as both show zeros.
    const struct {
        MailboxPlace place;
        bool ok;
        int messages, unread;
    } cases[] = {
        {{maildir, MailboxPlace::Maildir}, true, 7, 5},
        {{Fixture("NoMaildir"), MailboxPlace::Maildir}, true, 0, 0},
        {{broken, MailboxPlace::Maildir}, false, 0, 0},
        {{mbox, MailboxPlace::Mbox}, true, 4, 2},
        {{crlf, MailboxPlace::Mbox}, true, 2, 1},
        {{empty, MailboxPlace::Mbox}, true, 0, 0},
        {{Fixture("nombox"), MailboxPlace::Mbox}, true, 0, 0},
        {{folder, MailboxPlace::Mbox}, false, 0, 0},
    };
    for (const auto& c : cases) {
        const MailboxCount count = CountMailbox(c.place);
        const std::string name = c.place.path.toStdString();
        EXPECT_EQ(count.ok, c.ok) << name;
        EXPECT_EQ(count.messages, c.messages) << name;
        EXPECT_EQ(count.unread, c.unread) << name;
        if (c.ok)
            EXPECT_TRUE(count.error.isEmpty()) << name;
        else
            EXPECT_TRUE(count.error.startsWith("Failed to read mailbox \"" + c.place.path)) << count.error.toStdString();
    }
    // The same file was counted successfully above, so the stop request alone makes this fail. A
    // count that was broken off must not pass for a result.
    EXPECT_FALSE(CountMailbox({mbox, MailboxPlace::Mbox}, [] { return true; }).ok);  // asked to stop
}

// The mailbox object on a fixture, its changes recorded.
struct Watched {
    explicit Watched(const MailboxPlace& place) : mapi(place, NewMailboxWatch())
    {
        // The callbacks are set in the constructor body, when changes and notifications already
        // exist although they are declared after mapi. The first count is recorded too, so the
        // lists expected below begin with it.
        mapi.OnChange = [this](_mapi* m) { changes << m->UnreadCount(); };
        mapi.OnNotify = [this](_mapi*) { ++notifications; };
    }
    // Waits until the unread count is the wanted one after a change.
    bool WaitUnread(int unread)
    {
        QElapsedTimer t;
        t.start();
        // The last recorded change must match as well, so that the callback has run before the
        // test goes on. A step that leaves the number as it was is therefore satisfied at once.
        while (t.elapsed() < 10000 && !(mapi.Counted() && mapi.UnreadCount() == unread && !changes.isEmpty() && changes.last() == unread))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return mapi.Counted() && mapi.UnreadCount() == unread;
    }
    _mapi mapi;
    QList<int> changes;
    int notifications = 0;
};

TEST(MailboxTest, ChangesOfAMaildirAreFollowed)
{
    const QString maildir = Fixture("WatchedMaildir");
    Write(maildir + "/new/1.A.host", "x");
    // Renaming a file does not create folders, so cur has to exist before the steps move messages
    // into it.
    QDir().mkpath(maildir + "/cur");
    Watched watched({maildir, MailboxPlace::Maildir});
    ASSERT_TRUE(watched.WaitUnread(1));

    // The steps are functions so that each one runs after the result of the previous one has been
    // seen; run together, they could end in a single count.
    const std::pair<std::function<void()>, int> steps[] = {
        {[&] { Write(maildir + "/new/2.B.host", "y"); }, 2},                                           // delivered
        {[&] { QFile::rename(maildir + "/new/1.A.host", maildir + "/cur/1.A.host:2,S"); }, 1},        // read
        {[&] { QFile::rename(maildir + "/new/2.B.host", maildir + "/cur/2.B.host:2,"); }, 1},         // seen as new, not read
        {[&] { QFile::remove(maildir + "/cur/2.B.host:2,"); }, 0},                                     // deleted
    };
    for (const auto& [step, unread] : steps) {
        step();
        EXPECT_TRUE(watched.WaitUnread(unread)) << unread;
    }
    // Five states give four entries: moving the second message from new to cur without the S flag
    // changes neither the total nor the unread number.
    EXPECT_EQ(watched.changes, (QList<int>{1, 2, 1, 0}));
    EXPECT_GT(watched.notifications, 0);  // notifications close together make one count
    // The first message was read and not deleted, so it still counts as content while nothing is
    // unread.
    EXPECT_EQ(watched.mapi.ContentCount(), 1);
    EXPECT_FALSE(watched.mapi.Failed());
}

TEST(MailboxTest, ChangesOfAnMboxAreFollowed)
{
    const QString folder = Fixture("spool");
    QDir().mkpath(folder);
    const QString mbox = folder + "/al";
    Watched watched({mbox, MailboxPlace::Mbox});
    ASSERT_TRUE(watched.WaitUnread(0));  // no file yet: no mail

    const std::pair<std::function<void()>, int> steps[] = {
        {[&] { Write(mbox, Message()); }, 1},     // delivery creates it
        {[&] { Append(mbox, Message()); }, 2},    // and appends
        {[&] {                                    // a mail program rewrites it
             // The new text is prepared under another name, and the old file is removed first
             // because QFile::rename does not overwrite. The mailbox is then a different file
             // under the same name, with one read and one unread message.
             Write(folder + "/al.tmp", Message("RO") + Message());
             QFile::remove(mbox);
             QFile::rename(folder + "/al.tmp", mbox);
         },
         1},
        {[&] { Append(mbox, Message()); }, 2},    // still watched after the rewrite
        {[&] { QFile::remove(mbox); }, 0},
    };
    for (const auto& [step, unread] : steps) {
        step();
        EXPECT_TRUE(watched.WaitUnread(unread)) << unread;
    }
    EXPECT_EQ(watched.changes, (QList<int>{0, 1, 2, 1, 2, 0}));
}

TEST(MailboxTest, AnUnreadableMailboxIsAFailure)
{
    const QString folder = Fixture("NotAnMbox");
    QDir().mkpath(folder);
    Watched watched({folder, MailboxPlace::Mbox});
    QElapsedTimer t;
    t.start();
    // The wait is for Counted alone, since a count that fails is also a finished count and there
    // is no unread number to look for.
    while (!watched.mapi.Counted() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(watched.mapi.Counted());
    EXPECT_TRUE(watched.mapi.Failed());
    EXPECT_TRUE(watched.mapi.ErrorText().contains(folder));
    EXPECT_EQ(watched.changes.size(), 1);
}

} // namespace
