// BodyFilter::tick at the orders and update intervals that matter: one section, the default
// order 5, the 22 of program 0 and the full 30 sections, refreshing the coefficients every
// sample ("Quality" on) or every 8th ("Quality" off). Warp and morph move slowly, as the warp
// oscillator and the filter envelope move them in a voice.

#include "dsp/BodyFilter.h"
#include "dsp/BodyTables.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int guitarRow = 2;                         // "Guitar 2"
constexpr int tessmirRow = 7;                        // "Tessmir", the default second body
constexpr double warpCentre = 0.8;                   // the default "Warp"
constexpr double warpDepth = 0.05;                   // a gentle warp LFO
constexpr double triangleStep = 4.0 * 0.1 / 44100.0; // a 0.1 Hz triangle, like the warp LFO
constexpr double morphStep = 1.0 / 44100.0;          // a one-second sweep
constexpr int halfPeriod = 50;                       // a 441 Hz square wave as the input

void tickBodyFilter(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    const int interval = static_cast<int>(state.range(1));
    plinkwell::BodyFilter filter(plinkwell::bodyCoefficientCount);
    filter.loadCoefficients(plinkwell::bodyTables[guitarRow], plinkwell::bodyCoefficientCount,
                            true);
    filter.loadCoefficients(plinkwell::bodyTables[tessmirRow], plinkwell::bodyCoefficientCount,
                            false);
    filter.setOrder(order);
    filter.setGain(0.8); // "Reso." as the plug-in starts
    filter.setUpdateInterval(interval);
    double triangle = 0.0;
    double direction = triangleStep;
    double morph = 0.0;
    double input = 0.5;
    int sampleInPeriod = 0;
    for (auto _ : state) {
        const double y = filter.tick(input, warpCentre + warpDepth * triangle, morph);
        benchmark::DoNotOptimize(y);
        triangle += direction;
        if (triangle > 1.0 || triangle < -1.0) {
            direction = -direction;
        }
        morph = morph < 1.0 ? morph + morphStep : 0.0;
        if (++sampleInPeriod == halfPeriod) {
            sampleInPeriod = 0;
            input = -input;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(tickBodyFilter)
    ->ArgNames({"order", "interval"})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({5, 1})
    ->Args({5, 8})
    ->Args({22, 1})
    ->Args({22, 8})
    ->Args({30, 1})
    ->Args({30, 8});
BENCHMARK_MAIN();
