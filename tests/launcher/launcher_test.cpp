// The launcher as a user meets it: a copy of sorvanectl beside a fake engine
// that records the arguments it received.
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

using namespace sorvane::test;

namespace {

// Runs the real launcher as a separate process and compares its output, exit code and the
// arguments it passes on with fixed expectations. SetUp copies sorvanectl into the scratch folder,
// InstallFakeEngine puts a shell script named sorvaned where a test wants it, and Launch runs the
// one and collects what the other recorded. The record file connects them: its path travels in
// SORVANE_FAKE_RECORD, and its existence means that the engine ran. A last test needs no process
// and checks the command lines in the README.
const char* const kUsage =
    "Usage: sorvanectl [-flags]\n"
    "      flags:\n"
    "            -logfile=<file>     : sets logfile name\n"
    "            -trace=<level>      : sets log tracing level\n"
    "            -td=<options>       : Drive Speeders options\n"
    "                                  0 - all Drives in own threads\n"
    "                                  1 - all Drives in in main thread\n"
    "                                  2 - only Network Drives in own threads\n"
    "            -docking=<boolean>  : switch on/off docking mode of Sorvane\n"
    "                                  (default: TRUE)\n"
    "            -unlink=<name>      : unlinks Speeder from Sorvane session\n"
    "                                  (see help file for valid names)\n"
    "            -unplug=<Sentinel>  : unplugs Sentinel\n"
    "                                  0 - Drive Sentinel\n"
    "                                  1 - CPU Sentinel\n"
    "                                  2 - Memory Sentinel\n"
    "                                  3 - FSR Sentinel\n"
    "                                  4 - Audio Sentinel\n"
    "                                  5 - System Sentinel\n"
    "                                  6 - IP Sentinel\n"
    "                                  7 - NT Sentinel\n"
    "                                  8 - Process Sentinel\n"
    "                                  9 - Alert Sentinel\n"
    "                                  10 - Log Sentinel\n"
    "                                  11 - Mail Sentinel\n"
    "                                  12 - File System Sentinel\n"
    "                                  13 - LAN Sentinel\n"
    "                                  14 - Net Sentinel\n"
    "                                  15 - Kernel Sentinel\n"
    "                                  16 - Modem Sentinel\n"
    "                                  17 - Alarm Sentinel\n"
    "                                  18 - Motherboard Sentinel\n"
    "                                  19 - Desktop Sentinel\n"
    "                                  20 - Sorvane Sentinel\n"
    "            -help               : this screen\n";

const QString kBanner = QStringLiteral("Sorvane Talvik v1.9.16 build:1\n\n");

struct LaunchResult {
    int exitCode = -1;
    QString output;
    QStringList engineArgs;  // empty list and engineStarted false: not started
    bool engineStarted = false;
};

class LauncherTest : public ::testing::Test {
protected:
    // Working on a copy leaves it to each test whether an engine lies beside the launcher.
    // QFile::copy carries the execute permission over but does not overwrite, so the assertion
    // fails if a copy is already there.
    void SetUp() override
    {
        folder = ScratchDir() + "/bin";
        QDir().mkpath(folder);
        launcher = folder + "/sorvanectl";
        ASSERT_TRUE(QFile::copy(BinDir() + "/sorvanectl", launcher));
        record = ScratchDir() + "/engine-args";
    }

    void InstallFakeEngine(const QString& where)
    {
        QDir().mkpath(where);
        const QString engine = where + "/sorvaned";
        QFile script(engine);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes one argument per line to a temporary name and renames it when done, so
        // Launch cannot see a half-written record. The quoted "$@" keeps an argument with blanks
        // on one line, and without arguments an empty record is still created.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$SORVANE_FAKE_RECORD.tmp\"\n"
                     "mv \"$SORVANE_FAKE_RECORD.tmp\" \"$SORVANE_FAKE_RECORD\"\n");
        script.close();
        // A file created by QFile is not executable, and the launcher could not start the script
        // without this.
        QFile::setPermissions(engine, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    LaunchResult Launch(const QStringList& args, const QString& path = "/usr/bin:/bin")
    {
        // Many launches share one record path, and a leftover record would pass for a started
        // engine.
        QFile::remove(record);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SORVANE_FAKE_RECORD", record);
        // PATH is replaced, not extended, so an installed engine cannot be picked up by chance.
        // The script itself still needs an entry where mv is found.
        env.insert("PATH", path);
        p.setProcessEnvironment(env);
        // The current folder is the scratch folder, above the one holding the launcher, which lets
        // a test put an engine in one and not the other.
        p.setWorkingDirectory(ScratchDir());
        p.start(launcher, args);
        p.waitForFinished(20000);
        LaunchResult r;
        r.exitCode = p.exitCode();
        r.output = QString::fromLocal8Bit(p.readAllStandardOutput());
        // The launcher may be gone before the engine has written its record, so after a reported
        // start the record is awaited for up to ten seconds.
        if (r.output.endsWith("Sorvane engine started\n")) {
            QElapsedTimer t;
            t.start();
            while (!QFile::exists(record) && t.elapsed() < 10000)
                QThread::msleep(10);
        } else {
            // Nothing should come, but an engine started by mistake gets a moment to leave its
            // record and be noticed.
            QThread::msleep(50);
        }
        r.engineStarted = QFile::exists(record);
        // Skipping empty parts removes the one after the last line end; an empty argument would
        // vanish with it.
        r.engineArgs = QString::fromUtf8(ReadFile(record)).split('\n', Qt::SkipEmptyParts);
        return r;
    }

    QString folder, launcher, record;
};

} // namespace

TEST_F(LauncherTest, CommandLinesTable)
{
    InstallFakeEngine(folder);
    const QString started = kBanner + "Sorvane engine started\n";
    const struct {
        // The arguments as typed. A list is split for the engine, so "-unplug=1,7" becomes
        // "-UNPLUG=1" and "-UNPLUG=7", and "-td=2" is passed on as "-TD:2".
        QStringList args;
        // Errors add up over the options, as with x and 99, but within one list the first bad
        // index ends it: of "2,21,x,4" only 21 is reported. The usage text follows the errors
        // once.
        QString output;
        // One for a bad command line; -help gives 0 even with a wrong -td=9 after it.
        int exitCode;
        QStringList engineArgs;
        bool engineStarted;
    } cases[] = {
        {{}, started, 0, {}, true},
        {{"-unplug=1,7", "-trace=10"}, started, 0, {"-UNPLUG=1", "-UNPLUG=7", "-TRACE=10"}, true},
        {{"-td=2", "-Docking=No"}, started, 0, {"-TD:2", "/docking=No"}, true},
        {{"-logfile=trace.txt", "-trace=10"}, started, 0, {"/logfile=trace.txt", "-TRACE=10"}, true},
        {{"-unlink=My CPU"}, started, 0, {"-UNLINK=My CPU"}, true},  // one argument, blanks kept
        {{"-foo", "-td:0"}, started, 0, {"-TD:0"}, true},             // a trigger is ignored
        {{"-td=3"}, kBanner + "ERROR: Thread Drive options invalid: \"3\"\n" + kUsage, 1, {}, false},
        {{"-td=x"}, kBanner + "ERROR: Thread Drive options invalid: \"x\"\n" + kUsage, 1, {}, false},
        {{"-unplug=2,21,x,4"}, kBanner + "ERROR: Sentinel Index out of range: \"21\"\n" + kUsage, 1, {}, false},
        {{"-unplug=-1"}, kBanner + "ERROR: Sentinel Index out of range: \"-1\"\n" + kUsage, 1, {}, false},
        {{"-unplug=x", "-unplug=99", "-td=1"},
         kBanner + "ERROR: Sentinel index invalid: \"x\"\nERROR: Sentinel Index out of range: \"99\"\n" + kUsage, 1, {}, false},
        {{"-docking=maybe"}, kBanner + "ERROR: invalid boolean for DOCKING\n" + kUsage, 1, {}, false},
        {{"-foo=1"}, kBanner + "ERROR: invalid option \"FOO\"\n" + kUsage, 1, {}, false},
        {{"word"}, kBanner + "ERROR: \"\" not supported\n" + kUsage, 1, {}, false},
        {{"-about"}, kBanner + "ERROR: \"ABOUT\" not supported\n" + kUsage, 1, {}, false},
        {{"-trace=high"}, kBanner + "ERROR: Debug level \"high\" invalid\n" + kUsage, 1, {}, false},
        {{"-trace"}, kBanner + "ERROR: Debug level \"\" invalid\n" + kUsage, 1, {}, false},
        {{"-td=1", "-help", "-td=9"}, kBanner + kUsage, 0, {}, false},
        {{"-"}, kBanner + "ERROR: option or trigger undefined\n" + kUsage, 1, {}, false},
        {{"-docking="}, kBanner + "ERROR: option value undefined\n" + kUsage, 1, {}, false},
    };
    for (const auto& c : cases) {
        // Names the command line in each failure, since all cases share the checks below.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const LaunchResult r = Launch(c.args);
        EXPECT_EQ(r.output.toStdString(), c.output.toStdString());
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.engineStarted, c.engineStarted);
        EXPECT_EQ(r.engineArgs, c.engineArgs);
    }
}

TEST_F(LauncherTest, EngineFoundInPathButNeverInTheCurrentFolder)
{
    // Only in the current folder (the scratch folder) and via a relative PATH entry.
    InstallFakeEngine(ScratchDir());
    // The "." entry leads to the scratch folder, where an engine does lie, so the error shows that
    // the relative entry was passed over.
    LaunchResult r = Launch({}, ".:/usr/bin");
    EXPECT_EQ(r.output, kBanner + "ERROR: could not run Sorvane engine: error=2, \"No such file or directory\"\n");
    // A failed start has its own exit code, apart from the 1 for bad options.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.engineStarted);

    InstallFakeEngine(ScratchDir() + "/elsewhere");
    // An absolute PATH entry is accepted, and the engine still lying in the current folder changes
    // nothing.
    r = Launch({"-td=1"}, "/usr/bin:" + ScratchDir() + "/elsewhere");
    EXPECT_EQ(r.output, kBanner + "Sorvane engine started\n");
    EXPECT_EQ(r.engineArgs, QStringList{"-TD:1"});
}

// The engine takes the log file only when it is named before the trace level:
// every command line the README shows with both must name them in that order.
TEST(LauncherReadme, ExamplesNameTheLogFileBeforeTheTraceLevel)
{
    const QString readme = QString::fromUtf8(ReadFile(SourceDir() + "/README.md"));
    ASSERT_FALSE(readme.isEmpty());
    int examples = 0;
    for (const QString& line : readme.split('\n')) {
        const qsizetype log = line.indexOf("-logfile"), trace = line.indexOf("-trace");
        // Counts only lines that begin with the command itself and name both options; indexOf
        // gives -1 for an option that is absent.
        if (!line.trimmed().startsWith("sorvanectl ") || log < 0 || trace < 0)
            continue;
        ++examples;
        EXPECT_LT(log, trace) << line.toStdString();
    }
    // Without this the test would pass on a README that shows no such command line.
    EXPECT_GT(examples, 0);
}
