// The real engine program on the offscreen platform, as a user starts it:
// a quiet trace over a normal run, and a quick, harmless end while another
// program holds the settings file locked.
#include "hive.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <csignal>

using namespace sorvane;
using namespace sorvane::test;

namespace {

class EngineProgram {
public:
    explicit EngineProgram(const QString& name) : log_(ScratchDir() + "/" + name + ".log") {}

    // Starts sorvaned tracing at level 10 into its own file and waits until
    // its event loop runs.
    void Start()
    {
        QFile::remove(log_);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(BinDir() + "/sorvaned", {"/logfile=" + log_, "-TRACE=10"});
        ASSERT_TRUE(process_.waitForStarted(10000));
        QElapsedTimer wait;
        wait.start();
        while (!Trace().contains("main(): Application.Run") && wait.elapsed() < 60000)
            QThread::msleep(100);
        ASSERT_TRUE(Trace().contains("main(): Application.Run")) << "the engine did not start";
    }

    // SIGTERM; true when the engine ended by itself within the time.
    bool Terminate(int withinMs)
    {
        // Without a process its id is 0, and kill(0) would end this test's own process group.
        if (process_.processId() <= 0)
            return false;
        ::kill(pid_t(process_.processId()), SIGTERM);
        const bool ended = process_.waitForFinished(withinMs);
        if (!ended) {
            process_.kill();
            process_.waitForFinished(10000);
        }
        return ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

    QString Trace() const { return QString::fromUtf8(ReadFile(log_)); }

private:
    QString log_;
    QProcess process_;
};

// Every value of the hive below key, one line each, in hive order.
void Dump(Hive& hive, const QString& key, QStringList& out)
{
    for (const QString& name : hive.ValueNames(key)) {
        const HiveValue v = hive.ReadValue(key, name).value_or(HiveValue{});
        out << QStringLiteral("%1|%2|%3|%4|%5|%6").arg(key, name).arg(int(v.type)).arg(v.text, QString::fromLatin1(v.bytes.toHex())).arg(v.dword);
    }
    for (const QString& sub : hive.SubKeys(key))
        Dump(hive, key + "\\" + sub, out);
}

QStringList DumpSettings()
{
    QStringList out;
    auto hive = OpenFileHive(UserHivePath(), false);
    if (hive)
        Dump(*hive, "", out);
    return out;
}

} // namespace

// A normal run writes no assertion or error line: windows made later (the
// sticky windows editor, the message window) are translated as they open,
// not looked for when the language file loads.
TEST(EngineProgram, NormalRunTracesNoFailures)
{
    EngineProgram engine("quiet");
    engine.Start();
    QThread::sleep(15);
    ASSERT_TRUE(engine.Terminate(30000));
    const QRegularExpression failure(QStringLiteral(": (ASSERT|ERROR|FATAL): "));
    QStringList unexpected;
    for (const QString& line : engine.Trace().split("\r\n")) {
        if (!failure.match(line).hasMatch())
            continue;
        unexpected << line;
    }
    EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join('\n').toStdString();
}

// Another program holds the settings file locked: the quit waits for it once,
// a few seconds, then ends without writing anything.
TEST(EngineProgram, LockedSettingsFileDoesNotHoldUpTheQuit)
{
    {
        EngineProgram first("first");
        first.Start();
        ASSERT_TRUE(first.Terminate(30000));
    }
    const QStringList before = DumpSettings();
    ASSERT_FALSE(before.isEmpty());

    EngineProgram engine("locked");
    engine.Start();
    QProcess holder;
    holder.start(QStringLiteral(HIVE_CHILD_PATH), {UserHivePath(), "hang"});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();

    // Waiting for the lock once per value (some 500) would take many minutes.
    EXPECT_TRUE(engine.Terminate(20000)) << "the engine did not end within 20 s";
    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(engine.Trace().contains("TPULSE.SaveOptions: the settings could not be written"));
    const QStringList after = DumpSettings();
    QStringList changed;  // the lines of either side the other lacks
    for (const QString& line : before)
        if (!after.contains(line))
            changed << "- " + line;
    for (const QString& line : after)
        if (!before.contains(line))
            changed << "+ " + line;
    EXPECT_TRUE(changed.isEmpty() && after == before) << changed.join('\n').toStdString();
}
