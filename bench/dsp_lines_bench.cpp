// Per-call cost of the string loop's delay line and of the triangle LFO, the blocks every
// sounding voice runs each sample (tick), at each modulation update (setDelay) and at note
// start (pluck).

#include "dsp/DelayLine.h"
#include "dsp/TableOscillator.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using plinkwell::DelayLine;
using plinkwell::TableOscillator;

constexpr int voiceLineSize = 8192;
constexpr float sampleRate = 44100.0f;
// A string of about 220 Hz at 44.1 kHz: a typical note's loop length.
constexpr float typicalDelay = 199.15f;
// A short cyclic input so the loop never decays into denormals.
constexpr int inputLength = 1024;

struct LoopInput {
    float samples[inputLength];
    LoopInput() {
        for (int i = 0; i < inputLength; ++i)
            samples[i] = 0.1f * std::sin(0.05f * static_cast<float>(i));
    }
};

// One tick per iteration with the output fed back, as the voice's loop does; the range
// argument is the whole part of the delay, which is given a fraction.
void delayLineTick(benchmark::State& state) {
    const LoopInput input;
    DelayLine line(voiceLineSize);
    line.setDelay(static_cast<float>(state.range(0)) + 0.37f);
    line.pluck(60, 0.5f);
    float output = 0.0f;
    int i = 0;
    for (auto _ : state) {
        output = line.tick(input.samples[i] + output * 0.5f);
        benchmark::DoNotOptimize(output);
        i = (i + 1) & (inputLength - 1);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(delayLineTick)->Arg(3)->Arg(50)->Arg(400)->Arg(4000)->Arg(8000);

// The per-sample modulated length update: a new fractional delay on every call.
void delayLineSetDelay(benchmark::State& state) {
    DelayLine line(voiceLineSize);
    line.clear();
    int i = 0;
    for (auto _ : state) {
        line.setDelay(typicalDelay + 0.013f * static_cast<float>(i & 255));
        benchmark::DoNotOptimize(line.readIndex());
        benchmark::DoNotOptimize(line.coefficient(0));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(delayLineSetDelay);

// A note start's excitation at a typical length: range argument 1 for the noise burst,
// 0 for the sine cycle.
void delayLinePluck(benchmark::State& state) {
    const float brightness = state.range(0) != 0 ? 0.5f : 0.0f;
    DelayLine line(voiceLineSize);
    line.setDelay(typicalDelay);
    int seed = 0;
    for (auto _ : state) {
        line.pluck(seed, brightness);
        benchmark::DoNotOptimize(line.lastOutput());
        seed = (seed + 1) & 127;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["samples"] = static_cast<double>(line.delayInteger());
}
BENCHMARK(delayLinePluck)->Arg(1)->Arg(0);

// A voice's note start on its two strings at once, up front only (the rest of the
// excitation is written ahead of the taps by the ticks that follow): range argument the
// whole delay of both strings, the second a little shorter as a detuned string is; the
// longest is the voice's 8191-sample loop.
void delayLinePluckPair(benchmark::State& state) {
    const auto whole = static_cast<float>(state.range(0));
    DelayLine first(voiceLineSize), second(voiceLineSize);
    first.setDelay(whole);
    second.setDelay(whole * 0.995f);
    int seed = 0;
    for (auto _ : state) {
        DelayLine::pluckPair(first, second, seed, 0.5f);
        benchmark::DoNotOptimize(first.lastOutput());
        benchmark::DoNotOptimize(second.lastOutput());
        seed = (seed + 1) & 127;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(delayLinePluckPair)->Arg(200)->Arg(2936)->Arg(8191);

// The same note start with a pitch bend of -200 cents held: the first update of the delays
// moves the taps a ninth of the delay ahead of where the excitation starts.
void delayLinePluckPairBent(benchmark::State& state) {
    constexpr float bendDown200Cents = 0.8909f;
    const auto whole = static_cast<float>(state.range(0));
    DelayLine first(voiceLineSize), second(voiceLineSize);
    int seed = 0;
    for (auto _ : state) {
        // The previous note's skipped samples are dropped, not written, by the next note.
        first.clear();
        second.clear();
        first.setDelay(whole);
        second.setDelay(whole * 0.995f);
        DelayLine::pluckPair(first, second, seed, 0.5f);
        first.setDelay(whole * bendDown200Cents);
        second.setDelay(whole * 0.995f * bendDown200Cents);
        benchmark::DoNotOptimize(first.tick(0.0f));
        benchmark::DoNotOptimize(second.tick(0.0f));
        seed = (seed + 1) & 127;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(delayLinePluckPairBent)->Arg(2936)->Arg(8191);

// The same note start and then a whole period of ticks on both strings: everything the
// excitation costs, spread or not.
void delayLinePluckPairAndPeriod(benchmark::State& state) {
    const int whole = static_cast<int>(state.range(0));
    DelayLine first(voiceLineSize), second(voiceLineSize);
    first.setDelay(static_cast<float>(whole));
    second.setDelay(static_cast<float>(whole));
    int seed = 0;
    for (auto _ : state) {
        DelayLine::pluckPair(first, second, seed, 0.5f);
        float output = 0.0f;
        for (int i = 0; i < whole; ++i)
            output += first.tick(0.0f) + second.tick(0.0f);
        benchmark::DoNotOptimize(output);
        seed = (seed + 1) & 127;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(delayLinePluckPairAndPeriod)->Arg(200)->Arg(8191);

void tableOscillatorTick(benchmark::State& state) {
    TableOscillator oscillator(sampleRate);
    oscillator.setFrequency(5.3f);
    for (auto _ : state)
        benchmark::DoNotOptimize(oscillator.tick());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(tableOscillatorTick);

} // namespace

BENCHMARK_MAIN();
