// The process table and its actions on this machine, with child processes
// of the test: a busy child tops a process speeder's ranking; ending a child
// that leaves SIGTERM alone and one that ignores it (both end, the second
// after the grace time); a wrong start time protects a process; priority
// and processors of every thread, read back from /proc.
#include "fake_engine.h"
#include "qm_sprocess.h"
#include "sorv_process_kind.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace sorvane::test {
namespace {

void* Sleeper(void*)
{
    for (;;)
        ::pause();
    return nullptr;
}

// A child process that ends with the test: busy, idle with extra threads,
// or ignoring SIGTERM.
class Child {
public:
    enum Kind { BUSY, IDLE, IGNORES_TERM };
    explicit Child(Kind kind, int threads = 1)
    {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (kind == IGNORES_TERM)
                ::signal(SIGTERM, SIG_IGN);
            for (int i = 1; i < threads; ++i) {
                pthread_t thread;
                pthread_create(&thread, nullptr, Sleeper, nullptr);
            }
            if (kind == BUSY)
                for (volatile uint64_t n = 0;; n = n + 1) {
                }
            for (;;)
                ::pause();
        }
        // The child is ready once it ignores SIGTERM as asked.
        for (int attempt = 0; kind == IGNORES_TERM && attempt < 250 && !IgnoresTerm(); ++attempt)
            QThread::msleep(20);
    }
    bool IgnoresTerm() const
    {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigIgn:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        return false;
    }
    ~Child()
    {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int Pid() const { return pid_; }
    // Waits for the child's end while the event loop runs; its wait status
    // or -1 when it did not end within the time.
    int WaitEnd(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        int status = 0;
        while (timer.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                reaped_ = true;
                return status;
            }
            QThread::msleep(20);
        }
        return -1;
    }

private:
    int pid_ = -1;
    bool reaped_ = false;
};

// The entry of a child once the table has seen it (and its threads).
_process* EntryOf(_processmonitor& monitor, int pid, int threads = 1)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        EXPECT_EQ(monitor.Refresh(), _OK);
        for (int i = 0; i < monitor.ProcessCount(); ++i)
            if (_process* p = monitor.KERNEL_GetItem(i); p->Pid == pid && p->Threads >= threads)
                return p;
        QThread::msleep(20);
    }
    return nullptr;
}

std::vector<std::string> TaskField(int pid, const std::string& leaf, const std::string& key)
{
    std::vector<std::string> values;
    const std::string folder = "/proc/" + std::to_string(pid) + "/task/";
    std::string line;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path() / leaf);
        if (key.empty()) {
            // stat: the nice value is field 19.
            std::getline(file, line);
            std::istringstream fields(line.substr(line.rfind(')') + 2));
            std::string field;
            for (int i = 3; i <= 19 && fields >> field; ++i) {
            }
            values.push_back(field);
            continue;
        }
        while (std::getline(file, line))
            if (line.rfind(key, 0) == 0)
                values.push_back(line.substr(line.find_first_not_of(" \t", key.size())));
    }
    return values;
}

TEST(ProcessLive, BusyChildTopsTheProcessPanel)
{
    FakeEngine engine;
    PerfProvider provider;
    _processcache cache{&provider};
    _processsentinel sentinel{nullptr, &cache};
    _result r = _ERROR;
    auto* top = sentinel.CreateSpeeder<_sprocess>(QStringLiteral("survey"), r);
    ASSERT_EQ(r, _OK);
    top->Survey = PROCESS_SURVEY_TOP;
    top->Resource = 1;
    sentinel.Init();
    sentinel.SignalSpeeders(SIGNAL_IGNITE);
    sentinel.SignalSpeeders(SIGNAL_APPEAR);

    Child busy(Child::BUSY);
    // Other programs may be busy too on a shared machine: the child has to
    // reach the top within a few seconds.
    bool topped = false;
    for (int tick = 0; tick < 12 && !topped; ++tick) {
        QThread::msleep(500);
        ASSERT_EQ(sentinel.RefreshPulse(500), _OK);
        topped = top->ShownPid() == busy.Pid();
    }
    EXPECT_TRUE(topped) << "top: " << top->ProcessName.toStdString() << " " << top->ShownPid();
    if (topped) {
        EXPECT_GT(top->Free, 100.0 / 2 / double(cache.Monitor()->ProcessorCount()));
        EXPECT_LE(top->Free, 100.0 / double(cache.Monitor()->ProcessorCount()) + 1.0) << "a share of the whole machine";
        EXPECT_NE(top->ShownPid(), int64_t(::getpid())) << "the engine itself is left out";
    }
}

TEST(ProcessLive, TerminateEndsExactlyTheProcessShown)
{
    PerfProvider provider;
    _processmonitor monitor{&provider};
    const struct {
        Child::Kind kind;
        int signal;  // that ended it
    } cases[] = {{Child::IDLE, SIGTERM}, {Child::IGNORES_TERM, SIGKILL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        Child child(c.kind);
        _process* entry = EntryOf(monitor, child.Pid());
        ASSERT_NE(entry, nullptr);
        ASSERT_GT(entry->StartTime, 0);

        // The same pid with another start time is another process.
        const int64_t start = entry->StartTime;
        entry->StartTime = start + 1;
        EXPECT_EQ(entry->Terminate(), _ERROR);
        EXPECT_EQ(child.WaitEnd(300), -1) << "the child lives on";
        entry->StartTime = start;

        ASSERT_EQ(entry->Terminate(), _OK);
        const int status = child.WaitEnd(kTerminateGraceMs + 3000);
        ASSERT_NE(status, -1) << "the child did not end";
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal);
    }
}

TEST(ProcessLive, PriorityAndAffinityOfEveryThread)
{
    PerfProvider provider;
    _processmonitor monitor{&provider};
    Child child(Child::IDLE, 3);
    _process* entry = EntryOf(monitor, child.Pid(), 3);
    ASSERT_NE(entry, nullptr);

    ASSERT_EQ(entry->SetPriority(3), _OK);
    EXPECT_EQ(TaskField(child.Pid(), "stat", ""), std::vector<std::string>(3, "19"));
    EXPECT_EQ(entry->SetPriority(7), _ERROR);

    ASSERT_EQ(entry->SetAffinity(1), _OK);
    EXPECT_EQ(TaskField(child.Pid(), "status", "Cpus_allowed_list:"), std::vector<std::string>(3, "0"));
    EXPECT_TRUE(entry->Affinity() == CpuMask::Single(0));
    ASSERT_EQ(entry->SetAffinity(-1), _OK);
    EXPECT_TRUE(entry->Affinity() == OnlineCpus());
    std::string online;
    std::ifstream("/sys/devices/system/cpu/online") >> online;
    EXPECT_EQ(TaskField(child.Pid(), "status", "Cpus_allowed_list:"), std::vector<std::string>(3, online));
}

} // namespace
} // namespace sorvane::test
