// Trace calls above the level must cost one comparison; the refresh loop
// is full of them.
#include "qm_format.h"
#include "qm_trace.h"

#include <benchmark/benchmark.h>

using namespace sorvane;

static void FilteredTraceCall(benchmark::State& state)
{
    _debug::Instance()->SetLevel(10);
    const QString name = QStringLiteral("cpu 1");
    for (auto _ : state)
        benchmark::DoNotOptimize(Trace(40, u"_speeder.KERNEL_Timer: \"%s\": %d", name, 42));
}
BENCHMARK(FilteredTraceCall);

static void FormatLine(benchmark::State& state)
{
    const QString name = QStringLiteral("cpu 1");
    for (auto _ : state)
        benchmark::DoNotOptimize(Format(u"_sentinel.RefreshPulse(%d): \"%s\": %.2f", 1000, name, 12.5));
}
BENCHMARK(FormatLine);
