#include "dsp/DelayLine.h"

#include "dsp/Random.h"

#include "common/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plinkwell {

namespace {

constexpr float oneSixth = 1.0f / 6.0f;
constexpr float oneHalf = 0.5f;
constexpr float pi = 3.14159265358979323846f;
constexpr float twoPi = 6.28318530717958647692f;
// Added to the squared brightness so that a zero brightness still smooths a little.
constexpr float smoothingFloor = 0.001f;

} // namespace

DelayLine::DelayLine(int size)
    : length(std::max(size, 1)), buffer(new float[length]()), scratchA(new float[length]()),
      scratchB(new float[length]()), writePosition(length - 1) {}

DelayLine::~DelayLine() = default;

void DelayLine::clear() {
    std::fill(buffer.get(), buffer.get() + length, 0.0f);
    latest = 0.0f;
}

void DelayLine::computeWeights(float fractionForWeights) {
    // Third-order Lagrange weights for taps at relative positions 0..3, evaluated at d.
    const float d = 3.0f - fractionForWeights;
    weights[0] = -(d - 1.0f) * (d - 2.0f) * (d - 3.0f) * oneSixth;
    weights[1] = d * (d - 2.0f) * (d - 3.0f) * oneHalf;
    weights[2] = -d * (d - 1.0f) * (d - 3.0f) * oneHalf;
    weights[3] = d * (d - 1.0f) * (d - 2.0f) * oneSixth;
}

void DelayLine::setDelay(float delay) {
    // !(delay > 0) catches NaN as well as negative values.
    if (!(delay > 0.0f))
        delay = 0.0f;
    const float ceiling = std::ceil(delay);
    // Compared before any conversion to int: a huge or infinite ceiling has no int value.
    if (static_cast<double>(ceiling) >= static_cast<double>(length)) {
        // The weights keep the fraction the delay asked for; infinity has none, so it gets
        // the weights of a whole delay.
        computeWeights(std::isinf(delay) ? 0.0f : ceiling - delay);
        delayWhole = length - 1;
        delayFraction = 0.0f;
    } else {
        delayWhole = static_cast<int>(ceiling);
        delayFraction = ceiling - delay;
        if (delayFraction >= 1.0f) {
            // A delay too small to tell from 0 in float (below about 3e-8) rounds the
            // fraction up to 1; it is a delay of 0.
            delayWhole = 0;
            delayFraction = 0.0f;
        }
        computeWeights(delayFraction);
    }
    readPosition = writePosition - delayWhole;
    if (readPosition < 0)
        readPosition += length;
}

void DelayLine::pluck(int seed, float brightness) {
    clear();
    seedRandom(static_cast<std::uint32_t>(seed));
    const float smoothing = brightness * brightness + smoothingFloor;
    const float cycleLength = static_cast<float>(delayWhole) - delayFraction;
    if (brightness > 0.0f) {
        writeNoiseBurst(smoothing, cycleLength);
    } else {
        writeSineCycle(cycleLength);
    }
    latest = buffer[readPosition];
}

void DelayLine::writeNoiseBurst(float smoothing, float cycleLength) {
    const int n = delayWhole;
    float* const a = scratchA.get();
    float* const b = scratchB.get();

    // Noise through a one-pole low-pass, then a second pass of the same low-pass.
    float s = 0.0f;
    for (int i = 0; i < n; ++i) {
        s = s + smoothing * (nextUniformNoise() - s);
        a[i] = s;
    }
    float t = 0.0f;
    for (int i = 0; i < n; ++i) {
        t = t + smoothing * (a[i] - t);
        a[i] = t;
    }

    // Fold: the second half mirrors the first, so the burst starts and ends alike.
    const int half = (n + 1) / 2;
    for (int j = 0; j < n; ++j)
        b[j] = j < half ? a[j] : a[n - 1 - j];

    float sum = 0.0f;
    for (int j = 0; j < n; ++j)
        sum += b[j];
    const float mean = sum * (1.0f / static_cast<float>(n));
    float peak = 0.0f;
    for (int j = 0; j < n; ++j) {
        b[j] -= mean;
        const float magnitude = std::fabs(b[j]);
        if (magnitude > peak)
            peak = magnitude;
    }
    // Bursts of 1 or 2 samples are constant, so nothing is left after removing the mean:
    // they stay silent rather than being divided by a zero peak.
    if (!(peak > 0.0f))
        return;
    const float scale = 1.0f / peak;

    // A raised half-sine window: almost flat for a bright pluck, nearly 2 in the middle of
    // a dark one.
    const float windowDepth = 1.0f - smoothing;
    int position = readPosition;
    for (int k = 0; k < n; ++k) {
        const float window =
            1.0f + windowDepth * portable::sin(pi * static_cast<float>(k) / cycleLength);
        buffer[position] = window * b[k] * scale;
        if (++position >= length)
            position = 0;
    }
}

void DelayLine::writeSineCycle(float cycleLength) {
    const int n = delayWhole;
    int position = readPosition;
    for (int i = 0; i < n; ++i) {
        // The last sample sits at the fractional end of the cycle, so it spans exactly the
        // delay.
        const float p =
            i < n - 1 ? static_cast<float>(i) : static_cast<float>(n - 1) - delayFraction;
        buffer[position] = portable::sin(p * twoPi / cycleLength);
        if (++position >= length)
            position = 0;
    }
}

float DelayLine::sampleAt(int position) const {
    int wrapped = position % length;
    if (wrapped < 0)
        wrapped += length;
    return buffer[wrapped];
}

} // namespace plinkwell
