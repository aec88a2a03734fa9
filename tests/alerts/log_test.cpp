// Log files: names from the pattern with its quirks, rollover by size and by
// time that keeps every earlier file, the lock against a second writer, the
// flush timer, and the settings with their 32-bit size limit.
#include "qm_log.h"
#include "test_support.h"
#include "trace_capture.h"
#include "hive.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>

using namespace sorvane;
using namespace sorvane::test;

namespace {

// A folder of its own per test, and a clock the test moves.
struct LogFixture : ::testing::Test {
    QString dir;
    QDateTime now{QDate(2004, 7, 3), QTime(14, 5, 9)};
    std::unique_ptr<_log> log = std::make_unique<_log>();

    void SetUp() override
    {
        static int next = 0;
        dir = ScratchDir() + QStringLiteral("/logs%1").arg(next++);
        ASSERT_TRUE(QDir().mkpath(dir));
        log->Clock = [this] { return now; };
        log->Flush = 0;
    }
    QStringList Files() const { return QDir(dir).entryList(QDir::Files, QDir::Name); }
    QByteArray Read(const QString& name) const { return ReadFile(dir + "/" + name); }
};

} // namespace

TEST(LogFileName, PatternCodes)
{
    const QLocale c(QLocale::English, QLocale::UnitedStates);
    const QDateTime at(QDate(2004, 7, 3), QTime(14, 5, 9));
    const struct {
        const char* pattern;
        QString name;
    } cases[] = {
        {"LOG_%H%M%S_%d%M%Y.log", "LOG_140509_03052004.log"},  // %M is the minute in both places
        {"log_%y_%m.txt", "log_04_07.txt"},                     // %m is the month…
        {"%H-%m", "14-05"},                                     // …but the minute right after an hour code
        {"%k%m %d%m", " 1405 0307"},                            // only plain text may stand between
        {"%I|%l|%p%r", "a14| a14|pp"},
        {"%G%g%e", "200404 3"},
        {"%D %x", "07/03/04 7/03/04"},
        {"%R %T %X", "14:05 14:05:09 14:05:09"},
        {"100%% %q end%", "100%  end"},  // unknown codes and a lone "%" stand for nothing
        {"%n%t", QString(QChar(13)) + QChar(8)},
        {"%a %b %B", "Sat Jul July"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ExpandLogFileName(k.pattern, at, c), k.name) << k.pattern;
}

TEST_F(LogFixture, LinesAreWrittenWholeWithTheirCarriageReturns)
{
    log->SetLogFileName(dir + "/L_%H%M%S.log");
    log->SetLogging(true);
    ASSERT_TRUE(log->Logging());
    int logged = 0;
    log->OnLogged = [&](_log*) { ++logged; };
    EXPECT_EQ(log->Log("one\r"), _OK);
    EXPECT_EQ(log->Log("alert: two\r"), _OK);
    EXPECT_EQ(log->Entries, 2);
    EXPECT_EQ(logged, 2);
    EXPECT_EQ(log->LogFile(), dir + "/L_140509.log");
    EXPECT_EQ(Read("L_140509.log"), "one\ralert: two\r");

    // Opening again replaces the file of that name; closing stops the lines.
    log->SetLogging(false);
    EXPECT_EQ(log->Log("lost\r"), _ERROR);
    log->SetLogging(true);
    EXPECT_EQ(log->Entries, 0);
    EXPECT_EQ(log->Log("three\r"), _OK);
    EXPECT_EQ(Read("L_140509.log"), "three\r");
}

TEST_F(LogFixture, RolloverBySizeAndTimeKeepsEveryEarlierFile)
{
    log->SetLogFileName(dir + "/L_%H%M%S.log");
    log->SetLogSizeLimit(10);
    log->TimeLimit = 1500;  // counted in whole seconds: reached after 2 s
    log->SetLogging(true);

    EXPECT_EQ(log->Log("12345\r"), _OK);
    EXPECT_EQ(log->Log("67890\r"), _OK);  // 12 bytes: full, a new file at the same second
    EXPECT_EQ(log->LogFile(), dir + "/L_140509-1.log");
    EXPECT_EQ(log->Entries, 0);
    EXPECT_EQ(log->Log("abcdefghijk\r"), _OK);  // full again within the second
    EXPECT_EQ(log->LogFile(), dir + "/L_140509-2.log");

    now = now.addMSecs(1999);  // 1 whole second: not old yet
    EXPECT_EQ(log->Log("x\r"), _OK);
    EXPECT_EQ(log->LogFile(), dir + "/L_140509-2.log");
    now = now.addMSecs(1);  // 2 whole seconds
    EXPECT_EQ(log->Log("y\r"), _OK);
    EXPECT_EQ(log->LogFile(), dir + "/L_140511.log");

    EXPECT_EQ(Files(), (QStringList{"L_140509-1.log", "L_140509-2.log", "L_140509.log", "L_140511.log"}));
    EXPECT_EQ(Read("L_140509.log"), "12345\r67890\r");
    EXPECT_EQ(Read("L_140509-1.log"), "abcdefghijk\r");
    EXPECT_EQ(Read("L_140509-2.log"), "x\ry\r");
    EXPECT_EQ(Read("L_140511.log"), "");

    // Without rollover a reached limit only says so.
    log->Art.Remove(LOG_ROLLOVER);
    EXPECT_EQ(log->Log("zzzzzzzzzzzzzzz\r"), _OK);
    EXPECT_EQ(log->Log("more\r"), _OK);
    EXPECT_EQ(log->LogFile(), dir + "/L_140511.log");
}

TEST_F(LogFixture, AFileThatCannotBeCreatedLeavesTheLogWithoutFile)
{
    CapturedTrace trace;
    log->SetLogFileName(dir + "/missing/L.log");
    log->SetLogging(true);
    EXPECT_TRUE(log->Logging());
    EXPECT_EQ(log->Log("x\r"), _ERROR);
    EXPECT_TRUE(trace.Lines("ASSERT").join('\n').contains("_log.OpenFile: cannot create log file: \"" + dir + "/missing/L.log\""))
        << trace.Lines("ASSERT").join('\n').toStdString();
}

TEST_F(LogFixture, ASecondWriterCanNeitherTruncateNorInterleave)
{
    log->SetLogFileName(dir + "/shared.log");
    log->SetLogging(true);
    ASSERT_EQ(log->Log("first engine\r"), _OK);

    // Another engine's log on the same file is refused before it truncates.
    _log second;
    second.Flush = 0;
    second.SetLogFileName(dir + "/shared.log");
    CapturedTrace trace;
    second.SetLogging(true);
    EXPECT_EQ(second.Log("second engine\r"), _ERROR);
    EXPECT_TRUE(trace.Lines("ASSERT").join('\n').contains("Device or resource busy")) << trace.Lines("ASSERT").join('\n').toStdString();

    // So is any other process that asks for the lock.
    EXPECT_EQ(QProcess::execute("flock", {"-n", dir + "/shared.log", "true"}), 1);
    ASSERT_EQ(log->Log("still first\r"), _OK);
    EXPECT_EQ(Read("shared.log"), "first engine\rstill first\r");

    // Once the first lets go, the file is free.
    log->SetLogging(false);
    EXPECT_EQ(QProcess::execute("flock", {"-n", dir + "/shared.log", "true"}), 0);
}

TEST_F(LogFixture, TheFlushTimerWritesAtMostOncePerIntervalAndOnlyWhatIsNew)
{
    log->Flush = 100;
    log->SetLogFileName(dir + "/f.log");
    log->SetLogging(true);
    CapturedTrace trace(40);
    auto flushes = [&] { return trace.Lines("TRACE").filter("_log.FlushFile: flushed").size(); };
    auto run = [](int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    };
    QElapsedTimer t;
    t.start();
    for (int k = 0; k < 20; ++k) {
        ASSERT_EQ(log->Log("line\r"), _OK);
        run(25);
    }
    const qint64 elapsed = t.elapsed();
    EXPECT_GE(flushes(), 1);
    EXPECT_LE(flushes(), elapsed / 100 + 1);
    // Nothing new: the timer runs without touching the disk.
    trace.Clear();
    run(350);
    EXPECT_LE(flushes(), 1);  // at most the lines of the last interval
    trace.Clear();
    run(250);
    EXPECT_EQ(flushes(), 0);
}

TEST_F(LogFixture, SettingsRoundTripWithTheSizeLimitClamped)
{
    _lair s;
    std::shared_ptr<Hive> hive = NewMemoryHive();
    s.SetHive(hive);
    s.SetCompany("Sorvane");
    s.SetApp("sorvane");
    s.SetVer("0.0.5");
    s.Loaded();
    s.SetKey("Sentinels\\Log Sentinel\\Speeders\\log1");

    log->SetLogFileName(dir + "/r_%S.log");
    log->Flush = 5000;
    log->TimeLimit = 3000000000u;  // above the signed range: kept whole
    log->SetLogSizeLimit(int64_t(5) << 30);
    EXPECT_EQ(log->LogSizeLimit(), LOG_SIZE_LIMIT_MAX);
    log->SetLogging(true);
    log->SaveOptions(s);
    EXPECT_EQ(s.Key(), "Sentinels\\Log Sentinel\\Speeders\\log1");

    _log back;
    back.Flush = 0;
    back.LoadOptions(s);
    EXPECT_EQ(back.Id, log->Id);
    EXPECT_EQ(back.LogFileName(), dir + "/r_%S.log");
    EXPECT_EQ(back.Flush, 5000);
    EXPECT_EQ(back.TimeLimit, 3000000000u);
    EXPECT_EQ(back.LogSizeLimit(), LOG_SIZE_LIMIT_MAX);
    EXPECT_TRUE(back.Logging());  // "Active" opened the file at once

    // What older versions stored for 4 GiB reads back negative: the largest
    // limit, never 0 (which would start a file per line). Id 0 gets a new Id.
    s.SetKey("Sentinels\\Log Sentinel\\Speeders\\log1\\Log");
    ASSERT_EQ(s.WriteInteger("SizeLimit", -1), _OK);
    ASSERT_EQ(s.WriteInteger("Id", 0), _OK);
    ASSERT_EQ(s.WriteBool("Active", false), _OK);
    s.SetKey("Sentinels\\Log Sentinel\\Speeders\\log1");
    _log old;
    old.LoadOptions(s);
    EXPECT_EQ(old.LogSizeLimit(), LOG_SIZE_LIMIT_MAX);
    EXPECT_NE(old.Id, 0u);
    EXPECT_FALSE(old.Logging());
}

TEST(LogMux, ListsLogsByIdAndForgetsThoseThatGo)
{
    _logmux mux(false);
    auto a = std::make_unique<_log>();
    _log b;
    ASSERT_EQ(mux.Add(a.get()), _OK);
    ASSERT_EQ(mux.Add(&b), _OK);
    EXPECT_EQ(mux.IndexOfId(b.Id), 1);
    EXPECT_EQ(mux.IndexOfId(0), -1);
    EXPECT_EQ(mux.IndexOf(nullptr), -1);
    a.reset();
    EXPECT_EQ(mux.Count(), 1);
    EXPECT_EQ(mux.KERNEL_GetLog(0), &b);
    CapturedTrace trace;
    EXPECT_EQ(mux.KERNEL_GetLog(1), nullptr);
    EXPECT_EQ(mux.Delete(nullptr), _ERROR);
    EXPECT_EQ(trace.Lines("ASSERT"), (QStringList{"_logmux.KERNEL_GetLog: invalid Index: 1", "_logmux.Delete: invalid Log: NULL"}));
    EXPECT_EQ(mux.Delete(&b), _OK);  // not owned: b lives on
    EXPECT_EQ(mux.Count(), 0);
}
