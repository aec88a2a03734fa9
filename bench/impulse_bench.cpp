// Repaint cost of one gauge: a new value and the owner's Update, as the gauge
// speeder does on every tick, at the typical size of 100 × 20.
#include <qm_impulse.h>

#include <benchmark/benchmark.h>

using namespace sorvane;

namespace {

// A gauge set up like a gauge speeder's: Small Fonts percentage, shaded,
// moving grid, cached; the history full.
void Prepare(_impulse& gauge, _istyle style, _iart extra = {})
{
    gauge.resize(100, 20);
    gauge.SetFont(MakeFont(QStringLiteral("Small Fonts"), 11, clWhite));
    gauge.SetBackColor(clBtnFace);
    gauge.SetStyle(style);
    gauge.SetArt(_iart{IMPULSE_GRID_MOVE, IMPULSE_SHADED, IMPULSE_CACHED}.Add(extra));
    for (uint32_t i = 0; i < gauge.HistorySize(); ++i)
        gauge.AddValue(i * 7 % 101);
    gauge.Update();
}

void BM_ImpulseRepaint(benchmark::State& state)
{
    _impulse gauge;
    Prepare(gauge, _istyle(state.range(0)), state.range(0) <= IMPULSE_SPECTRUM ? _iart{IMPULSE_GRID} : _iart{});
    uint32_t value = 0;
    for (auto _ : state) {
        gauge.AddValue(value = (value + 13) % 101);
        gauge.Update();
        benchmark::DoNotOptimize(gauge.RenderImage().constBits());
    }
}
BENCHMARK(BM_ImpulseRepaint)
    ->ArgName("style")
    ->Arg(IMPULSE_OSCILLO)
    ->Arg(IMPULSE_SPECTRUM)
    ->Arg(IMPULSE_PROGRESSOR)
    ->Arg(IMPULSE_GRADIENT);

// The owner's Update of a cached gauge that did not change draws nothing.
void BM_ImpulseUnchangedCached(benchmark::State& state)
{
    _impulse gauge;
    Prepare(gauge, IMPULSE_OSCILLO, {IMPULSE_GRID});
    for (auto _ : state) {
        gauge.Update();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ImpulseUnchangedCached);

} // namespace
