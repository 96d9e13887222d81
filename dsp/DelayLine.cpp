#include "dsp/DelayLine.h"

#include "dsp/Random.h"

#include "common/PortableMath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plinkwell {

namespace {

constexpr float pi = 3.14159265358979323846f;
constexpr float twoPi = 6.28318530717958647692f;
// Added to the squared brightness so that a zero brightness still smooths a little.
constexpr float smoothingFloor = 0.001f;
// Excitation samples written at a time beyond the ones the taps are about to read: enough
// to make the bookkeeping of each write small beside its samples' sines.
constexpr int excitationChunk = 64;
// A jump of the taps ahead by more samples than this (a pitch bend's first step, say)
// leaves the samples in between unwritten until the taps come back to them.
constexpr int skipThreshold = 2 * excitationChunk;

} // namespace

DelayLine::DelayLine(int size)
    : length(std::max(size, 1)), buffer(new float[length]()),
      smoothedNoise(new float[length / 2 + 1]()), writePosition(length - 1), readLimit(length) {}

DelayLine::~DelayLine() = default;

void DelayLine::clear() {
    dropExcitation();
    std::fill(buffer.get(), buffer.get() + length, 0.0f);
    latest = 0.0f;
}

void DelayLine::pluck(int seed, float brightness) {
    pluckLines(*this, nullptr, seed, brightness);
}

void DelayLine::pluckPair(DelayLine& first, DelayLine& second, int seed, float brightness) {
    pluckLines(first, &second, seed, brightness);
}

void DelayLine::pluckLines(DelayLine& first, DelayLine* second, int seed, float brightness) {
    DelayLine* const lines[2] = {&first, second};
    const int count = second != nullptr ? 2 : 1;
    const auto seedBits = static_cast<std::uint32_t>(seed);
    for (int i = 0; i < count; ++i)
        lines[i]->beginExcitation();
    const auto lastLength = static_cast<std::uint32_t>(lines[count - 1]->excitationLength);
    if (brightness > 0.0f) {
        prepareNoiseBursts(lines, count, seedBits, brightness * brightness + smoothingFloor);
    } else {
        for (int i = 0; i < count; ++i)
            lines[i]->excitation = Excitation::sineCycle;
    }
    // Each line's pluck seeds the generator, and a burst draws one value per sample: the
    // state the last line's pluck leaves.
    seedRandom(seedBits);
    if (brightness > 0.0f)
        skipRandom(lastLength);
    for (int i = 0; i < count; ++i) {
        DelayLine& line = *lines[i];
        if (line.excitationPending())
            line.keepExcitationAheadOfRead();
        line.latest = line.buffer[line.readPosition];
    }
}

// Clears everything but the N positions from the read index on, which the excitation
// will fill, and records where it goes.
void DelayLine::beginExcitation() {
    excitation = Excitation::none;
    excitationStart = readPosition;
    excitationLength = delayWhole;
    excitationWritten = 0;
    skippedBegin = skippedEnd = 0;
    readLimit = length;
    cycleLength = static_cast<float>(delayWhole) - delayFraction;
    cycleFraction = delayFraction;
    // The positions from the excitation's end up to its start, wrapping at the size.
    const int end = excitationStart + excitationLength;
    float* const samples = buffer.get();
    if (end >= length) {
        std::fill(samples + (end - length), samples + excitationStart, 0.0f);
    } else {
        std::fill(samples + end, samples + length, 0.0f);
        std::fill(samples, samples + excitationStart, 0.0f);
    }
    latest = 0.0f;
}

void DelayLine::dropExcitation() {
    excitation = Excitation::none;
    excitationLength = excitationWritten = 0;
    skippedBegin = skippedEnd = 0;
    readLimit = length;
}

// The noise through a one-pole low-pass, then a second pass of the same low-pass; the
// burst folds the first half of it onto the second, so only that half is kept. A causal
// filter's first h outputs depend only on the first h inputs, so the lines share one run
// of it up to the longer half, and the shorter line's sum picks up where its half ends.
void DelayLine::prepareNoiseBursts(DelayLine* const lines[], int count, std::uint32_t seed,
                                   float smoothing) {
    int halves[2] = {0, 0};
    for (int i = 0; i < count; ++i)
        halves[i] = (lines[i]->excitationLength + 1) / 2;
    const int longer = count > 1 && halves[1] > halves[0] ? 1 : 0;
    const int shorter = count > 1 ? 1 - longer : longer;
    float* const noise = lines[longer]->smoothedNoise.get();

    std::uint32_t state = seed;
    float s = 0.0f;
    float t = 0.0f;
    float sum = 0.0f;
    int i = 0;
    const auto smoothUpTo = [&](int end) {
        for (; i < end; ++i) {
            s = s + smoothing * (nextUniformNoise(state) - s);
            t = t + smoothing * (s - t);
            noise[i] = t;
            sum += t;
        }
    };
    float sums[2] = {0.0f, 0.0f};
    smoothUpTo(halves[shorter]);
    sums[shorter] = sum;
    smoothUpTo(halves[longer]);
    sums[longer] = sum;
    if (shorter != longer)
        std::copy(noise, noise + halves[shorter], lines[shorter]->smoothedNoise.get());

    // The folded burst's second half is the first one backwards: its samples join each
    // sum in that order. The two lines' sums are independent chains, run side by side.
    int remaining[2] = {0, 0};
    int next[2] = {0, 0};
    for (int k = 0; k < count; ++k) {
        remaining[k] = lines[k]->excitationLength - halves[k];
        next[k] = lines[k]->excitationLength - 1 - halves[k];
    }
    float sumA = sums[0];
    float sumB = sums[1];
    const int both = count > 1 ? std::min(remaining[0], remaining[1]) : 0;
    for (int k = 0; k < both; ++k) {
        sumA += noise[next[0] - k];
        sumB += noise[next[1] - k];
    }
    for (int k = both; k < remaining[0]; ++k)
        sumA += noise[next[0] - k];
    if (count > 1)
        for (int k = both; k < remaining[1]; ++k)
            sumB += noise[next[1] - k];

    lines[0]->burstHalf = halves[0];
    lines[0]->finishNoiseBurst(sumA, smoothing);
    if (count > 1) {
        DelayLine& second = *lines[1];
        second.burstHalf = halves[1];
        if (second.excitationLength == lines[0]->excitationLength) {
            // The same length: the same burst, so the same mean and peak.
            second.excitation = lines[0]->excitation;
            second.burstMean = lines[0]->burstMean;
            second.burstScale = lines[0]->burstScale;
            second.windowDepth = lines[0]->windowDepth;
            if (second.excitation == Excitation::none)
                second.finishNoiseBurst(sumB, smoothing);
        } else {
            second.finishNoiseBurst(sumB, smoothing);
        }
    }
}

// The largest magnitude of the folded burst less its mean: the second half repeats values
// of the first, and the largest of a set does not depend on the order in which it is
// sought, so independent running maxima over interleaved samples give the same value.
// Each keeps the rule of one running maximum: a NaN never replaces it.
float DelayLine::burstPeak(float mean) const {
    const float* const noise = smoothedNoise.get();
    float peak = 0.0f;
    int j = 0;
#if defined(__SSE2__)
    // Four running maxima side by side; maxps(m, p) is m > p ? m : p, lane by lane.
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 means = _mm_set1_ps(mean);
    __m128 peaks = _mm_setzero_ps();
    constexpr int lanes = 4;
    for (; j + lanes <= burstHalf; j += lanes) {
        const __m128 magnitudes = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(noise + j), means), absMask);
        peaks = _mm_max_ps(magnitudes, peaks);
    }
    float lanePeaks[lanes];
    _mm_storeu_ps(lanePeaks, peaks);
    for (const float lanePeak : lanePeaks)
        peak = lanePeak > peak ? lanePeak : peak;
#endif
    for (; j < burstHalf; ++j) {
        const float magnitude = std::fabs(noise[j] - mean);
        peak = magnitude > peak ? magnitude : peak;
    }
    return peak;
}

void DelayLine::finishNoiseBurst(float sum, float smoothing) {
    const int n = excitationLength;
    const float mean = sum * (1.0f / static_cast<float>(n));
    const float peak = burstPeak(mean);
    // Bursts of 1 or 2 samples are constant, so nothing is left after removing the mean:
    // they stay silent rather than being divided by a zero peak.
    if (!(peak > 0.0f)) {
        for (int k = 0; k < n; ++k)
            buffer[(excitationStart + k) % length] = 0.0f;
        dropExcitation();
        return;
    }
    excitation = Excitation::noiseBurst;
    burstMean = mean;
    burstScale = 1.0f / peak;
    // A raised half-sine window: almost flat for a bright pluck, nearly 2 in the middle of
    // a dark one.
    windowDepth = 1.0f - smoothing;
}

inline float DelayLine::sineCycleSample(int k) const {
    const int n = excitationLength;
    // The last sample sits at the fractional end of the cycle, so it spans exactly the
    // delay.
    const float p = k < n - 1 ? static_cast<float>(k) : static_cast<float>(n - 1) - cycleFraction;
    return portable::sin(p * twoPi / cycleLength);
}

inline float DelayLine::noiseBurstSample(int k) const {
    const int folded = k < burstHalf ? k : excitationLength - 1 - k;
    const float window =
        1.0f + windowDepth * portable::sin(pi * static_cast<float>(k) / cycleLength);
    const float centred = smoothedNoise[folded] - burstMean;
    return window * centred * burstScale;
}

float DelayLine::excitationSample(int k) const {
    return excitation == Excitation::sineCycle ? sineCycleSample(k) : noiseBurstSample(k);
}

void DelayLine::writeExcitationRange(int begin, int end) {
    int position = excitationStart + begin;
    if (position >= length)
        position -= length;
    float* const samples = buffer.get();
    // One loop for each kind, so that the choice is made once per chunk.
    if (excitation == Excitation::sineCycle) {
        for (int k = begin; k < end; ++k) {
            samples[position] = sineCycleSample(k);
            if (++position >= length)
                position = 0;
        }
    } else {
        for (int k = begin; k < end; ++k) {
            samples[position] = noiseBurstSample(k);
            if (++position >= length)
                position = 0;
        }
    }
}

void DelayLine::writeExcitationUpTo(int end) {
    writeExcitationRange(excitationWritten, end);
    excitationWritten = end;
}

// Ticks since the pluck: the write index started N past the excitation's start. While
// samples are pending the taps trail it by less than a lap, so this count is below the size
// and its value modulo the size is the count itself; each of the three indices lies in
// 0..size-1, so adding the size once or twice brings the difference there.
int DelayLine::ticksSincePluck() const {
    int sincePluck = writePosition - excitationStart - excitationLength;
    if (sincePluck < 0)
        sincePluck += length;
    if (sincePluck < 0)
        sincePluck += length;
    return sincePluck;
}

// Called while an excitation is pending, after the read position moved: writes it on far
// enough that the four taps stay on written samples, then sets the read limit at the
// position where they would reach the unwritten part again.
void DelayLine::keepExcitationAheadOfRead() {
    const int sincePluck = ticksSincePluck();
    // The excitation sample under the oldest tap (negative: the taps have not reached it).
    const int readSample = excitationLength + sincePluck - delayWhole;
    // Taps read readSample .. readSample + 3.
    constexpr int tapSpan = 4;

    // Samples below firstAlive hold what the ticks wrote over them: no tap can need their
    // excitation values any more. The next tick writes over sample firstAlive.
    const int firstAlive = excitationLength + sincePluck - length;
    if (skippedBegin < skippedEnd) {
        skippedBegin = std::max(skippedBegin, firstAlive);
        // Taps back among or before the skipped samples, which they would then tick into:
        // write those from the oldest tap on, so that what stays skipped lies behind them.
        if (readSample < skippedEnd) {
            const int from = std::max(readSample, skippedBegin);
            writeExcitationRange(from, skippedEnd);
            skippedEnd = from;
        }
    }

    if (readSample + tapSpan > excitationWritten) {
        const int end = std::min(excitationLength, readSample + tapSpan + excitationChunk);
        if (readSample - excitationWritten > skipThreshold) {
            // A jump ahead: the samples in between are skipped (together with any skipped
            // before, and the written ones between, which are the same if written again).
            if (skippedBegin >= skippedEnd)
                skippedBegin = excitationWritten;
            skippedEnd = std::min(readSample, excitationLength);
            excitationWritten = skippedEnd;
        }
        writeExcitationUpTo(end);
    }
    // With one skipped sample left alive, it is written rather than looked after, so that
    // no look falls due a whole lap after the pluck, where the count of ticks is ambiguous.
    if (skippedBegin < skippedEnd && skippedEnd - firstAlive <= 1) {
        writeExcitationRange(skippedBegin, skippedEnd);
        skippedBegin = skippedEnd;
    }
    if (skippedBegin >= skippedEnd)
        skippedBegin = skippedEnd = 0;
    if (!excitationPending()) {
        dropExcitation();
        return;
    }
    // The next look is due when the taps reach the unwritten samples, or when one skipped
    // sample is left alive (so that the count of ticks above stays below the size),
    // whichever comes first.
    int ticksToNextLook = length;
    if (excitationWritten < excitationLength)
        ticksToNextLook = excitationWritten - (tapSpan - 1) - readSample;
    if (skippedBegin < skippedEnd)
        ticksToNextLook = std::min(ticksToNextLook, skippedEnd - 1 - firstAlive);
    readLimit = std::min(readPosition + ticksToNextLook, length);
}

void DelayLine::passReadLimit() {
    if (readPosition >= length)
        readPosition = 0;
    if (excitationPending())
        keepExcitationAheadOfRead();
}

namespace {

// a times b.
loop::Excitation rotated(loop::Excitation a, loop::Excitation b) {
    return {a.real * b.real - a.imaginary * b.imaginary,
            a.real * b.imaginary + a.imaginary * b.real};
}

// The most sample pairs excitationContent sums.
constexpr int mostContentPairs = 256;

// e^{-i x} for any finite x >= 0, reduced by whole turns first.
loop::Excitation backwards(double x) {
    constexpr double turn = 6.28318530717958647692;
    const loop::Excitation w = loop::unitRotation(x - turn * std::floor(x / turn));
    return {w.real, -w.imaginary};
}

} // namespace

loop::Excitation DelayLine::excitationContent(double omega) const {
    loop::Excitation sum{0.0, 0.0};
    const loop::Excitation later = backwards(omega);
    if (!excitationPending()) {
        // Written out already (a short line): the buffer holds it from the read index on.
        loop::Excitation phasor{1.0, 0.0};
        for (int k = 0; k < delayWhole; ++k) {
            const double value = static_cast<double>(buffer[(readPosition + k) % length]);
            sum.real += value * phasor.real;
            sum.imaginary += value * phasor.imaginary;
            phasor = rotated(phasor, later);
        }
        return sum;
    }
    const int n = excitationLength;
    if (excitation == Excitation::sineCycle || !(cycleLength > 1.0f)) {
        loop::Excitation phasor{1.0, 0.0};
        for (int k = 0; k < n; ++k) {
            const double value = static_cast<double>(excitationSample(k));
            sum.real += value * phasor.real;
            sum.imaginary += value * phasor.imaginary;
            phasor = rotated(phasor, later);
        }
        return sum;
    }
    // Sample k and sample n - 1 - k share the smoothed noise; each has its own window
    // 1 + depth sin(pi k / cycle) and its own phase. A long burst is summed over every
    // stride-th pair, each standing for stride of them: its content at the fundamental
    // weighs how much each of a coupled pair's modes sounds, and the lines that long are
    // low notes, whose strings pull each other by hundredths of a cent at most.
    const int pairs = n / 2;
    const int stride =
        pairs > mostContentPairs ? (pairs + mostContentPairs - 1) / mostContentPairs : 1;
    const double windowAngle = 3.14159265358979323846 / static_cast<double>(cycleLength);
    const loop::Excitation windowStep =
        loop::unitRotation(windowAngle * static_cast<double>(stride));
    const loop::Excitation windowBack{windowStep.real, -windowStep.imaginary};
    const loop::Excitation laterStride = backwards(omega * static_cast<double>(stride));
    const loop::Excitation earlierStride{laterStride.real, -laterStride.imaginary};
    loop::Excitation front{1.0, 0.0};
    loop::Excitation back = backwards(omega * static_cast<double>(n - 1));
    loop::Excitation frontWindow{1.0, 0.0};
    loop::Excitation backWindow = loop::unitRotation(windowAngle * static_cast<double>(n - 1));
    const double depth = static_cast<double>(windowDepth);
    const double mean = static_cast<double>(burstMean);
    const float* const noise = smoothedNoise.get();
    for (int k = 0; k < pairs; k += stride) {
        const double centred = static_cast<double>(noise[k]) - mean;
        const double frontWeight = centred * (1.0 + depth * frontWindow.imaginary);
        const double backWeight = centred * (1.0 + depth * backWindow.imaginary);
        sum.real += frontWeight * front.real + backWeight * back.real;
        sum.imaginary += frontWeight * front.imaginary + backWeight * back.imaginary;
        front = rotated(front, laterStride);
        back = rotated(back, earlierStride);
        frontWindow = rotated(frontWindow, windowStep);
        backWindow = rotated(backWindow, windowBack);
    }
    if (stride > 1) {
        sum.real *= static_cast<double>(stride);
        sum.imaginary *= static_cast<double>(stride);
    } else if (n % 2 != 0) {
        const double centred = static_cast<double>(noise[pairs]) - mean;
        const double weight = centred * (1.0 + depth * frontWindow.imaginary);
        sum.real += weight * front.real;
        sum.imaginary += weight * front.imaginary;
    }
    const double scale = static_cast<double>(burstScale);
    return {sum.real * scale, sum.imaginary * scale};
}

float DelayLine::sampleAt(int position) const {
    int wrapped = position % length;
    if (wrapped < 0)
        wrapped += length;
    if (excitationPending()) {
        int k = wrapped - excitationStart;
        if (k < 0)
            k += length;
        const int firstAlive = excitationLength + ticksSincePluck() - length;
        const bool skipped = k >= skippedBegin && k < skippedEnd && k >= firstAlive;
        if ((k >= excitationWritten && k < excitationLength) || skipped)
            return excitationSample(k);
    }
    return buffer[wrapped];
}

} // namespace plinkwell
