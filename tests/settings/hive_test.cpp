// The settings hive: the rules every hive follows (checked on the file hive
// and the in-memory hive alike), then what only the file hive does: file
// modes, foreign files, a writer killed inside a batch, two processes.
#include "hive.h"
#include "qstring_print.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace sorvane;

namespace {

// Puts keys and values into a Hive and reads them back, alone or grouped by HiveBatch. The
// HiveRules tests get a new hive from SetUp for each test and kind, so they share no data. The
// FileHive tests choose their own path through NewHivePath, reach behind the hive with sqlite3 or
// chmod, and start a helper process that holds the lock, gets killed or writes at the same time.
// Block ends matter in them: they close a hive or end a batch, and the checks that follow rely on
// it.
int g_fileCounter = 0;

// Gives every call a folder of its own (h1, h2 and so on), so no test meets another's hive or
// journal. The folder is not created here; opening the hive with writing allowed does that.
QString NewHivePath() { return test::ScratchDir() + QStringLiteral("/hives/h%1/test.hive").arg(++g_fileCounter); }

enum class Kind { File, Memory };

// GoogleTest finds this function by the type of its argument and uses it to print the parameter in
// messages.
void PrintTo(Kind kind, std::ostream* os) { *os << (kind == Kind::File ? "file hive" : "memory hive"); }

class HiveRules : public testing::TestWithParam<Kind> {
protected:
    // A failed ASSERT here keeps GoogleTest from running the test body, so the tests can use hive
    // without a null check.
    void SetUp() override
    {
        if (GetParam() == Kind::File) {
            QString error;
            hive = OpenFileHive(NewHivePath(), true, &error);
            ASSERT_TRUE(hive) << error.toStdString();
        } else {
            hive = NewMemoryHive();
        }
    }
    std::unique_ptr<Hive> hive;
};

TEST_P(HiveRules, TypedValuesRoundTrip)
{
    // The binary case passes its length of 8, because the literal begins with zero bytes and would
    // otherwise be taken as empty.
    const struct {
        const char* name;
        HiveValue value;
    } cases[] = {
        {"text", HiveValue::String(QStringLiteral("Grüße \"quoted\" \\ back"))},
        {"empty text", HiveValue::String(QString())},
        {"expand", HiveValue::ExpandString(QStringLiteral("%HOME%/x"))},
        {"hotkey", HiveValue::Dword(0xC0000057u)},
        {"zero", HiveValue::Dword(0)},
        {"max", HiveValue::Dword(0xFFFFFFFFu)},
        {"double", HiveValue::Binary(QByteArray("\x00\x00\x00\x00\x00\x00\xf8\x3f", 8))},
        {"empty binary", HiveValue::Binary(QByteArray())},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(hive->WriteValue("Software\\Test", c.name, c.value)) << c.name;
    // Reading starts only after all writes are done, so a write that damaged a neighbouring value
    // would show up.
    for (const auto& c : cases) {
        const auto read = hive->ReadValue("Software\\Test", c.name);
        ASSERT_TRUE(read.has_value()) << c.name;
        EXPECT_EQ(*read, c.value) << c.name;
    }
    // An overwrite may change the type.
    ASSERT_TRUE(hive->WriteValue("Software\\Test", "zero", HiveValue::String("now text")));
    EXPECT_EQ(hive->ReadValue("Software\\Test", "zero"), HiveValue::String("now text"));
    // A default-made HiveValue is refused, and the refused write leaves no value behind.
    EXPECT_FALSE(hive->WriteValue("Software\\Test", "none", HiveValue{}));
    EXPECT_FALSE(hive->ReadValue("Software\\Test", "none").has_value());
}

TEST_P(HiveRules, NamesIgnoreCaseKeepSpellingAndEnumerateFolded)
{
    ASSERT_TRUE(hive->WriteValue("Software\\Options", "Update", HiveValue::Dword(1000)));
    // Reaches the same key and value in another case: the data changes from 1000 to 500, while the
    // first spelling stays.
    ASSERT_TRUE(hive->WriteValue("SOFTWARE\\options", "UPDATE", HiveValue::Dword(500)));
    // Backslashes at the start and end of a path are ignored.
    EXPECT_EQ(hive->ReadValue("\\software\\OPTIONS\\", "update"), HiveValue::Dword(500));
    EXPECT_EQ(hive->SubKeys("software"), QStringList{"Options"});
    EXPECT_EQ(hive->ValueNames("Software\\Options"), QStringList{"Update"});
    EXPECT_EQ(hive->CountValues("Software\\OPTIONS"), 1);

    for (const char* name : {"beta", "Alpha", "gamma", "ÄRGER", "Zeta", "delta"})
        ASSERT_TRUE(hive->CreateKey(QStringLiteral("List\\") + QString::fromUtf8(name)));
    // The order follows the case-folded names by character code, not a language's alphabet: "beta"
    // comes after "Alpha", and the folded "ä" comes after "z".
    EXPECT_EQ(hive->SubKeys("list"), (QStringList{"Alpha", "beta", "delta", "gamma", "Zeta", "ÄRGER"}));
}

TEST_P(HiveRules, KeysAreCreatedOnWriteOnly)
{
    EXPECT_FALSE(hive->KeyExists("Software\\Missing"));
    EXPECT_FALSE(hive->ReadValue("Software\\Missing", "x").has_value());
    EXPECT_TRUE(hive->SubKeys("Software\\Missing").isEmpty());
    EXPECT_EQ(hive->CountValues("Software\\Missing"), 0);
    // Deleting a value that is not there counts as success, and it must not create the key on the
    // way.
    EXPECT_TRUE(hive->DeleteValue("Software\\Missing", "x"));
    EXPECT_FALSE(hive->KeyExists("Software"));

    ASSERT_TRUE(hive->WriteValue("Software\\A\\B", "v", HiveValue::Dword(1)));
    EXPECT_TRUE(hive->KeyExists("Software"));
    EXPECT_TRUE(hive->KeyExists("Software\\A"));
    ASSERT_TRUE(hive->DeleteValue("Software\\A\\B", "V"));
    EXPECT_FALSE(hive->ReadValue("Software\\A\\B", "v").has_value());
    // A key outlives its last value; only DeleteTree removes it.
    EXPECT_TRUE(hive->KeyExists("Software\\A\\B"));
}

TEST_P(HiveRules, DeleteTreeRemovesOnlyTheSubtree)
{
    ASSERT_TRUE(hive->WriteValue("P\\Options\\TrayContainer", "Count", HiveValue::Dword(2)));
    ASSERT_TRUE(hive->WriteValue("P\\Options\\TrayContainer\\0", "Color", HiveValue::Dword(1)));
    ASSERT_TRUE(hive->WriteValue("P\\Options\\TrayContainer\\1\\Deep", "Color", HiveValue::Dword(2)));
    // Tray is a sibling whose name is the beginning of TrayContainer, so it has to survive
    // although the two paths start alike.
    ASSERT_TRUE(hive->WriteValue("P\\Options\\Tray", "Keep", HiveValue::Dword(3)));
    ASSERT_TRUE(hive->WriteValue("P\\Options", "Update", HiveValue::Dword(4)));

    ASSERT_TRUE(hive->DeleteTree("p\\OPTIONS\\traycontainer"));
    EXPECT_FALSE(hive->KeyExists("P\\Options\\TrayContainer"));
    EXPECT_FALSE(hive->KeyExists("P\\Options\\TrayContainer\\1\\Deep"));
    EXPECT_EQ(hive->SubKeys("P\\Options"), QStringList{"Tray"});
    EXPECT_EQ(hive->ReadValue("P\\Options\\Tray", "Keep"), HiveValue::Dword(3));
    EXPECT_EQ(hive->ReadValue("P\\Options", "Update"), HiveValue::Dword(4));
    // Recreating the deleted key finds none of its old values.
    ASSERT_TRUE(hive->CreateKey("P\\Options\\TrayContainer\\0"));
    // Values left behind by the delete would show up here again under the new key.
    EXPECT_EQ(hive->CountValues("P\\Options\\TrayContainer\\0"), 0);

    // A missing tree counts as deleted, and its missing parent is not created.
    EXPECT_TRUE(hive->DeleteTree("P\\Nothing\\Here"));
    EXPECT_FALSE(hive->KeyExists("P\\Nothing"));
    // The root itself cannot be deleted, so a path of nothing but separators does not empty the
    // hive.
    EXPECT_FALSE(hive->DeleteTree("\\"));
    EXPECT_TRUE(hive->KeyExists("P\\Options"));
}

TEST_P(HiveRules, NestedBatchesCommitAtTheOutermostEndOnly)
{
    ASSERT_TRUE(hive->WriteValue("B", "v", HiveValue::Dword(1)));
    {
        HiveBatch outer(*hive);
        ASSERT_TRUE(outer.Started());
        ASSERT_TRUE(hive->WriteValue("B", "v", HiveValue::Dword(2)));
        {
            HiveBatch inner(*hive);
            ASSERT_TRUE(hive->WriteValue("B\\Inner", "w", HiveValue::Dword(3)));
            EXPECT_TRUE(inner.Commit());
        }
        // The inner commit only brings the depth from 2 back to 1; nothing is final until the
        // outer one commits.
        EXPECT_EQ(hive->BatchDepth(), 1);
        // Reads inside a batch see its own uncommitted writes.
        EXPECT_EQ(hive->ReadValue("B\\Inner", "w"), HiveValue::Dword(3));
        EXPECT_TRUE(outer.Commit());
    }
    EXPECT_EQ(hive->ReadValue("B", "v"), HiveValue::Dword(2));
    EXPECT_EQ(hive->ReadValue("B\\Inner", "w"), HiveValue::Dword(3));

    // An inner batch that ends without commit dooms the outer one.
    {
        HiveBatch outer(*hive);
        ASSERT_TRUE(hive->WriteValue("B", "v", HiveValue::Dword(9)));
        ASSERT_TRUE(hive->DeleteTree("B\\Inner"));
        { HiveBatch inner(*hive); }
        // The inner batch above ended without Commit, so the outer one reports failure although it
        // asks to commit.
        EXPECT_FALSE(outer.Commit());
    }
    EXPECT_EQ(hive->BatchDepth(), 0);
    // The value is 2 from the first batch, not 9, and the deleted B\Inner is back as well: the
    // rollback covers deletes too.
    EXPECT_EQ(hive->ReadValue("B", "v"), HiveValue::Dword(2));
    EXPECT_EQ(hive->ReadValue("B\\Inner", "w"), HiveValue::Dword(3));
    // No batch is open any more, so there is nothing to end.
    EXPECT_FALSE(hive->EndBatch(true));
}

// The lambda supplies the last part of each test name, which GoogleTest restricts to letters,
// digits and underscores; the text from PrintTo contains a space.
INSTANTIATE_TEST_SUITE_P(Both, HiveRules, testing::Values(Kind::File, Kind::Memory),
                         [](const auto& info) { return info.param == Kind::File ? "File" : "Memory"; });

// --- the file hive ---------------------------------------------------------

mode_t ModeOf(const QString& path)
{
    struct stat st {};
    // The mask drops the file type and keeps the permission bits. A failed stat gives 0, which
    // matches neither 0600 nor 0700, so a missing file fails the comparison.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(FileHive, IsPrivateAndPersists)
{
    const QString path = NewHivePath();
    {
        auto hive = OpenFileHive(path, true);
        ASSERT_TRUE(hive);
        // The write brings the journal into being. Its mode has to be checked inside this block,
        // since SQLite normally removes the journal when the last connection closes.
        ASSERT_TRUE(hive->WriteValue("Software\\Sorvane", "Name", HiveValue::String("kept")));
        // Write-ahead journal, as private as the hive itself.
        EXPECT_EQ(ModeOf(path + "-wal"), 0600u);
    }
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(ModeOf(QFileInfo(path).absolutePath()), 0700u);
    // Opened with false, the hive can be read, but the write below is refused.
    auto again = OpenFileHive(path, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ReadValue("software\\sorvane", "name"), HiveValue::String("kept"));
    EXPECT_FALSE(again->WriteValue("Software", "x", HiveValue::Dword(1)));
}

TEST(FileHive, RefusesWhatIsNotAHive)
{
    QString error;
    EXPECT_FALSE(OpenFileHive(test::ScratchDir() + "/absent/none.hive", false, &error));

    const QString garbage = test::WriteScratchFile("garbage.hive", QByteArray(4096, 'x'));
    EXPECT_FALSE(OpenFileHive(garbage, true, &error));
    // The failed open must leave the file byte for byte as it was, even though writing was asked
    // for.
    EXPECT_EQ(test::ReadFile(garbage), QByteArray(4096, 'x'));

    // Another program's database is left alone.
    const QString foreign = test::ScratchDir() + "/foreign.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(foreign).constData(), &db), SQLITE_OK);
    // This makes the file a valid database with a table, so only its content can tell it from a
    // hive.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    EXPECT_FALSE(OpenFileHive(foreign, true, &error));
    EXPECT_TRUE(error.contains("not a settings hive")) << error.toStdString();
}

TEST(FileHive, ReadOnlyFileIsRefusedForWriting)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    const QString path = NewHivePath();
    // The temporary hive is closed at the end of this statement, leaving a file on disk with no
    // connection open when its mode changes.
    ASSERT_TRUE(OpenFileHive(path, true));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0400), 0);
    QString error;
    EXPECT_FALSE(OpenFileHive(path, true, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(FileHive, ValueStoredWithAMismatchedTypeReadsAsMissing)
{
    const QString path = NewHivePath();
    auto hive = OpenFileHive(path, true);
    ASSERT_TRUE(hive);
    ASSERT_TRUE(hive->WriteValue("K", "dword", HiveValue::Dword(5)));
    ASSERT_TRUE(hive->WriteValue("K", "text", HiveValue::String("x")));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    // Only the data column is changed: the number becomes text and the text becomes a one-byte
    // blob. The hive sees this through its own open connection.
    ASSERT_EQ(sqlite3_exec(db,
                           "UPDATE vals SET data='five' WHERE folded='dword';"
                           "UPDATE vals SET data=x'00' WHERE folded='text';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_FALSE(hive->ReadValue("K", "dword").has_value());
    EXPECT_FALSE(hive->ReadValue("K", "text").has_value());
}

QString ChildProgram() { return QStringLiteral(HIVE_CHILD_PATH); }

TEST(FileHive, WriterKilledInsideABatchLeavesThePreviousStateWhole)
{
    const QString path = NewHivePath();
    {
        auto hive = OpenFileHive(path, true);
        ASSERT_TRUE(hive);
        HiveBatch batch(*hive);
        ASSERT_TRUE(hive->WriteValue("Crash", "A", HiveValue::String("before")));
        ASSERT_TRUE(hive->WriteValue("Crash\\Keep\\Deep", "B", HiveValue::Dword(1)));
        ASSERT_TRUE(batch.Commit());
    }
    QProcess child;
    child.start(ChildProgram(), {path, "hang"});
    ASSERT_TRUE(child.waitForStarted());
    // The child prints only after its batch has begun and its writes were made, so the kill lands
    // inside an open transaction.
    ASSERT_TRUE(child.waitForReadyRead(10000)) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.readAllStandardOutput(), QByteArray("ready\n"));
    child.kill();  // SIGKILL: no chance to roll back
    ASSERT_TRUE(child.waitForFinished());

    auto hive = OpenFileHive(path, true);
    ASSERT_TRUE(hive);
    EXPECT_EQ(hive->ReadValue("Crash", "A"), HiveValue::String("before"));
    EXPECT_FALSE(hive->ReadValue("Crash", "New").has_value());
    // The child had deleted the tree above this value; its return shows that the delete was undone
    // with the rest.
    EXPECT_EQ(hive->ReadValue("Crash\\Keep\\Deep", "B"), HiveValue::Dword(1));
    // The dead writer holds no lock.
    EXPECT_TRUE(hive->WriteValue("Crash", "A", HiveValue::String("after")));
}

// Another process holds the write lock for longer than a save can wait: the
// batch waits once, then refuses every write at once and rolls back.
TEST(FileHive, LockedHiveAbortsTheWholeBatchAfterOneWait)
{
    const QString path = NewHivePath();
    auto hive = OpenFileHive(path, true);
    ASSERT_TRUE(hive);
    ASSERT_TRUE(hive->WriteValue("Crash", "A", HiveValue::String("before")));

    QProcess child;
    child.start(ChildProgram(), {path, "hang"});
    ASSERT_TRUE(child.waitForStarted());
    // From here until the kill the child holds the write lock that it took in BeginBatch.
    ASSERT_TRUE(child.waitForReadyRead(10000)) << child.readAllStandardError().toStdString();

    QElapsedTimer clock;
    clock.start();
    {
        HiveBatch batch(*hive);
        EXPECT_FALSE(batch.Started());
        EXPECT_TRUE(hive->BatchDoomed());
        // Taken after the batch was constructed, so the single wait for the lock is not part of
        // the measured time.
        const qint64 begun = clock.elapsed();
        int written = 0;
        for (int i = 0; i < 500; ++i)
            written += hive->WriteValue("Save", QString::number(i), HiveValue::Dword(uint32_t(i))) ? 1 : 0;
        EXPECT_EQ(written, 0);
        // Without a transaction every write would wait for the lock again.
        EXPECT_LT(clock.elapsed() - begun, kHiveBusyWaitMs);
        EXPECT_FALSE(batch.Commit());
        EXPECT_FALSE(hive->ErrorText().isEmpty());
    }
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    // A batch that could not start still counts as open until its scope ends, and then has to
    // bring the depth back to 0.
    EXPECT_EQ(hive->BatchDepth(), 0);
    EXPECT_EQ(hive->CountValues("Save"), 0);
    EXPECT_EQ(hive->ReadValue("Crash", "A"), HiveValue::String("before"));
    // Once the lock is gone the next batch works.
    HiveBatch next(*hive);
    EXPECT_TRUE(next.Started());
    EXPECT_TRUE(hive->WriteValue("Save", "0", HiveValue::Dword(0)));
    EXPECT_TRUE(next.Commit());
}

TEST(FileHive, TwoProcessesStayConsistent)
{
    const QString path = NewHivePath();
    auto hive = OpenFileHive(path, true);
    ASSERT_TRUE(hive);
    ASSERT_TRUE(hive->WriteValue("Pair", "A", HiveValue::Dword(0)));
    ASSERT_TRUE(hive->WriteValue("Pair", "B", HiveValue::Dword(0)));

    QProcess pairs, fill;
    pairs.start(ChildProgram(), {path, "pairs", "150"});
    fill.start(ChildProgram(), {path, "fill", "Child", "150"});
    ASSERT_TRUE(pairs.waitForStarted() && fill.waitForStarted());
    // Meanwhile this process writes too, and every batch-read sees whole pairs.
    int mismatches = 0, i = 0;
    // Runs until both children have ended, so this process writes alongside them the whole time.
    while (pairs.state() != QProcess::NotRunning || fill.state() != QProcess::NotRunning) {
        ASSERT_TRUE(hive->WriteValue("Parent", QString::number(i++), HiveValue::Dword(1)));
        HiveBatch batch(*hive);
        // Both reads lie in one batch, so a commit by the child cannot fall between them and show,
        // say, A as 7 and B as 6.
        if (hive->ReadValue("Pair", "A") != hive->ReadValue("Pair", "B"))
            ++mismatches;
        batch.Commit();
        // The short waits let QProcess notice that a child has ended, as no event loop runs here,
        // and leave the lock free for a moment.
        pairs.waitForFinished(1);
        fill.waitForFinished(1);
    }
    EXPECT_EQ(pairs.exitCode(), 0) << pairs.readAllStandardError().toStdString();
    EXPECT_EQ(fill.exitCode(), 0) << fill.readAllStandardError().toStdString();
    EXPECT_EQ(mismatches, 0);
    // The child counts from 1 to 150, so the last pair wins; the fill child wrote the names 0 to
    // 149, which makes 150 values.
    EXPECT_EQ(hive->ReadValue("Pair", "A"), HiveValue::Dword(150));
    EXPECT_EQ(hive->CountValues("Child"), 150);
    // i grew by one with each write under a new name, so a lost write would make the count too
    // small.
    EXPECT_EQ(hive->CountValues("Parent"), i);
}

TEST(HiveLocations, FollowTheXdgFolders)
{
    EXPECT_EQ(UserHivePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/sorvane/user.hive");
    // Kept and put back at the end, because other tests in this process read the same variable.
    const QByteArray saved = qgetenv("XDG_CONFIG_DIRS");
    // The relative folder and the empty part between the two colons are skipped, so /opt/first is
    // the first one that counts.
    qputenv("XDG_CONFIG_DIRS", "relative/ignored::/opt/first:/opt/second");
    EXPECT_EQ(MachineHivePath(), "/opt/first/sorvane/system.hive");
    // An empty list falls back to /etc/xdg.
    qputenv("XDG_CONFIG_DIRS", "");
    EXPECT_EQ(MachineHivePath(), "/etc/xdg/sorvane/system.hive");
    qputenv("XDG_CONFIG_DIRS", saved);
}

} // namespace
