// The file-system gauges over fixture trees: folder walks through link
// loops and unreadable folders, depth and patterns, a large tree walked off
// the window thread and cancelled; file sizes; trash cans checked as the
// Trash rules ask, emptied automatically or after the user's yes.
#include "fake_engine.h"
#include "qm_error.h"
#include "qm_fsinfo.h"
#include "qm_impulse.h"
#include "sorv_fs_kind.h"
#include "test_support.h"
#include "trace_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::test {
namespace {

// Checks folder walks, file sizes and trash cans against real files made under the scratch folder.
// Each root gets a running number, so two trees of the same name stay apart within one run. Folder
// walks and trash counts run on a worker and come back through this thread's event queue. A test
// therefore starts one with Go or RefreshPulse, looks at the state while it is pending, and then
// lets WaitFor run the event loop. As long as no events are processed, a finished result stays
// undelivered, and several tests depend on that.
QString Tree(const QString& name)
{
    static std::atomic<int> next{0};
    const QString root = ScratchDir() + QStringLiteral("/%1%2").arg(name).arg(next++);
    QDir().mkpath(root);
    return root;
}

void Write(const QString& path, qint64 size)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    // A failed ASSERT leaves only this helper; the calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(int(size), 'x'));
}

// Runs the event loop until done() holds or 20 seconds have passed. Just sleeping would never
// succeed, since the awaited results arrive as queued events.
bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition met during the last round still counts.
    return done();
}

TEST(FolderWalk, FollowsNoLinkAndPassesOverWhatItCannotRead)
{
    const QString root = Tree("walk");
    // The sizes 10, 20 and 40 give every subset of files its own sum, so a wrong total shows which
    // file was missed or added.
    Write(root + "/a.log", 10);
    Write(root + "/sub/b.txt", 20);
    Write(root + "/sub/deeper/c.log", 40);
    Write(root + "/../outside.bin", 1000);
    // Seen from sub, ".." is the root itself, so a walk that followed this link would go round in
    // circles.
    ASSERT_EQ(symlink("..", (root + "/sub/loop").toLocal8Bit().constData()), 0);
    // The link's name matches *.log, but the 1000 bytes behind it must not appear in any sum.
    ASSERT_EQ(symlink((root + "/../outside.bin").toLocal8Bit().constData(), (root + "/link.log").toLocal8Bit().constData()), 0);
    const QString cwd = QDir::currentPath();

    struct Case {
        const char* name;
        std::string wildcards;
        int maxDepth;
        int64_t bytes, files;
    };
    // Two patterns give 10 + 40 for the logs plus 20 for the text file. With "*.log;c.*" the file
    // c.log matches both patterns and adds its 40 bytes twice: 10 + 40 + 40 = 90 in 3 files. In
    // the last case the empty piece cuts off *.log, leaving the 20 bytes of b.txt.
    const Case cases[] = {
        {"everything", "*.*", -1, 70, 3},
        {"start folder only", "*.*", 0, 10, 1},
        {"two patterns", "*.log;*.txt", -1, 70, 3},
        {"a file matching twice counts twice", "*.log;c.*", -1, 90, 3},
        {"empty piece ends the list", "*.txt;;*.log", -1, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WalkOptions options;
        options.Patterns = SplitWildcards(c.wildcards);
        options.MaxDepth = c.maxDepth;
        const std::atomic<bool> stop{false};
        WalkSums sums;
        EXPECT_EQ(WalkFolder(root.toStdString(), options, stop, sums), WALK_DONE);
        EXPECT_EQ(sums.Bytes, c.bytes);
        EXPECT_EQ(sums.Files, c.files);
        // The allocated size depends on the file system under the scratch folder, so only its
        // presence can be checked.
        EXPECT_GT(sums.Allocated, 0);
    }
    // The current folder belongs to the whole process, so a walk on a worker must not change it.
    EXPECT_EQ(QDir::currentPath(), cwd);
    const std::atomic<bool> stop{false};
    WalkSums sums;
    EXPECT_EQ(WalkFolder((root + "/missing").toStdString(), WalkOptions{}, stop, sums), WALK_NO_START);

    // Permission bits do not stop root, so the unreadable folder cannot be staged. The skip ends
    // the test, which is why this part comes last.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    // With sub closed only a.log is left, 10 bytes, and the walk still counts as done.
    ASSERT_EQ(chmod((root + "/sub").toLocal8Bit().constData(), 0), 0);
    EXPECT_EQ(WalkFolder(root.toStdString(), WalkOptions{}, stop, sums), WALK_DONE);
    EXPECT_EQ(sums.Bytes, 10);
    // The bits are put back so that an ordinary user can list and delete the folder again.
    chmod((root + "/sub").toLocal8Bit().constData(), 0755);
}

struct LargeTree {
    QString root = Tree("large");
    int64_t bytes = 0;
    // Sums what write reports. The lengths run 1 to 5 in turn, so a folder holds 200 * 15 = 3000
    // bytes and the whole tree 300000.
    LargeTree()
    {
        // 100 folders of 1000 files.
        for (int d = 0; d < 100; ++d) {
            const QString dir = root + QStringLiteral("/d%1").arg(d);
            QDir().mkpath(dir);
            for (int f = 0; f < 1000; ++f) {
                QFile file(dir + QStringLiteral("/f%1").arg(f));
                if (file.open(QIODevice::WriteOnly))
                    bytes += file.write("12345", 1 + (f % 5));
            }
        }
    }
};

// Builds the tree on the first call and shares it afterwards, because creating 100000 files is
// slow. Tests that use it must leave it unchanged, or later sums no longer match.
LargeTree& Large()
{
    static LargeTree tree;
    return tree;
}

TEST(Survey, WalksALargeTreeOnAWorkerAndCanBeCancelled)
{
    LargeTree& tree = Large();
    _survey survey;
    // The files lie one level below the root, so a depth of 0 would find none of them.
    survey.MaxDepth = -1;
    // These are plain ints, which is fine only while the callbacks run on this thread.
    int progress = 0, completions = 0, cancels = 0;
    survey.OnProgress = [&](_survey&) { ++progress; };
    survey.OnComplete = [&](_survey&) { ++completions; };
    survey.OnCancel = [&](_survey&) { ++cancels; };

    ASSERT_EQ(survey.Go(tree.root), 0);
    // Holds because the tree is large; a small one might be finished by the time of this check.
    EXPECT_EQ(survey.State(), SURVEY_RUNNING);  // Go returned while the walk goes on
    EXPECT_EQ(survey.Go(tree.root), 2);         // one walk at a time
    // Cancel takes effect before it returns: state, result and OnCancel are checked without
    // running any events in between.
    survey.Cancel();
    EXPECT_EQ(survey.State(), SURVEY_CANCELLED);
    EXPECT_EQ(survey.Result(), WALK_TERMINATED);
    EXPECT_EQ(cancels, 1);
    // Gives anything the worker queued before the cancel a chance to arrive; a late completion
    // would show up here.
    QCoreApplication::processEvents();
    EXPECT_EQ(completions, 0);  // nothing of the cancelled walk arrives later

    // The same survey can be started again after a cancel, and the new walk sums from zero.
    ASSERT_EQ(survey.Go(tree.root), 0);
    ASSERT_TRUE(WaitFor([&] { return survey.State() == SURVEY_FINISHED; }));
    EXPECT_EQ(survey.Result(), WALK_DONE);
    EXPECT_EQ(survey.Total().Bytes, tree.bytes);
    EXPECT_EQ(survey.Total().Files, 100000);
    EXPECT_EQ(completions, 1);
    // Progress is handed over at intervals, not per file.
    EXPECT_LT(progress, 1000);
}

TEST(FolderSpeeder, RefreshStartsAWalkAndARefreshDuringItIsRefused)
{
    FakeEngine engine;
    _fssentinel sentinel(nullptr);
    auto* dir = new _sdir(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(dir), _OK);
    dir->Path = Large().root;
    // Keeps the tree's 300000 bytes far below the limit.
    dir->Total = 1e12;
    CapturedTrace trace(10);
    dir->RefreshPulse(0);
    EXPECT_EQ(dir->Survey().State(), SURVEY_RUNNING);
    // A marker value: the refused refresh must leave Free as it is, so 7 has to survive the next
    // call.
    dir->Free = 7;
    dir->RefreshPulse(0);
    EXPECT_EQ(dir->Free, 7);
    EXPECT_TRUE(trace.Lines("TRACE").join('\n').contains("still processing"));
    ASSERT_TRUE(WaitFor([&] { return dir->Survey().State() == SURVEY_FINISHED; }));
    EXPECT_EQ(dir->Free, double(Large().bytes));

    // Stopping the speeder cancels its walk.
    dir->RefreshPulse(0);
    // This test never calls Ignite, so the stopped flag is cleared by hand before Stop is tried.
    dir->Options.Remove(SPEEDER_STOPPED);
    dir->Stop();
    EXPECT_EQ(dir->Survey().State(), SURVEY_CANCELLED);
}

TEST(FileSpeeder, SizeMissingStateAndLimit)
{
    FakeEngine engine;
    _fssentinel sentinel(nullptr);
    auto* file = new _sfile(&sentinel);
    ASSERT_EQ(sentinel.AddSpeeder(file), _OK);
    const QString path = Tree("file") + "/big.bin";
    file->Path = path;
    file->Total = 1e10;

    // Only the folder exists so far, so the first refresh meets a missing file.
    file->RefreshPulse(0);
    EXPECT_TRUE(file->Missing());
    EXPECT_EQ(file->StateShown(), 1);
    EXPECT_EQ(file->Gauge()->Text(), QStringLiteral("<44>"));
    EXPECT_EQ(file->Free, 0);

    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // The size is beyond 32 bits on purpose; cut to 32 bits it would read 705032704.
    ASSERT_TRUE(big.resize(5000000000LL));  // sparse: no disk needed
    big.close();
    file->RefreshPulse(0);
    EXPECT_FALSE(file->Missing());
    EXPECT_EQ(file->Free, 5000000000.0);
    // 5e9 of 1e10 is 50 percent.
    EXPECT_EQ(file->Gauge()->Progress(), 50u);

    // The limit drops below the file's 5e9 bytes, so the state moves from the normal one to 2.
    file->Total = 4e9;
    file->RefreshPulse(0);
    EXPECT_EQ(file->StateShown(), 2);
    EXPECT_EQ(file->Gauge()->Text(), QStringLiteral("<42>"));
}

TEST(FileSystemSentinel, PageMakesAFolderOrAFileSpeeder)
{
    FakeEngine engine;
    _fssentinel sentinel(nullptr);
    QWidget page;
    page.resize(300, 100);
    ASSERT_TRUE(sentinel.OnCreateDesigner(&page, nullptr, nullptr));
    _speeder* made = nullptr;
    EXPECT_EQ(sentinel.OnDesignerAddSpeeder(made), _ERROR);  // empty path
    const QString folder = Tree("pick");
    // The slash at the end must not produce an empty name; the name is the last part before it.
    sentinel.PathDIR()->setText(folder + "/");
    ASSERT_EQ(sentinel.OnDesignerAddSpeeder(made), _OK);
    ASSERT_NE(qobject_cast<_sdir*>(made), nullptr);
    EXPECT_EQ(made->Name, folder.mid(folder.lastIndexOf('/') + 1));
    // Nothing exists at this path yet, and such a path becomes a file speeder, where the existing
    // folder above became a folder speeder.
    sentinel.PathDIR()->setText(folder + "/later.log");
    ASSERT_EQ(sentinel.OnDesignerAddSpeeder(made), _OK);
    ASSERT_NE(qobject_cast<_sfile*>(made), nullptr);
    EXPECT_EQ(made->Name, QStringLiteral("later.log"));
}

// --- trash ---------------------------------------------------------------------------------

struct TrashTree {
    QString root = Tree("trash");
    TrashCans cans;
    TrashTree()
    {
        cans.Uid = getuid();
        // Only the path is set here; the folder comes into being with the first Put.
        cans.Home = (root + "/home/Trash").toStdString();
        // One mount for each way a can may be laid out: valid shared .Trash, linked .Trash, .Trash
        // without the sticky bit, and the user's own can.
        for (const char* mount : {"/good", "/symlinked", "/unsticky", "/own"}) {
            QDir().mkpath(root + mount);
            cans.TopDirs.push_back((root + mount).toStdString());
        }
    }
    // Writes the pair that makes up one trashed item, the file and its info record. The 10 bytes
    // of the record are not part of the totals the tests expect.
    void Put(const QString& can, const QString& name, qint64 size)
    {
        Write(can + "/files/" + name, size);
        Write(can + "/info/" + name + ".trashinfo", 10);
    }
    QString Uid() const { return QString::number(cans.Uid); }
};

TEST(Trash, ChecksEveryCanAsTheTrashRulesAsk)
{
    TrashTree t;
    // Each can holds a different size, so the total tells which ones were counted: 100 + 1000 +
    // 10000, without the 5000 and 7000 of the refused cans.
    t.Put(t.root + "/home/Trash", "letter.txt", 100);
    // Shared .Trash with the sticky bit: its user folder counts.
    QDir().mkpath(t.root + "/good/.Trash");
    // Set with chmod because the mode mkpath gives is subject to the umask and lacks the sticky
    // bit.
    chmod((t.root + "/good/.Trash").toLocal8Bit().constData(), 01777);
    t.Put(t.root + "/good/.Trash/" + t.Uid(), "a.bin", 1000);
    // A .Trash that is a link to elsewhere is refused.
    QDir().mkpath(t.root + "/elsewhere/" + t.Uid());
    // The target has the sticky bit, so being reached through a link is the only ground left for
    // refusing it.
    chmod((t.root + "/elsewhere").toLocal8Bit().constData(), 01777);
    t.Put(t.root + "/elsewhere/" + t.Uid(), "lured.bin", 5000);
    ASSERT_EQ(symlink((t.root + "/elsewhere").toLocal8Bit().constData(), (t.root + "/symlinked/.Trash").toLocal8Bit().constData()), 0);
    // A .Trash without the sticky bit is refused.
    QDir().mkpath(t.root + "/unsticky/.Trash");
    chmod((t.root + "/unsticky/.Trash").toLocal8Bit().constData(), 0777);
    t.Put(t.root + "/unsticky/.Trash/" + t.Uid(), "b.bin", 7000);
    // The user's own .Trash-$uid counts.
    t.Put(t.root + "/own/.Trash-" + t.Uid(), "c.bin", 10000);

    const auto folders = CheckedTrashFolders(t.cans);
    // The home can, the shared one on /good and the user's own on /own.
    ASSERT_EQ(folders.size(), 3u);
    const TrashTotals totals = QueryTrash(t.cans);
    EXPECT_EQ(totals.Bytes, 100 + 1000 + 10000);
    EXPECT_EQ(totals.Items, 3);

    // Emptying leaves the refused cans and whatever a link in the can points to.
    Write(t.root + "/keep.txt", 5);
    // Emptying has to remove the link itself and leave the file it points to.
    ASSERT_EQ(symlink((t.root + "/keep.txt").toLocal8Bit().constData(),
                      (t.root + "/home/Trash/files/link").toLocal8Bit().constData()), 0);
    EXPECT_TRUE(EmptyTrash(t.cans));
    EXPECT_EQ(QueryTrash(t.cans).Items, 0);
    EXPECT_TRUE(QFile::exists(t.root + "/keep.txt"));
    EXPECT_TRUE(QFile::exists(t.root + "/elsewhere/" + t.Uid() + "/files/lured.bin"));
    EXPECT_TRUE(QFile::exists(t.root + "/unsticky/.Trash/" + t.Uid() + "/files/b.bin"));
}

// Answers every question the same way and counts the questions. It installs itself when built and
// puts the previous prompter back when destroyed, so instances must end in the reverse order of
// their creation.
class AnsweringPrompter : public Prompter {
public:
    explicit AnsweringPrompter(QuestionAnswer answer) : answer_(answer) { previous_ = SetPrompter(this); }
    ~AnsweringPrompter() override { SetPrompter(previous_); }
    QuestionAnswer Ask(const QString&, const QString&, QuestionButtons) override
    {
        ++asked;
        return answer_;
    }
    int asked = 0;

private:
    QuestionAnswer answer_;
    Prompter* previous_ = nullptr;
};

TEST(TrashSpeeder, EmptiesAutomaticallyAtTheLimitAndManuallyOnlyAfterYes)
{
    FakeEngine engine;
    ProbeSentinel sentinel;
    TrashTree t;
    // The speeder works on the fixture's cans by address, and these are the folders the test
    // empties.
    auto* trash = new _strash(&sentinel, &t.cans);
    ASSERT_EQ(sentinel.AddSpeeder(trash), _OK);
    trash->Ignite();
    const QString home = t.root + "/home/Trash";
    // The cans are summed on a worker; the window thread shows what it hands back.
    const auto counted = [&] { return WaitFor([&] { return !trash->Counting(); }); };

    trash->RefreshPulse(0);  // empty: icon 34 and the notice
    EXPECT_TRUE(trash->Counting());
    ASSERT_TRUE(counted());
    EXPECT_EQ(trash->IconMuseum, 34);
    EXPECT_EQ(trash->Gauge()->Text(), QStringLiteral("<40>"));

    // 300 + 200 bytes in 2 items stay far below the limit of 10000 set next.
    t.Put(home, "one.txt", 300);
    t.Put(home, "two.txt", 200);
    trash->Total = 10000;
    trash->RefreshPulse(0);
    ASSERT_TRUE(counted());
    EXPECT_EQ(trash->IconMuseum, 33);
    EXPECT_EQ(trash->Free, 500);
    EXPECT_EQ(trash->ItemCount, 2);
    EXPECT_EQ(trash->TotalLabel()->text(), QStringLiteral("2 <37>"));

    {
        // The block ends this prompter's life before the next one is installed.
        AnsweringPrompter no(IDNO);
        EXPECT_EQ(trash->KERNEL_OnEmpty(true), _CANCEL);
        EXPECT_EQ(no.asked, 1);
        // A refused question starts no new count, so there is nothing to wait for.
        EXPECT_FALSE(trash->Counting());
        EXPECT_TRUE(QFile::exists(home + "/files/one.txt"));
    }
    {
        AnsweringPrompter yes(IDYES);
        EXPECT_EQ(trash->KERNEL_OnEmpty(true), _OK);
        // Emptying starts a count of its own; the icon and text are right only after it has come
        // in.
        ASSERT_TRUE(counted());
        EXPECT_FALSE(QFile::exists(home + "/files/one.txt"));
        EXPECT_EQ(trash->IconMuseum, 34);
        EXPECT_EQ(trash->Gauge()->Text(), QStringLiteral("<40>"));
    }

    // Over the limit with Auto: emptied without asking, the count handed back shows it empty.
    t.Put(home, "big.bin", 2000);
    // 2000 bytes against a limit of 1000 make the coming count trigger the emptying.
    trash->Total = 1000;
    trash->Auto = true;
    // It would answer no, so if the speeder did ask, the file would stay and both checks below
    // would fail.
    AnsweringPrompter never(IDNO);
    trash->RefreshPulse(0);
    ASSERT_TRUE(counted());
    EXPECT_EQ(never.asked, 0);
    EXPECT_FALSE(QFile::exists(home + "/files/big.bin"));
    EXPECT_EQ(trash->IconMuseum, 34);
    EXPECT_TRUE(trash->Missing());
}

// The engine saves right after launch, before the first count is in: the
// icon saved then is the state stored at the last save, not the default,
// and the gauge shows nothing until the count arrives.
TEST(TrashSpeeder, KeepsTheStoredStateUntilTheFirstCount)
{
    struct Case {
        const char* name;
        std::optional<int> stored;
        int untilCounted;
    };
    // Only 33 and 34 are taken over from the settings; any other stored number, or none, leaves
    // the default 33.
    const Case cases[] = {
        {"last seen empty", 34, 34},
        {"last seen full", 33, 33},
        {"nothing stored", std::nullopt, 33},
        {"a foreign icon", 7, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEngine engine;
        ProbeSentinel sentinel;
        TrashTree t;
        t.Put(t.root + "/home/Trash", "one.txt", 300);
        const QString key = QStringLiteral("Sentinels\\probe\\Speeders\\trash");
        // The key is selected again before each direct use of the settings, so the checks do not
        // depend on where LoadOptions or SaveOptions left it.
        engine.settings.SetKey(key);
        if (c.stored) {
            ASSERT_EQ(engine.settings.WriteInteger("IconMuseum", *c.stored), _OK);
        }
        auto* trash = new _strash(&sentinel, &t.cans);
        ASSERT_EQ(sentinel.AddSpeeder(trash), _OK);
        trash->LoadOptions(key, engine.settings);
        trash->Ignite();
        trash->RefreshPulse(0);
        // No events are processed from here to WaitFor, so the next checks see the state before
        // the count even if the worker has already finished.
        ASSERT_TRUE(trash->Counting());

        EXPECT_EQ(trash->IconMuseum, c.untilCounted);
        EXPECT_EQ(trash->FreeLabel()->text(), QString());
        engine.settings.SetKey(key);
        trash->SaveOptions(key, engine.settings);
        engine.settings.SetKey(key);
        EXPECT_EQ(engine.settings.ReadInteger("IconMuseum", -1), c.untilCounted);

        ASSERT_TRUE(WaitFor([&] { return !trash->Counting(); }));
        // One item is in the can, so the count ends at 33 whatever was stored, including a stored
        // 34.
        EXPECT_EQ(trash->IconMuseum, 33);
        EXPECT_EQ(trash->Free, 300);
        EXPECT_EQ(trash->TotalLabel()->text(), QStringLiteral("1 <37>"));
    }
}

// The alert and log step (which also folds Free into Average) runs once per
// count, when the count arrives, never with the previous count's sums.
TEST(TrashSpeeder, EachCountRunsTheAlertAndLogStepOnce)
{
    FakeEngine engine;
    ProbeSentinel sentinel;
    TrashTree t;
    t.Put(t.root + "/home/Trash", "one.txt", 400);
    auto* trash = new _strash(&sentinel, &t.cans);
    ASSERT_EQ(sentinel.AddSpeeder(trash), _OK);
    trash->Ignite();
    trash->Total = 10000;
    double before = 0;
    for (double after : {200.0, 300.0}) {  // (400 + 0) / 2, (400 + 200) / 2
        trash->RefreshPulse(0);
        // In the second round a step run at refresh time, with the old sum of 400, would already
        // show 300 here instead of 200.
        EXPECT_EQ(trash->Average, before);  // untouched while counting
        ASSERT_TRUE(WaitFor([&] { return !trash->Counting(); }));
        EXPECT_EQ(trash->Average, after);
        before = after;
    }
}

// Stopping ends the count at once; a count handed back before the stop is
// not shown, and a speeder deleted with a count queued is left alone.
TEST(TrashSpeeder, StopAndDeleteEndTheCount)
{
    FakeEngine engine;
    ProbeSentinel sentinel;
    TrashTree t;
    t.Put(t.root + "/home/Trash", "one.txt", 300);
    auto* trash = new _strash(&sentinel, &t.cans);
    ASSERT_EQ(sentinel.AddSpeeder(trash), _OK);
    trash->Ignite();
    trash->RefreshPulse(0);
    ASSERT_TRUE(trash->Counting());
    // Sleeping processes no events, so the finished count stays in the queue, which is the
    // situation to test.
    QThread::msleep(200);  // the count is queued by now
    trash->Stop();
    EXPECT_FALSE(trash->Counting());
    // Delivers the queued count after the stop. If it were still accepted, Free would become 300.
    QCoreApplication::processEvents();
    EXPECT_EQ(trash->Free, 0);
    EXPECT_EQ(trash->ItemCount, 0);

    trash->RefreshPulse(0);
    ASSERT_TRUE(trash->Counting());
    QThread::msleep(200);
    sentinel.KillSpeeders();  // deletes without stopping, as the sentinel's end does
    QCoreApplication::processEvents();  // nothing runs on the deleted speeder
}

} // namespace
} // namespace sorvane::test
