// How long the window thread is held while the folder speeder walks a large
// tree and while the trash speeder sums a large trash can (100,000 files in
// 1,000 folders, made once per run). Both run their walk on a worker; the
// window thread only starts it and shows what the worker hands back.
//
// Counters: the longest stretch of processor time the window thread spent
// in one pass of its event loop (or in the refresh that starts the walk),
// which is what would freeze the panels; and the wall time of the whole
// walk. For comparison, the trash's sum taken directly on the calling
// thread shows what a refresh would block for without the worker.
#include "fake_engine.h"
#include "qm_fsinfo.h"
#include "sorv_fs_kind.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <time.h>
#include <unistd.h>

namespace {

using namespace sorvane;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;

// <temp>/Trash/files/dNNN/fNNN, each file 10 bytes.
struct LargeTrash {
    QTemporaryDir temp;
    QString home;
    QString files;
    LargeTrash() : home(temp.path() + "/Trash"), files(home + "/files")
    {
        QDir().mkpath(home + "/info");
        for (int d = 0; d < kFolders; ++d) {
            const QString folder = files + QStringLiteral("/d%1").arg(d);
            QDir().mkpath(folder);
            const QByteArray base = folder.toLocal8Bit();
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const int fd = ::open((base + "/f" + QByteArray::number(f)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    if (::write(fd, "0123456789", 10) != 10)
                        std::abort();
                    ::close(fd);
                }
            }
        }
    }
};

const LargeTrash& Tree()
{
    static const LargeTrash tree;
    return tree;
}

double ThreadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs start() and then the event loop until done(); answers the longest
// processor time of the start or of one pass of the loop, in ms.
double LongestHold(const std::function<void()>& start, const std::function<bool()>& done)
{
    double t0 = ThreadCpuMs();
    start();
    double longest = ThreadCpuMs() - t0;
    while (!done()) {
        t0 = ThreadCpuMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, ThreadCpuMs() - t0);
        usleep(500);
    }
    return longest;
}

void Report(benchmark::State& state, double longest, std::chrono::steady_clock::duration walks)
{
    state.counters["longest_hold_ms"] = longest;
    state.counters["walk_ms"] = std::chrono::duration<double, std::milli>(walks).count() / double(state.iterations());
}

void BM_FolderSpeederWalk(benchmark::State& state)
{
    const LargeTrash& tree = Tree();
    test::FakeEngine engine;
    _fssentinel sentinel(nullptr);
    auto* dir = new _sdir(&sentinel);
    if (sentinel.AddSpeeder(dir) != _OK) {
        state.SkipWithError("the speeder was refused");
        return;
    }
    dir->Path = tree.files;
    dir->Total = 1e12;
    double longest = 0;
    std::chrono::steady_clock::duration walks{};
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        longest = std::max(longest, LongestHold([&] { dir->RefreshPulse(0); },
                                                [&] { return dir->Survey().State() == SURVEY_FINISHED; }));
        walks += std::chrono::steady_clock::now() - begin;
        if (dir->Free != double(kFolders) * kFilesPerFolder * 10)
            state.SkipWithError("the walk did not sum every file");
    }
    Report(state, longest, walks);
}
BENCHMARK(BM_FolderSpeederWalk)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_TrashSpeederSum(benchmark::State& state)
{
    const LargeTrash& tree = Tree();
    test::FakeEngine engine;
    _fssentinel sentinel(nullptr);
    TrashCans cans;
    cans.Home = tree.home.toStdString();
    cans.Uid = getuid();
    auto* trash = new _strash(&sentinel, &cans);
    if (sentinel.AddSpeeder(trash) != _OK) {
        state.SkipWithError("the speeder was refused");
        return;
    }
    trash->Total = 1e12;
    double longest = 0;
    std::chrono::steady_clock::duration walks{};
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        longest = std::max(longest, LongestHold([&] { trash->RefreshPulse(0); }, [&] { return !trash->Counting(); }));
        walks += std::chrono::steady_clock::now() - begin;
        if (trash->ItemCount != kFolders)
            state.SkipWithError("the count did not see every folder");
    }
    Report(state, longest, walks);
}
BENCHMARK(BM_TrashSpeederSum)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same sum on the calling thread: what a refresh would hold it for.
void BM_TrashSumInline(benchmark::State& state)
{
    TrashCans cans;
    cans.Home = Tree().home.toStdString();
    cans.Uid = getuid();
    double longest = 0;
    std::chrono::steady_clock::duration walks{};
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        longest = std::max(longest, LongestHold([&] { benchmark::DoNotOptimize(QueryTrash(cans)); }, [] { return true; }));
        walks += std::chrono::steady_clock::now() - begin;
    }
    Report(state, longest, walks);
}
BENCHMARK(BM_TrashSumInline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
