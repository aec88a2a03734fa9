/*
 * Checks the trace component: which lines pass the level, how they look, and where they go. Each
 * fixture test gives its own component a file as the console, writes lines, then reads the file
 * back and takes lines apart with one shared pattern. Log file name and logging are set before
 * debugging is switched on, because switching it on opens the log and writes the start lines. The
 * scope test borrows the process-wide instance and restores it, and the fatal case runs in a child
 * process.
 */
#include "qm_trace.h"
#include "qm_core.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace sorvane;
using sorvane::test::ReadFile;
using sorvane::test::ScratchDir;

namespace {

// A trace component whose console is a file we can read back.
struct TraceFixture : ::testing::Test {
    void SetUp() override
    {
        consolePath = ScratchDir() + "/console.txt";
        // Truncated on opening, so lines left by an earlier test cannot be read as new ones.
        consoleFd = ::open(consolePath.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(consoleFd, 0);
        debug.SetConsoleDescriptor(consoleFd);
    }
    void TearDown() override
    {
        // Switching off writes a stop line, so it has to come before the descriptor is closed.
        debug.SetDebugging(false);
        ::close(consoleFd);
    }
    QString Console() const { return QString::fromUtf8(ReadFile(consolePath)); }

    _debug debug;
    QString consolePath;
    int consoleFd = -1;
};

// Captures the program name, kind, level and text. Lines end in CR LF, and splitting at the line
// feed leaves the CR that the pattern asks for.
const QRegularExpression kLine(QStringLiteral(R"(^\d\d:\d\d:\d\d: (\S+): (TRACE|KERNEL|FATAL|ASSERT|ERROR): (\d+): (.*)\r$)"));

} // namespace

TEST_F(TraceFixture, LevelTestComesBeforeEverythingElse)
{
    // Off: a line above the level is no error, one within it is.
    EXPECT_EQ(debug.Write(20, DEBUG_TRACE, u"filtered"), DEBUG_OK);
    // Level 10 is within the component's starting level and 20 above it. Only the line that should
    // have been written counts as lost.
    EXPECT_EQ(debug.Write(10, DEBUG_TRACE, u"lost"), DEBUG_ERROR_NOT_ACTIVE);
    EXPECT_EQ(debug.Error(), DEBUG_ERROR_NOT_ACTIVE);
    EXPECT_EQ(debug.ErrorStr(), "debugging is off");
    EXPECT_TRUE(Console().isEmpty());

    debug.SetDebugging(true);
    // Kinds run from 0 to 4, so the values just outside on both sides are refused.
    EXPECT_EQ(debug.Write(10, 5, u"bad kind"), DEBUG_ERROR);
    EXPECT_EQ(debug.Write(10, -1, u"bad kind"), DEBUG_ERROR);
    EXPECT_FALSE(Console().contains("bad kind"));
}

TEST_F(TraceFixture, LineFormatsForEveryKind)
{
    debug.SetApp("sorvaned");
    debug.SetDebugging(true);
    const char* kinds[] = {"TRACE", "KERNEL", "FATAL", "ASSERT", "ERROR"};
    debug.SetStopFatal(true);  // no log file: a FATAL line does not stop
    // The kind is also used as the level, so the number read back from a line tells which kind
    // name to expect.
    for (int kind = 0; kind < 5; ++kind)
        EXPECT_EQ(debug.Write(kind, kind, u"TPULSE.Init: <- %d", kind), DEBUG_OK);

    const QStringList lines = Console().split('\n', Qt::SkipEmptyParts);
    int found = 0;
    for (const QString& line : lines) {
        const auto m = kLine.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        EXPECT_EQ(m.captured(1), "sorvaned");
        // The start lines must match the pattern too, but they are not among the five counted.
        if (!m.captured(4).startsWith("TPULSE.Init"))
            continue;
        const int kind = m.captured(3).toInt();
        EXPECT_EQ(m.captured(2), kinds[kind]);
        EXPECT_EQ(m.captured(4), QStringLiteral("TPULSE.Init: <- %1").arg(kind));
        ++found;
    }
    EXPECT_EQ(found, 5);
}

TEST_F(TraceFixture, BannerAndLogFile)
{
    const QString logPath = ScratchDir() + "/TRACE.log";
    // 5000 old bytes would show up in the comparison with the console if the log were appended to.
    sorvane::test::WriteScratchFile("TRACE.log", QByteArray(5000, 'x'));
    debug.SetLogFileName(logPath);
    debug.SetLogging(true);
    debug.SetDebugging(true);
    debug.Write(10, DEBUG_TRACE, u"hello");

    const QString console = Console();
    EXPECT_TRUE(console.contains(": TRACE: 1: _debug: started at "));
    EXPECT_TRUE(console.contains(QStringLiteral(": TRACE: 1: _debug: log file: \"%1\"").arg(logPath)));
    EXPECT_TRUE(console.contains(": TRACE: 1: _debug: os: "));
    EXPECT_TRUE(console.contains(": TRACE: 1: _debug: cpu (total="));
    EXPECT_TRUE(QRegularExpression(R"(_debug: ram: \S+ \S* ?\(\d+\)/\S+ \S* ?\(\d+\))").match(console).hasMatch()) << console.toStdString();
    // The file was truncated and holds the same bytes as the console.
    EXPECT_EQ(QString::fromUtf8(ReadFile(logPath)), console);

    debug.SetDebugging(false);
    EXPECT_TRUE(Console().contains(": TRACE: 1: _debug: stopped at "));
}

TEST_F(TraceFixture, ScopeWritesItsExitLineOnEveryPath)
{
    // Trace writes through the process instance: it gets the test's console.
    _debug* process = _debug::Instance();
    ASSERT_NE(process, nullptr);
    const int level = process->Level();
    const bool wasOn = process->Debugging();
    // Switched off before the console changes, so that the stop line goes to the old console and
    // not into the test's file.
    process->SetDebugging(false);
    process->SetConsoleDescriptor(consoleFd);
    process->SetLevel(10);
    process->SetDebugging(true);
    enum Way { NORMAL, EARLY, WITH_RESULT, OWN_EXIT, ABOVE_LEVEL };
    const auto routine = [](Way way) -> _result {
        // The entry line is written here and the exit line when the scope ends. At level 11 both
        // are above the limit of 10 and disappear.
        TraceScope trace(way == ABOVE_LEVEL ? 11 : 10, u"X.Run(%d,\"%s\"):", 7, QStringLiteral("a b"));
        if (way == OWN_EXIT)
            trace.Exit(u"X.Run: -> %d items", 3);
        if (way == EARLY)
            return _ERROR;
        // Passes the result through and puts its number in the exit line; _ERROR shows as 12.
        if (way == WITH_RESULT)
            return trace.Result(_ERROR);
        return _OK;
    };
    const struct {
        Way way;
        QStringList lines;
    } cases[] = {
        {NORMAL, {"X.Run(7,\"a b\"): <-", "X.Run(7,\"a b\"): ->"}},
        {EARLY, {"X.Run(7,\"a b\"): <-", "X.Run(7,\"a b\"): ->"}},
        {WITH_RESULT, {"X.Run(7,\"a b\"): <-", "X.Run(7,\"a b\"): -> 12"}},
        {OWN_EXIT, {"X.Run(7,\"a b\"): <-", "X.Run: -> 3 items"}},
        {ABOVE_LEVEL, {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::ftruncate(consoleFd, 0), 0);
        // Truncating does not move the write position. Without this the next line would land at
        // the old offset, behind a gap of zero bytes.
        ASSERT_EQ(::lseek(consoleFd, 0, SEEK_SET), 0);
        Discard(routine(c.way), "the lines are checked");
        QStringList lines;
        // Keeps only the lines of the routine under test, in the order they were written.
        for (const QString& line : Console().split('\n', Qt::SkipEmptyParts)) {
            const auto m = kLine.match(line);
            if (m.hasMatch() && m.captured(4).startsWith("X."))
                lines << m.captured(4);
        }
        EXPECT_EQ(lines, c.lines) << int(c.way);
    }
    process->SetDebugging(false);
    // The process instance outlives this test, while the fixture closes its file, so the instance
    // goes back to standard error first.
    process->SetConsoleDescriptor(2);
    process->SetLevel(level);
    process->SetDebugging(wasOn);
}

TEST_F(TraceFixture, NewLogFileIsPrivate)
{
    const QString logPath = ScratchDir() + "/new.log";
    debug.SetLogFileName(logPath);
    debug.SetLogging(true);
    debug.SetDebugging(true);
    // Neither the group nor others may read a log that the component creates.
    EXPECT_EQ(QFileInfo(logPath).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
}

TEST_F(TraceFixture, UnwritableLogFileLeavesConsoleWorking)
{
    debug.SetLogFileName(ScratchDir() + "/no/such/folder/TRACE.log");
    debug.SetLogging(true);
    debug.SetDebugging(true);
    // A log that cannot be created does not make the write fail, because the line still reaches
    // the console.
    EXPECT_EQ(debug.Write(10, DEBUG_TRACE, u"still here"), DEBUG_OK);
    const QString console = Console();
    EXPECT_TRUE(console.contains(": TRACE: 1: _debug: ERROR: cannot create log file"));
    EXPECT_FALSE(console.contains("log file: \""));
    EXPECT_TRUE(console.contains("still here"));
}

TEST_F(TraceFixture, LevelZeroWritesOnlyFailures)
{
    debug.SetLevel(0);
    debug.SetDebugging(true);
    debug.Write(0, DEBUG_ERROR_LINE, u"a failure");
    debug.Write(1, DEBUG_TRACE, u"an event");
    const QString console = Console();
    // The start lines have level 1, so level 0 drops them along with ordinary events.
    EXPECT_FALSE(console.contains("_debug: started"));
    EXPECT_FALSE(console.contains("an event"));
    EXPECT_TRUE(console.contains(": ERROR: 0: a failure"));
}

TEST_F(TraceFixture, LinesFromManyThreadsNeverInterleave)
{
    debug.SetDebugging(true);
    constexpr int threads = 8, perThread = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([this, t] {
            for (int k = 0; k < perThread; ++k)
                debug.Write(10, DEBUG_TRACE, u"worker %d line %d %s", t, k, QString(60, QChar(u'a' + t)));
        });
    for (auto& w : workers)
        w.join();

    // Collects pairs of worker and line number. As a set it ignores repeats, so 8 × 300 = 2400
    // entries mean that no line was lost.
    std::set<std::pair<int, int>> seen;
    for (const QString& line : Console().split('\n', Qt::SkipEmptyParts)) {
        const auto m = kLine.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        const auto body = QRegularExpression(R"(^worker (\d) line (\d+) ([a-z]{60})$)").match(m.captured(4));
        if (!m.captured(4).startsWith("worker"))
            continue;
        ASSERT_TRUE(body.hasMatch()) << line.toStdString();
        const int t = body.captured(1).toInt();
        // Each worker fills its lines with its own letter, 60 times. A piece of another worker's
        // line would break the pattern or this comparison.
        EXPECT_EQ(body.captured(3), QString(60, QChar(u'a' + t)));
        seen.insert({t, body.captured(2).toInt()});
    }
    EXPECT_EQ(seen.size(), size_t(threads * perThread));
}

TEST(Trace, AssertAndProcessInstance)
{
    ASSERT_NE(_debug::Instance(), nullptr);
    EXPECT_EQ(TraceAssert(true, u"never written"), DEBUG_OK);
    EXPECT_EQ(TraceAssert(false, u"TPULSE.HideSentinelMENUClick: KSelectedSentinel==NULL"), DEBUG_ASSERT);
    EXPECT_EQ(DebugErrorText(DEBUG_ERROR_MUTEX_TIMEOUT), "mutex timed out");
    EXPECT_EQ(DebugErrorText(DEBUG_OK), "");
    // DEBUG_ASSERT is what a failed assertion returns, and it has no error text of its own.
    EXPECT_EQ(DebugErrorText(DEBUG_ASSERT), "unknown error");
}

TEST(TraceDeathTest, FatalWithLogFileEndsTheProgramAfterTheLineIsOnDisk)
{
    const QString logPath = ScratchDir() + "/fatal.log";
    // The block runs in a child process, which must end inside the fatal write. If that write
    // returned, the child would exit with 0 and fail the exit code check.
    EXPECT_EXIT(
        {
            _debug d;
            d.SetConsoleDescriptor(2);
            d.SetLogFileName(logPath);
            d.SetLogging(true);
            d.SetDebugging(true);
            d.Write(0, DEBUG_FATAL, u"cannot go on");
            std::fprintf(stderr, "after the fatal line\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(FATAL_EXIT_CODE), "FATAL: 0: cannot go on");
    // Read by the parent after the child has ended, so the line must have reached the file before
    // the exit.
    EXPECT_TRUE(QString::fromUtf8(ReadFile(logPath)).contains(": FATAL: 0: cannot go on\r\n"));
}
