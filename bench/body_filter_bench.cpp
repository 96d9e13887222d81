// BodyFilter::tick at the orders and update intervals that matter: one section, the default
// order 5, the 22 of program 0 and the full 30 sections, refreshing the coefficients every
// sample ("Quality" on) or every 8th ("Quality" off). Warp and morph move slowly, as the warp
// oscillator and the filter envelope move them in a voice.

#include "dsp/BodyFilter.h"
#include "dsp/BodyLanes.h"
#include "dsp/BodyTables.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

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

// The bodies of the first `voices` lanes of a bank for one sample: one after another
// (BodyFilter::tick, instructions -1) or together in lanes with the instruction set given
// (0 one lane, 1 SSE2, 2 AVX2). Each voice has its own warp and morph phase; the bank's other
// lanes hold filters that do not tick, as the instrument's silent voices do. Items are
// voice-samples.
void tickBodies(benchmark::State& state, int voices) {
    const int order = static_cast<int>(state.range(0));
    const int interval = static_cast<int>(state.range(1));
    const int instructions = static_cast<int>(state.range(2));
    constexpr int lanesInBank = plinkwell::BodyLaneBank::lanes;
    auto bank = std::make_unique<plinkwell::BodyLaneBank>();
    std::vector<std::unique_ptr<plinkwell::BodyFilter>> filters;
    for (int v = 0; v < lanesInBank; ++v) {
        filters.push_back(std::make_unique<plinkwell::BodyFilter>(*bank, v));
        plinkwell::BodyFilter& filter = *filters.back();
        filter.loadCoefficients(plinkwell::bodyTables[guitarRow], plinkwell::bodyCoefficientCount,
                                true);
        filter.loadCoefficients(plinkwell::bodyTables[tessmirRow], plinkwell::bodyCoefficientCount,
                                false);
        filter.setOrder(order);
        filter.setGain(0.8);
        filter.setUpdateInterval(interval);
        for (int n = 0; n < v; ++n)
            filter.tick(0.0, warpCentre, 0.0); // different parities and refresh phases
        filter.reset();                        // as at a note start
    }
    const auto set = static_cast<plinkwell::LaneInstructions>(instructions < 0 ? 0 : instructions);
    plinkwell::BodyLanes lanes(*bank, set);
    if (instructions >= 0 && static_cast<int>(lanes.instructions()) != instructions) {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    double triangle = 0.0;
    double direction = triangleStep;
    double morph = 0.0;
    double input = 0.5;
    int sampleInPeriod = 0;
    for (auto _ : state) {
        for (int v = 0; v < voices; ++v) {
            const double warp = warpCentre + warpDepth * (triangle - 0.1 * v);
            const double voiceMorph = morph * (1.0 - 0.05 * v);
            if (instructions < 0)
                benchmark::DoNotOptimize(filters[v]->tick(input, warp, voiceMorph));
            else
                lanes.add(v, *filters[v], input, warp, voiceMorph);
        }
        if (instructions >= 0) {
            lanes.run();
            benchmark::DoNotOptimize(lanes.output(voices - 1));
        }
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
    state.SetItemsProcessed(state.iterations() * voices);
}

// All eight lanes tick.
void tickEightBodies(benchmark::State& state) {
    tickBodies(state, plinkwell::BodyLaneBank::lanes);
}

// Two or three voices sounding: one AVX2 register holds idle lanes beside the ticking ones.
void tickFewBodies(benchmark::State& state) {
    tickBodies(state, static_cast<int>(state.range(3)));
}

} // namespace

BENCHMARK(tickEightBodies)
    ->ArgNames({"order", "interval", "lanes"})
    ->ArgsProduct({{5, 22, 30}, {1, 8}, {-1, 0, 1, 2}});
BENCHMARK(tickFewBodies)
    ->ArgNames({"order", "interval", "lanes", "voices"})
    ->ArgsProduct({{22, 30}, {1, 8}, {1, 2}, {2, 3}});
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
