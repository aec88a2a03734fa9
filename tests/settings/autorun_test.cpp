// The start-up entry over XDG autostart files, and its check box.
#include "qm_lair.h"
#include "qstring_print.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

using namespace sorvane;

namespace {

// Drives _autorun against real .desktop files below the folders named by XDG_CONFIG_HOME and
// XDG_CONFIG_DIRS. A test usually makes an object with Make, calls Load to take in what is on
// disk, changes Run, and then checks the file or loads a second object from it. The files are the
// shared state: an object does not notice what another one wrote, and a loaded object saves its
// Run once more when destroyed. The order of resets and scope ends is therefore part of what is
// tested.
QString UserFile(const QString& entry) { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/" + entry + ".desktop"; }
// Reads the variable at each call, so "/a:/b" gives "/a/autostart". A test that changes the
// variable must set it back before TearDown, which removes this folder.
QString MachineDir() { return qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':').first() + "/autostart"; }

class AutorunTest : public testing::Test {
protected:
    // Runs after the test body has returned, so files saved by the destructors of its local
    // objects are removed too.
    void TearDown() override
    {
        QDir(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart").removeRecursively();
        QDir(MachineDir()).removeRecursively();
    }
    // Leaves Load to the test, because whether an object was loaded decides what its destruction
    // does to the file.
    std::unique_ptr<_autorun> Make(const QString& entry, _autorunplace place = AUTORUN_USER)
    {
        auto a = std::make_unique<_autorun>();
        a->SetEntry(entry);
        a->SetPlace(place);
        return a;
    }
};

TEST_F(AutorunTest, SwitchingOnAndOffWritesAndRemovesTheEntry)
{
    auto a = Make("Sorvane");
    EXPECT_EQ(a->Load(), _OK);
    EXPECT_FALSE(a->Readonly());
    EXPECT_FALSE(a->Run());
    a->SetRun(false);  // no entry to delete: no error
    EXPECT_FALSE(a->Run());
    EXPECT_FALSE(QFileInfo::exists(UserFile("Sorvane")));

    // The space in the path forces quotes around the program in the Exec line.
    a->SetExe("/opt/My Tools/sorvaned");
    a->SetRun(true);
    ASSERT_TRUE(a->Run());
    const QByteArray text = test::ReadFile(UserFile("Sorvane"));
    EXPECT_TRUE(text.contains("Exec=\"/opt/My Tools/sorvaned\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Type=Application\n"));

    auto b = Make("Sorvane");
    EXPECT_EQ(b->Load(), _OK);
    EXPECT_TRUE(b->Run());
    EXPECT_EQ(b->Exe(), "/opt/My Tools/sorvaned");
    // Deletes the file while a still holds Run as true, which sets up the disagreement checked
    // next.
    b->SetRun(false);
    EXPECT_FALSE(QFileInfo::exists(UserFile("Sorvane")));
    a.reset();  // its last Run (true) was overruled on disk; destruction saves it again
    EXPECT_TRUE(QFileInfo::exists(UserFile("Sorvane")));
}

TEST_F(AutorunTest, AnEntryThatWasNeverLoadedIsLeftAlone)
{
    auto a = Make("Sorvane");
    a->SetExe("/usr/bin/sorvaned");
    ASSERT_EQ(a->Load(), _OK);
    a->SetRun(true);
    a.reset();
    auto unloaded = Make("Sorvane");
    unloaded.reset();  // Run is false, but it never read the entry
    EXPECT_TRUE(QFileInfo::exists(UserFile("Sorvane")));
}

TEST_F(AutorunTest, EmptyExeMeansTheRunningProgram)
{
    auto a = Make("Self");
    ASSERT_EQ(a->Load(), _OK);
    a->SetRun(true);
    // Exe was never set on a, yet b reads a full path: the running program's path is written into
    // the entry, not an empty command.
    auto b = Make("Self");
    ASSERT_EQ(b->Load(), _OK);
    EXPECT_EQ(b->Exe(), QCoreApplication::applicationFilePath());
}

TEST_F(AutorunTest, ExecQuotingRoundTrips)
{
    const char* programs[] = {"/usr/bin/sorvaned", "/opt/a b/sorvaned", "/x/100%/run", "/q/\"quoted\"/$HOME/`x`", "/back\\slash/p"};
    for (const char* p : programs) {
        const QString program = QString::fromUtf8(p);
        const QString exec = _autorun::QuoteExec(program);
        EXPECT_FALSE(exec.contains(u'\n'));
        // The file holds the value with its general escapes; undo them as a reader does.
        const QString unescaped = QString(exec).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        // One backslash becomes four in the file: quoting doubles it and the general escape
        // doubles it again. The replace above takes off one layer, ProgramOfExec the other.
        EXPECT_EQ(_autorun::ProgramOfExec(unescaped), program) << exec.toStdString();
    }
    // A percent sign starts a field code in Exec and is doubled, but it does not call for quotes
    // by itself.
    EXPECT_EQ(_autorun::QuoteExec("/x/100%/run"), "/x/100%%/run");
    EXPECT_EQ(_autorun::QuoteExec("/back\\slash/p"), "\"/back\\\\\\\\slash/p\"");
    // Only the program comes back; the arguments and the field code are dropped.
    EXPECT_EQ(_autorun::ProgramOfExec("sorvaned -trace %U"), "sorvaned");
}

TEST_F(AutorunTest, DisabledEntriesDoNotRun)
{
    const char* files[] = {
        "[Desktop Entry]\nType=Application\nExec=/usr/bin/sorvaned\nHidden=true\n",
        "[Desktop Entry]\nExec=/usr/bin/sorvaned\nX-GNOME-Autostart-enabled=false\n",
        "[Desktop Entry]\nName=No command\n",
        "[Other Group]\nExec=/usr/bin/sorvaned\n",
    };
    for (const char* content : files) {
        QDir().mkpath(QFileInfo(UserFile("Sorvane")).absolutePath());
        QFile f(UserFile("Sorvane"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        // Closing flushes the text to disk before Load reads it.
        f.close();
        auto a = Make("Sorvane");
        // A disabled entry, or one without a command in the right group, still loads as _OK; only
        // Run tells the difference.
        EXPECT_EQ(a->Load(), _OK);
        EXPECT_FALSE(a->Run()) << content;
        a->SetEntry(QString());  // keep the destructor from touching the file
    }
}

TEST_F(AutorunTest, UserEntryOffMasksAMachineEntry)
{
    QDir().mkpath(MachineDir());
    QFile f(MachineDir() + "/Sorvane.desktop");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Desktop Entry]\nType=Application\nExec=/usr/bin/sorvaned\n");
    f.close();

    auto machine = Make("Sorvane", AUTORUN_SYSTEM);
    EXPECT_EQ(machine->Load(), _OK);
    EXPECT_TRUE(machine->Run());

    auto user = Make("Sorvane");
    ASSERT_EQ(user->Load(), _OK);
    // The user object reports the user's own entry only, so the machine's entry does not turn its
    // Run on.
    EXPECT_FALSE(user->Run());
    user->SetRun(true);
    // Deleting the user file here would let the machine entry take effect again, so the file stays
    // and says Hidden=true.
    user->SetRun(false);
    EXPECT_FALSE(user->Run());
    EXPECT_TRUE(test::ReadFile(UserFile("Sorvane")).contains("Hidden=true\n"));
    auto again = Make("Sorvane");
    ASSERT_EQ(again->Load(), _OK);
    EXPECT_FALSE(again->Run());
}

TEST_F(AutorunTest, InvalidEntriesAndPlacesAreReadonly)
{
    for (const char* entry : {"", "../escape", "a/b", ".."}) {
        auto a = Make(QString::fromUtf8(entry));
        EXPECT_EQ(a->Load(), _ERROR) << entry;
        EXPECT_TRUE(a->Readonly());
        a->SetRun(true);  // refused: flips back
        EXPECT_FALSE(a->Run());
        EXPECT_EQ(a->EntryFile(), QString());
    }
    // This is where "../escape" would land if it were joined to the autostart folder unchecked.
    EXPECT_FALSE(QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/escape.desktop"));

    auto once = Make("Sorvane");
    once->SetLaunch(AUTORUN_RUN_ONCE);
    EXPECT_EQ(once->Load(), _ERROR);
    EXPECT_TRUE(once->Readonly());

    auto bad = Make("Sorvane");
    bad->SetPlace(static_cast<_autorunplace>(7));
    EXPECT_EQ(bad->Load(), _ERROR);
    EXPECT_TRUE(bad->Readonly());
}

TEST_F(AutorunTest, FailuresPutRunBack)
{
    // The entry's file name is taken by a folder: it cannot be read, and
    // writing fails, so Run stays off.
    ASSERT_TRUE(QDir().mkpath(UserFile("Blocked") + "/inside"));
    auto a = Make("Blocked");
    EXPECT_EQ(a->Load(), _ERROR);
    // A failure on disk does not make the object readonly, unlike an invalid entry or place.
    EXPECT_FALSE(a->Readonly());
    a->SetRun(true);
    EXPECT_FALSE(a->Run());
    // A start-up folder that cannot be opened: switching on flips back too.
    const QString blocker = test::WriteScratchFile("not-a-folder", "x");
    // The blocker is a plain file, so no folder can exist or be created below it.
    qputenv("XDG_CONFIG_DIRS", (blocker + "/etc").toUtf8());
    auto machine = Make("Sorvane", AUTORUN_SYSTEM);
    EXPECT_EQ(machine->Load(), _ERROR);
    machine->SetRun(true);
    EXPECT_FALSE(machine->Run());
    machine->SetEntry(QString());
    // Must come before TearDown, which would otherwise look for the machine folder below the
    // blocker.
    qputenv("XDG_CONFIG_DIRS", (test::ScratchDir() + "/xdg-config-dirs").toUtf8());
    QDir(UserFile("Blocked")).removeRecursively();
}

TEST_F(AutorunTest, CheckboxMirrorsRunAndSetsItByClicks)
{
    auto a = Make("Sorvane");
    a->SetExe("/usr/bin/sorvaned");
    ASSERT_EQ(a->Load(), _OK);
    auto box = std::make_unique<QCheckBox>();
    // Starts opposite to Run, so the check below proves that attaching the box updates it.
    box->setChecked(true);
    a->SetCheckbox(box.get());
    EXPECT_EQ(a->Checkbox(), box.get());
    EXPECT_FALSE(box->isChecked());

    box->click();
    EXPECT_TRUE(a->Run());
    EXPECT_TRUE(QFileInfo::exists(UserFile("Sorvane")));
    a->SetRun(false);
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(QFileInfo::exists(UserFile("Sorvane")));

    // A click that cannot be saved shows the real state again.
    ASSERT_TRUE(QDir().mkpath(UserFile("Sorvane") + "/inside"));
    box->click();
    EXPECT_FALSE(a->Run());
    EXPECT_FALSE(box->isChecked());
    // Clears the way for the last SetRun, which has to write a file under this name.
    QDir(UserFile("Sorvane")).removeRecursively();

    box.reset();
    EXPECT_EQ(a->Checkbox(), nullptr);
    a->SetRun(true);  // no box any more: nothing to mirror into
    EXPECT_TRUE(a->Run());
}

} // namespace
