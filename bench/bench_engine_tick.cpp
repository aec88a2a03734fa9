// One whole engine tick (TPULSE::RefreshPulse: every sentinel, every readout
// of the first-run layout, drawing offscreen) on this machine with sleeping
// children added until it runs 300 processes; once as the first run lays
// it out, once with a top-process speeder added to the Process panel (so
// the process table is read and ranked on every tick); and the process
// table's own part of a tick.
//
// Counted per tick after the warm-up: heap allocations of the program and
// its libraries (malloc is replaced here).
#include "counting_new.h"
#include "fake_platform.h"
#include "hive.h"
#include "qm_sprocess.h"
#include "sorv_main.h"
#include "sorv_process_kind.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace sorvane;

// Sleeping children until this machine runs 300 processes; ended with it.
class Crowd {
public:
    Crowd()
    {
        std::size_t running = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc"))
            running += std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0])) ? 1 : 0;
        while (running + children_.size() < 300) {
            const pid_t child = fork();
            if (child == 0)
                for (;;)
                    pause();
            if (child < 0)
                break;
            children_.push_back(child);
        }
    }
    ~Crowd()
    {
        for (pid_t child : children_)
            kill(child, SIGKILL);
        for (pid_t child : children_)
            waitpid(child, nullptr, 0);
    }
    std::size_t Size() const { return children_.size(); }

private:
    std::vector<pid_t> children_;
};

void BM_EngineTick300(benchmark::State& state)
{
    Crowd crowd;
    test::FakeKeyGrabber keys;
    test::FakeDisplayModes modes;
    test::FakeWindowShell shell;
    EnginePlatform platform{&modes, &keys, &shell, NewMemoryHive()};
    auto engine = std::make_unique<TPULSE>(SorvaneInputs{}, EngineFolders::ForExecutable(QStringLiteral(SORVANE_BENCH_BIN_DIR "/sorvaned")),
                                           platform);
    if (engine->Launch() != _OK) {
        state.SkipWithError("the engine did not launch");
        return;
    }
    engine->Freeze();
    QCoreApplication::processEvents();
    if (state.range(0) != 0) {
        for (_sentinel* s : engine->KSentinels) {
            auto* processes = dynamic_cast<_processsentinel*>(s);
            if (!processes)
                continue;
            _result r = _ERROR;
            auto* top = processes->CreateSpeeder<_sprocess>(QStringLiteral("survey"), r);
            if (top) {
                top->Survey = PROCESS_SURVEY_TOP;
                top->Resource = 1;
                processes->SignalSpeeders(SIGNAL_IGNITE);
                processes->SignalSpeeders(SIGNAL_APPEAR);
            }
        }
    }
    for (int warm = 0; warm < 3; ++warm)
        engine->RefreshPulse(1000, false);
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state)
        engine->RefreshPulse(1000, false);
    state.counters["allocs_per_tick"] = double(bench::AllocationCount() - before) / double(state.iterations());
    state.counters["children"] = double(crowd.Size());
    Discard(engine->Shutdown(), "the bench ends");
}
BENCHMARK(BM_EngineTick300)->ArgName("top_speeder")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The process table's part of a tick: one reading of the Process object,
// the table's update and a ranking by processor share.
void BM_ProcessTable300(benchmark::State& state)
{
    Crowd crowd;
    PerfProvider provider;
    _processmonitor monitor{&provider};
    monitor.SetExclusion(QStringLiteral("_Total:Idle"));
    const auto tick = [&] {
        const PerfTick perfTick(provider);
        if (monitor.Refresh() != _OK)
            state.SkipWithError("the table could not be read");
        monitor.KERNEL_Sort(PROCESS_SORT_CPU);
    };
    for (int warm = 0; warm < 3; ++warm)
        tick();
    const uint64_t before = bench::AllocationCount();
    for (auto _ : state)
        tick();
    state.counters["allocs_per_tick"] = double(bench::AllocationCount() - before) / double(state.iterations());
    state.counters["processes"] = double(monitor.ProcessCount());
}
BENCHMARK(BM_ProcessTable300)->Unit(benchmark::kMicrosecond);

} // namespace
