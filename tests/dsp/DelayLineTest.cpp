// The string loop's delay line: delay bookkeeping, the interpolated read and the pluck's
// two excitations.

#include "dsp/DelayLine.h"

#include "dsp/Random.h"

#include "common/PortableMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <vector>

namespace plinkwell {
namespace {

constexpr int voiceLineSize = 8192;
constexpr double pi = 3.14159265358979323846;
// Products of three factors up to 3 in float, against the same weights in double.
constexpr double weightTolerance = 2e-6;
// Float input samples and weights summed in float: a few ulps of values near 1. The cubic
// interpolation's own error on the slow test sine is below 1e-8.
constexpr double interpolationTolerance = 1e-6;
// A float sine of a float argument (2 pi i / L rounded to float) against the exact value.
constexpr double sineTolerance = 2e-6;
// Two float one-pole passes over up to 8191 samples, magnified by the peak normalisation,
// against the same burst computed in double.
constexpr double burstTolerance = 2e-5;
// The burst taken back out of its window: the same rounding as above plus one division.
constexpr double burstPropertyTolerance = 1e-5;

// The four third-order Lagrange weights c0..c3 for taps at relative positions 0..3,
// evaluated at 3 - fraction, each from its basis product.
std::vector<double> lagrangeWeights(double fraction) {
    const double d = 3.0 - fraction;
    std::vector<double> weights(4);
    for (int i = 0; i < 4; ++i) {
        double w = 1.0;
        for (int j = 0; j < 4; ++j) {
            if (j != i)
                w *= (d - j) / static_cast<double>(i - j);
        }
        weights[static_cast<std::size_t>(i)] = w;
    }
    return weights;
}

// The samples the pluck wrote, oldest first: the delayInteger() positions from the read index.
std::vector<float> excitation(const DelayLine& line) {
    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(line.delayInteger()));
    for (int k = 0; k < line.delayInteger(); ++k)
        samples.push_back(line.sampleAt(line.readIndex() + k));
    return samples;
}

// Positions outside the excitation, which a pluck must leave silent.
bool silentOutsideExcitation(const DelayLine& line, int& firstLoud) {
    for (int k = line.delayInteger(); k < line.size(); ++k) {
        if (line.sampleAt(line.readIndex() + k) != 0.0f) {
            firstLoud = k;
            return false;
        }
    }
    return true;
}

void tickTimes(DelayLine& line, int count, float input) {
    for (int i = 0; i < count; ++i)
        line.tick(input);
}

TEST(DelayLine, StartsWritingAtTheLastPositionAndReadingAtTheFirst) {
    DelayLine line(voiceLineSize);
    EXPECT_EQ(line.size(), voiceLineSize);
    EXPECT_EQ(line.writeIndex(), voiceLineSize - 1);
    EXPECT_EQ(line.readIndex(), 0);
    EXPECT_EQ(line.lastOutput(), 0.0f);
}

TEST(DelayLine, SizeBelowOneIsRaisedToOneAndStillTicks) {
    DelayLine line(0);
    ASSERT_EQ(line.size(), 1);
    line.clear();
    line.setDelay(0.0f);
    EXPECT_EQ(line.tick(0.25f), 0.25f);
    EXPECT_EQ(line.tick(-0.5f), -0.5f);
}

TEST(DelayLine, SetDelaySplitsAnyDelayIntoWholeSamplesFractionWeightsAndReadIndex) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float delay;
        int whole;
        float fraction;
        int readIndex;         // write index 8191 minus the whole part, modulo 8192
        double weightFraction; // the fraction the weights are computed for
    };
    const Case cases[] = {
        {400.0f, 400, 0.0f, 7791, 0.0},
        {100.5f, 101, 0.5f, 8090, 0.5},
        {2.25f, 3, 0.75f, 8188, 0.75},
        {0.0f, 0, 0.0f, 8191, 0.0},
        {8191.0f, 8191, 0.0f, 0, 0.0},
        {8190.25f, 8191, 0.75f, 0, 0.75},
        // At or beyond the size: limited to 8191 whole samples, weights keep the fraction.
        {8191.5f, 8191, 0.0f, 0, 0.5},
        {10000.5f, 8191, 0.0f, 0, 0.5},
        {1e30f, 8191, 0.0f, 0, 0.0},
        {infinity, 8191, 0.0f, 0, 0.0},
        // Negative, NaN and delays too small to tell from 0 are a delay of 0.
        {-5.0f, 0, 0.0f, 8191, 0.0},
        {-0.25f, 0, 0.0f, 8191, 0.0},
        {-infinity, 0, 0.0f, 8191, 0.0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0.0f, 8191, 0.0},
        {1e-10f, 0, 0.0f, 8191, 0.0},
    };
    for (const Case& c : cases) {
        DelayLine line(voiceLineSize);
        line.setDelay(c.delay);
        EXPECT_EQ(line.delayInteger(), c.whole) << "delay " << c.delay;
        EXPECT_EQ(line.fraction(), c.fraction) << "delay " << c.delay;
        EXPECT_EQ(line.readIndex(), c.readIndex) << "delay " << c.delay;
        const std::vector<double> expected = lagrangeWeights(c.weightFraction);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(line.coefficient(i), expected[static_cast<std::size_t>(i)], weightTolerance)
                << "delay " << c.delay << ", c" << i;
        }
    }
}

TEST(DelayLine, HalfSampleDelayHasTheFourStatedWeights) {
    DelayLine line(voiceLineSize);
    line.setDelay(100.5f);
    // c3 on the sample 101 ticks old, c2 on 100, c1 on 99, c0 on 98.
    EXPECT_NEAR(line.coefficient(3), 0.3125, weightTolerance);
    EXPECT_NEAR(line.coefficient(2), 0.9375, weightTolerance);
    EXPECT_NEAR(line.coefficient(1), -0.3125, weightTolerance);
    EXPECT_NEAR(line.coefficient(0), 0.0625, weightTolerance);
}

TEST(DelayLine, ReadIndexTrailsTheCurrentWriteIndexByTheWholeDelay) {
    DelayLine line(voiceLineSize);
    line.clear();
    for (int ticks : {1, 10, 350, 8000}) {
        tickTimes(line, ticks, 0.0f);
        line.setDelay(400.0f);
        const int expected =
            ((line.writeIndex() - 400) % voiceLineSize + voiceLineSize) % voiceLineSize;
        EXPECT_EQ(line.readIndex(), expected) << "write index " << line.writeIndex();
    }
}

TEST(DelayLine, WholeDelayReturnsTheInputExactlyThatManyTicksLater) {
    struct Case {
        int size;
        float delay;
    };
    const Case cases[] = {{voiceLineSize, 0.0f},
                          {voiceLineSize, 1.0f},
                          {voiceLineSize, 3.0f},
                          {voiceLineSize, 400.0f},
                          {voiceLineSize, 8191.0f},
                          {16, 5.0f},
                          {16, 15.0f}};
    for (const Case& c : cases) {
        DelayLine line(c.size);
        line.clear();
        line.setDelay(c.delay);
        const int whole = static_cast<int>(c.delay);
        const int ticks = whole + 3 * c.size;
        std::vector<float> input(static_cast<std::size_t>(ticks));
        for (int n = 0; n < ticks; ++n)
            input[static_cast<std::size_t>(n)] =
                static_cast<float>(std::sin(0.37 * n + 0.001 * n * n));
        for (int n = 0; n < ticks; ++n) {
            const float expected = n >= whole ? input[static_cast<std::size_t>(n - whole)] : 0.0f;
            const float actual = line.tick(input[static_cast<std::size_t>(n)]);
            ASSERT_EQ(actual, expected)
                << "size " << c.size << ", delay " << c.delay << ", tick " << n;
            ASSERT_EQ(line.lastOutput(), actual);
        }
    }
}

TEST(DelayLine, FractionalDelayShiftsASlowSineByExactlyTheRequestedDelay) {
    struct Case {
        int size;
        float delay;
    };
    const Case cases[] = {{voiceLineSize, 3.0f},
                          {voiceLineSize, 3.5f},
                          {voiceLineSize, 10.25f},
                          {voiceLineSize, 100.5f},
                          {voiceLineSize, 100.3f},
                          {voiceLineSize, 1234.75f},
                          {voiceLineSize, 8190.1f},
                          {16, 5.5f},
                          {16, 12.9f}};
    const double omega = 2.0 * pi / 256.0;
    for (const Case& c : cases) {
        DelayLine line(c.size);
        line.clear();
        line.setDelay(c.delay);
        const int whole = line.delayInteger();
        const int ticks = whole + 2000;
        for (int n = 0; n < ticks; ++n) {
            const float actual = line.tick(static_cast<float>(std::sin(omega * n)));
            // Once every tap holds real input, the output is the sine shifted by the delay.
            if (n < whole)
                continue;
            const double expected = std::sin(omega * (n - static_cast<double>(c.delay)));
            ASSERT_NEAR(actual, expected, interpolationTolerance)
                << "size " << c.size << ", delay " << c.delay << ", tick " << n;
        }
    }
}

TEST(DelayLine, ImpulseMeetsTheFourWeightsAtTheFourTapAges) {
    struct Case {
        int size;
        float delay;
        int ages[4]; // ages at which c0, c1, c2, c3 are met
        double fraction;
    };
    const Case cases[] = {
        {voiceLineSize, 100.5f, {98, 99, 100, 101}, 0.5},
        // Limited to 8191 samples but weighted as 8190.5: the response sits at 8188..8191.
        {voiceLineSize, 10000.5f, {8188, 8189, 8190, 8191}, 0.5},
        // Below 3 samples the newest tap lies ahead of the write position and falls on the
        // oldest sample of the buffer.
        {16, 1.5f, {15, 0, 1, 2}, 0.5},
        {16, 2.25f, {0, 1, 2, 3}, 0.75},
    };
    for (const Case& c : cases) {
        DelayLine line(c.size);
        line.clear();
        line.setDelay(c.delay);
        std::vector<double> expected(static_cast<std::size_t>(c.size), 0.0);
        const std::vector<double> weights = lagrangeWeights(c.fraction);
        for (int i = 0; i < 4; ++i)
            expected[static_cast<std::size_t>(c.ages[i])] += weights[static_cast<std::size_t>(i)];
        for (int age = 0; age < c.size; ++age) {
            const float actual = line.tick(age == 0 ? 1.0f : 0.0f);
            ASSERT_NEAR(actual, expected[static_cast<std::size_t>(age)], weightTolerance)
                << "size " << c.size << ", delay " << c.delay << ", age " << age;
        }
    }
}

TEST(DelayLine, ClearSilencesBufferAndLastOutputButKeepsTheDelay) {
    DelayLine line(64);
    line.clear();
    line.setDelay(10.5f);
    tickTimes(line, 100, 0.75f);
    const int write = line.writeIndex(), read = line.readIndex();
    const float c0 = line.coefficient(0);
    ASSERT_NE(line.lastOutput(), 0.0f);
    line.clear();
    EXPECT_EQ(line.lastOutput(), 0.0f);
    for (int p = 0; p < line.size(); ++p)
        ASSERT_EQ(line.sampleAt(p), 0.0f) << "position " << p;
    EXPECT_EQ(line.writeIndex(), write);
    EXPECT_EQ(line.readIndex(), read);
    EXPECT_EQ(line.delayInteger(), 11);
    EXPECT_EQ(line.fraction(), 0.5f);
    EXPECT_EQ(line.coefficient(0), c0);
}

TEST(DelayLine, DarkPluckWritesOneSineCycleOverTheDelay) {
    struct Case {
        float delay;
        float brightness; // 0 or below chooses the sine
        int ticksBefore;  // moves the write position so the excitation may wrap
    };
    const Case cases[] = {
        {100.0f, 0.0f, 0}, {100.5f, 0.0f, 0}, {37.3f, -0.5f, 10}, {8191.0f, 0.0f, 5}};
    for (const Case& c : cases) {
        DelayLine line(voiceLineSize);
        line.clear();
        tickTimes(line, c.ticksBefore, 0.5f);
        line.setDelay(c.delay);
        line.pluck(60, c.brightness);
        const int whole = line.delayInteger();
        const double cycle = static_cast<double>(c.delay);
        const std::vector<float> written = excitation(line);
        for (int i = 0; i < whole; ++i) {
            // The last sample sits at the fractional end of the cycle.
            const double p = i < whole - 1 ? i : whole - 1 - static_cast<double>(line.fraction());
            ASSERT_NEAR(written[static_cast<std::size_t>(i)], std::sin(2.0 * pi * p / cycle),
                        sineTolerance)
                << "delay " << c.delay << ", sample " << i;
        }
        int firstLoud = -1;
        EXPECT_TRUE(silentOutsideExcitation(line, firstLoud))
            << "delay " << c.delay << ", offset " << firstLoud;
        EXPECT_EQ(line.lastOutput(), 0.0f) << "delay " << c.delay;
    }
}

TEST(DelayLine, TicksAfterASinePluckReturnTheCycleInOrder) {
    DelayLine line(voiceLineSize);
    line.setDelay(100.0f);
    line.pluck(60, 0.0f);
    for (int i = 0; i < 100; ++i) {
        const float actual = line.tick(0.0f);
        ASSERT_NEAR(actual, std::sin(2.0 * pi * i / 100.0), sineTolerance) << "tick " << i;
    }
}

struct NoiseCase {
    int seed;
    float delay;
    float brightness;
    int ticksBefore; // moves the write position so the excitation may wrap
};

const NoiseCase noiseCases[] = {
    {60, 200.0f, 0.5f, 0},       {60, 200.0f, 1.0f, 0}, {21, 400.7f, 0.05f, 100},
    {108, 37.3f, 0.8f, 10},      {0, 3.0f, 0.3f, 0},    {127, 9000.0f, 0.7f, 17},
    {-3, 1500.0f, 0.001f, 4000}, {64, 5.5f, 1.0f, 0},
};

// The burst as described, in double: two passes of the one-pole smoother over the draws,
// the mirrored fold, mean removal, peak normalisation and the raised half-sine window.
std::vector<double> referenceBurst(int seed, int whole, double fraction, double brightness) {
    seedRandom(static_cast<std::uint32_t>(seed));
    const double h = brightness * brightness + 0.001;
    std::vector<double> a(static_cast<std::size_t>(whole));
    double s = 0.0;
    for (auto& value : a) {
        const int r = nextRandom() % 10000;
        s += h * (r * 0.0002 - 1.0 - s);
        value = s;
    }
    double t = 0.0;
    for (auto& value : a) {
        t += h * (value - t);
        value = t;
    }
    const int half = (whole + 1) / 2;
    std::vector<double> b(static_cast<std::size_t>(whole));
    double sum = 0.0;
    for (int j = 0; j < whole; ++j) {
        b[static_cast<std::size_t>(j)] = a[static_cast<std::size_t>(j < half ? j : whole - 1 - j)];
        sum += b[static_cast<std::size_t>(j)];
    }
    double peak = 0.0;
    for (auto& value : b) {
        value -= sum / whole;
        peak = std::max(peak, std::fabs(value));
    }
    for (int k = 0; k < whole; ++k) {
        const double window = 1.0 + (1.0 - h) * std::sin(pi * k / (whole - fraction));
        b[static_cast<std::size_t>(k)] *= window / peak;
    }
    return b;
}

DelayLine& pluckedLine(DelayLine& line, const NoiseCase& c) {
    line.clear();
    tickTimes(line, c.ticksBefore, 0.5f);
    line.setDelay(c.delay);
    line.pluck(c.seed, c.brightness);
    return line;
}

TEST(DelayLine, NoisePluckWritesTheSmoothedMirroredWindowedBurst) {
    for (const NoiseCase& c : noiseCases) {
        DelayLine line(voiceLineSize);
        pluckedLine(line, c);
        const int whole = line.delayInteger();
        const std::vector<float> written = excitation(line);
        const std::vector<double> expected =
            referenceBurst(c.seed, whole, line.fraction(), c.brightness);
        for (int k = 0; k < whole; ++k) {
            ASSERT_NEAR(written[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)],
                        burstTolerance)
                << "seed " << c.seed << ", delay " << c.delay << ", sample " << k;
        }
        int firstLoud = -1;
        EXPECT_TRUE(silentOutsideExcitation(line, firstLoud))
            << "delay " << c.delay << ", offset " << firstLoud;
    }
}

TEST(DelayLine, NoiseBurstBeforeItsWindowHasZeroMeanUnitPeakAndMirrorSymmetry) {
    for (const NoiseCase& c : noiseCases) {
        DelayLine line(voiceLineSize);
        pluckedLine(line, c);
        const int whole = line.delayInteger();
        const double h = static_cast<double>(c.brightness) * c.brightness + 0.001;
        const double cycle = whole - static_cast<double>(line.fraction());
        const std::vector<float> written = excitation(line);
        std::vector<double> unwindowed(static_cast<std::size_t>(whole));
        double sum = 0.0, peak = 0.0;
        for (int k = 0; k < whole; ++k) {
            const double window = 1.0 + (1.0 - h) * std::sin(pi * k / cycle);
            unwindowed[static_cast<std::size_t>(k)] = written[static_cast<std::size_t>(k)] / window;
            sum += unwindowed[static_cast<std::size_t>(k)];
            peak = std::max(peak, std::fabs(unwindowed[static_cast<std::size_t>(k)]));
        }
        EXPECT_NEAR(sum / whole, 0.0, burstPropertyTolerance)
            << "seed " << c.seed << ", delay " << c.delay;
        EXPECT_NEAR(peak, 1.0, burstPropertyTolerance)
            << "seed " << c.seed << ", delay " << c.delay;
        for (int j = (whole + 1) / 2; j < whole; ++j) {
            ASSERT_NEAR(unwindowed[static_cast<std::size_t>(j)],
                        unwindowed[static_cast<std::size_t>(whole - 1 - j)], burstPropertyTolerance)
                << "seed " << c.seed << ", delay " << c.delay << ", sample " << j;
        }
    }
}

TEST(DelayLine, SamePluckArgumentsWriteIdenticalSamples) {
    DelayLine first(voiceLineSize), second(voiceLineSize);
    first.setDelay(250.3f);
    first.pluck(64, 0.6f);
    // The second line has its own history and the generator has moved on meanwhile.
    tickTimes(second, 777, 0.3f);
    nextRandom();
    second.setDelay(250.3f);
    second.pluck(64, 0.6f);
    const std::vector<float> a = excitation(first), b = excitation(second);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k)
        ASSERT_EQ(a[k], b[k]) << "sample " << k;

    // Another seed gives another burst.
    second.pluck(65, 0.6f);
    const std::vector<float> c = excitation(second);
    EXPECT_FALSE(std::equal(a.begin(), a.end(), c.begin()));
}

TEST(DelayLine, PluckDrawsOneGeneratorValuePerNoiseSampleAndNoneForTheSine) {
    struct Case {
        float delay;
        float brightness;
        int draws;
    };
    const Case cases[] = {{200.0f, 0.5f, 200},
                          {37.3f, 1.0f, 38},
                          {100.0f, 0.0f, 0},
                          {0.0f, 0.5f, 0},
                          {2.0f, 0.5f, 2}};
    for (const Case& c : cases) {
        DelayLine line(voiceLineSize);
        line.setDelay(c.delay);
        line.pluck(77, c.brightness);
        const int afterPluck = nextRandom();
        seedRandom(77u);
        for (int i = 0; i < c.draws; ++i)
            nextRandom();
        EXPECT_EQ(afterPluck, nextRandom())
            << "delay " << c.delay << ", brightness " << c.brightness;
    }
}

TEST(DelayLine, NoisePluckOfOneOrTwoSamplesIsSilent) {
    // The mirrored burst of 1 or 2 samples is constant, so nothing is left after the mean.
    for (float delay : {1.0f, 0.5f, 2.0f, 1.25f}) {
        for (float brightness : {0.001f, 0.5f, 1.0f}) {
            DelayLine line(64);
            tickTimes(line, 64, 0.9f);
            line.setDelay(delay);
            line.pluck(60, brightness);
            for (int p = 0; p < line.size(); ++p) {
                ASSERT_EQ(line.sampleAt(p), 0.0f)
                    << "delay " << delay << ", brightness " << brightness << ", position " << p;
            }
            EXPECT_EQ(line.lastOutput(), 0.0f);
        }
    }
}

TEST(DelayLine, PluckWithoutDelayOnlyClears) {
    for (float brightness : {0.0f, 0.7f}) {
        DelayLine line(64);
        tickTimes(line, 64, 0.9f);
        line.setDelay(0.0f);
        line.pluck(5, brightness);
        for (int p = 0; p < line.size(); ++p)
            ASSERT_EQ(line.sampleAt(p), 0.0f) << "position " << p;
        EXPECT_EQ(line.lastOutput(), 0.0f);
    }
}

TEST(DelayLine, LastOutputAfterPluckIsTheFirstExcitationSample) {
    for (const NoiseCase& c : noiseCases) {
        DelayLine line(voiceLineSize);
        pluckedLine(line, c);
        EXPECT_EQ(line.lastOutput(), line.sampleAt(line.readIndex()))
            << "seed " << c.seed << ", delay " << c.delay;
    }
}

TEST(DelayLine, WholeDelayPluckComesBackFromTheTicksInWritingOrder) {
    DelayLine line(voiceLineSize);
    line.setDelay(300.0f);
    line.pluck(48, 0.4f);
    const std::vector<float> written = excitation(line);
    for (std::size_t k = 0; k < written.size(); ++k)
        ASSERT_EQ(line.tick(0.0f), written[k]) << "tick " << k;
}

// The excitation as pluck once wrote it, the whole of it at once in float: the noise
// smoothed over the whole delay, folded, centred, normalised and windowed sample by sample,
// or the sine cycle. The samples written ahead of the taps must equal these bit for bit,
// and the generator must be left where these draws leave it.
std::vector<float> wholeExcitation(int seed, int whole, float fraction, float brightness) {
    seedRandom(static_cast<std::uint32_t>(seed));
    const auto n = static_cast<std::size_t>(whole);
    const float smoothing = brightness * brightness + 0.001f;
    const float cycle = static_cast<float>(whole) - fraction;
    std::vector<float> out(n, 0.0f);
    if (!(brightness > 0.0f)) {
        for (int i = 0; i < whole; ++i) {
            const float p =
                i < whole - 1 ? static_cast<float>(i) : static_cast<float>(whole - 1) - fraction;
            out[static_cast<std::size_t>(i)] =
                portable::sin(p * static_cast<float>(2.0 * pi) / cycle);
        }
        return out;
    }
    std::vector<float> a(n), b(n);
    float s = 0.0f;
    for (auto& value : a) {
        s = s + smoothing * (nextUniformNoise() - s);
        value = s;
    }
    float t = 0.0f;
    for (auto& value : a) {
        t = t + smoothing * (value - t);
        value = t;
    }
    const int half = (whole + 1) / 2;
    for (int j = 0; j < whole; ++j)
        b[static_cast<std::size_t>(j)] = a[static_cast<std::size_t>(j < half ? j : whole - 1 - j)];
    float sum = 0.0f;
    for (const float value : b)
        sum += value;
    const float mean = sum * (1.0f / static_cast<float>(whole));
    float peak = 0.0f;
    for (auto& value : b) {
        value -= mean;
        peak = std::max(peak, std::fabs(value));
    }
    if (!(peak > 0.0f))
        return out;
    const float scale = 1.0f / peak;
    for (int k = 0; k < whole; ++k) {
        const float window =
            1.0f + (1.0f - smoothing) *
                       portable::sin(static_cast<float>(pi) * static_cast<float>(k) / cycle);
        out[static_cast<std::size_t>(k)] = window * b[static_cast<std::size_t>(k)] * scale;
    }
    return out;
}

// A line holding the whole excitation from the start: a cleared line of the same size and
// delay into which the excitation is ticked, oldest sample first, so that it lies in the N
// positions from the read index on, as pluck lays it out.
void loadWholeExcitation(DelayLine& line, float delay, const std::vector<float>& samples) {
    line.setDelay(delay);
    line.clear();
    for (const float sample : samples)
        line.tick(sample);
}

// The read position moved forward and back while the excitation is being written, called
// every 5 ticks: an LFO's small steps, a bend of -200 cents held for 40 ticks a third of
// the way through (the taps jump ahead by a ninth of the delay, then back), and after more
// than a period, jumps far ahead (a tenth of the delay) and back beyond the plucked delay.
float modulatedDelay(float delay, int tick, int whole) {
    if (tick > whole + whole / 5) {
        constexpr float jumps[] = {0.1f, 1.2f, 1.0f};
        return delay * jumps[(tick / 5) % 3];
    }
    constexpr float bendDown200Cents = 0.8909f;
    if (tick >= whole / 3 && tick < whole / 3 + 40)
        return delay * bendDown200Cents;
    constexpr float lfo[] = {1.0f, 1.003f, 0.997f, 1.0f};
    return delay * lfo[(tick / 5) % 4];
}

struct LazyCase {
    float delay;
    float brightness;
};
constexpr LazyCase lazyCases[] = {
    {1.0f, 0.5f},    {2.0f, 0.5f},    {3.0f, 0.5f},    {3.0f, 0.0f},    {7.0f, 0.3f},
    {7.5f, 0.0f},    {70.25f, 0.8f},  {200.37f, 0.5f}, {200.37f, 0.0f}, {1000.9f, 1.0f},
    {8191.0f, 0.5f}, {8191.0f, 0.0f}, {9000.0f, 0.2f}, {4095.5f, 0.05f}};

void expectSameLines(const DelayLine& lazy, const DelayLine& whole, const char* when, float delay,
                     float brightness) {
    for (int k = 0; k < lazy.size(); ++k) {
        ASSERT_EQ(lazy.sampleAt(lazy.readIndex() + k), whole.sampleAt(whole.readIndex() + k))
            << when << ": delay " << delay << ", brightness " << brightness << ", offset " << k;
    }
}

TEST(DelayLine, ExcitationWrittenAheadOfTheTapsEqualsTheWholeOneWrittenAtOnce) {
    for (const LazyCase& c : lazyCases) {
        DelayLine lazy(voiceLineSize), whole(voiceLineSize);
        tickTimes(lazy, 333, 0.7f);
        lazy.setDelay(c.delay);
        constexpr int seed = 41;
        const std::vector<float> samples =
            wholeExcitation(seed, lazy.delayInteger(), lazy.fraction(), c.brightness);
        const std::uint32_t stateAfterWhole = randomState;
        seedRandom(999u);
        lazy.pluck(seed, c.brightness);
        EXPECT_EQ(randomState, stateAfterWhole) << "delay " << c.delay;
        loadWholeExcitation(whole, c.delay, samples);
        EXPECT_EQ(lazy.lastOutput(), samples.empty() ? 0.0f : samples[0]) << "delay " << c.delay;
        expectSameLines(lazy, whole, "after the pluck", c.delay, c.brightness);

        // More than a whole period, fed back as a string loop, with the delay moved about.
        const int plucked = lazy.delayInteger();
        const int ticks = 2 * plucked + 100;
        for (int i = 0; i < ticks; ++i) {
            if (i % 5 == 0) {
                const float delay = modulatedDelay(c.delay, i, plucked);
                lazy.setDelay(delay);
                whole.setDelay(delay);
            }
            // Both lines get the same input; their outputs are compared at every tick.
            const float input = 0.49f * lazy.lastOutput() + 0.001f;
            ASSERT_EQ(lazy.tick(input), whole.tick(input))
                << "delay " << c.delay << ", brightness " << c.brightness << ", tick " << i;
            if (i == plucked / 2)
                expectSameLines(lazy, whole, "half-way", c.delay, c.brightness);
        }
        expectSameLines(lazy, whole, "after the ticks", c.delay, c.brightness);
    }
}

// Jumps of the taps far ahead right after the pluck, as a held pitch bend's first update
// makes them, and back: the samples jumped over are written only if the taps come back to
// them before the write index passes them, and must then be the whole excitation's.
TEST(DelayLine, SamplesTheTapsJumpOverAreRightWhenTheTapsComeBack) {
    struct Step {
        int tick;     // the delay changes before this tick
        float factor; // of the plucked delay
    };
    struct Schedule {
        const char* name;
        std::vector<Step> steps;
    };
    constexpr float bend = 0.8909f; // -200 cents
    const Schedule schedules[] = {
        {"bend held from the first update", {{1, bend}}},
        {"bend released after 300 ticks", {{1, bend}, {300, 1.0f}}},
        {"bend released before the taps pass the skipped samples", {{1, bend}, {10, 1.0f}}},
        {"bend, a longer jump, then back", {{1, bend}, {50, 0.3f}, {400, 0.9f}, {900, 1.0f}}},
        {"jump past the end and back", {{0, 0.01f}, {200, 1.0f}, {250, 0.5f}, {3000, 1.0f}}},
    };
    for (const float delay : {8191.0f, 4000.0f, 1000.5f}) {
        for (const float brightness : {0.0f, 0.5f}) {
            for (const Schedule& schedule : schedules) {
                DelayLine lazy(voiceLineSize), whole(voiceLineSize);
                lazy.setDelay(delay);
                const std::vector<float> samples =
                    wholeExcitation(7, lazy.delayInteger(), lazy.fraction(), brightness);
                lazy.pluck(7, brightness);
                loadWholeExcitation(whole, delay, samples);
                const int ticks = 2 * lazy.delayInteger() + 100;
                std::size_t next = 0;
                for (int i = 0; i < ticks; ++i) {
                    if (next < schedule.steps.size() && schedule.steps[next].tick == i) {
                        lazy.setDelay(delay * schedule.steps[next].factor);
                        whole.setDelay(delay * schedule.steps[next].factor);
                        ++next;
                        expectSameLines(lazy, whole, schedule.name, delay, brightness);
                    }
                    const float input = 0.49f * lazy.lastOutput() + 0.001f;
                    ASSERT_EQ(lazy.tick(input), whole.tick(input))
                        << schedule.name << ": delay " << delay << ", brightness " << brightness
                        << ", tick " << i;
                }
                expectSameLines(lazy, whole, schedule.name, delay, brightness);
            }
        }
    }
}

// Many plucks on short lines, each followed by three laps of ticks with the delay moved
// at random: small steps most of the time, now and then a jump anywhere from a fiftieth of
// the delay to beyond the size. The schedule comes from its own fixed sequence.
TEST(DelayLine, ExcitationUnderRandomDelayMovesEqualsTheWholeOne) {
    std::uint32_t schedule = 2027u;
    const auto uniform = [&schedule] {
        schedule = schedule * 1664525u + 1013904223u;
        return static_cast<float>(schedule >> 8) / 16777216.0f;
    };
    for (int trial = 0; trial < 400; ++trial) {
        const int size = trial % 2 == 0 ? 64 : 512;
        const float delay = 1.0f + uniform() * static_cast<float>(size + 20);
        const float brightness = uniform() < 0.3f ? 0.0f : uniform();
        DelayLine lazy(size), whole(size);
        lazy.setDelay(delay);
        const std::vector<float> samples =
            wholeExcitation(trial, lazy.delayInteger(), lazy.fraction(), brightness);
        lazy.pluck(trial, brightness);
        loadWholeExcitation(whole, delay, samples);
        float current = delay;
        for (int i = 0; i < 3 * size; ++i) {
            const float draw = uniform();
            if (draw < 0.2f) {
                current = draw < 0.01f ? delay * (0.02f + 1.3f * uniform())
                                       : current * (0.995f + 0.01f * uniform());
                lazy.setDelay(current);
                whole.setDelay(current);
                expectSameLines(lazy, whole, "after a move", delay, brightness);
            }
            const float input = 0.49f * lazy.lastOutput() + 0.001f;
            ASSERT_EQ(lazy.tick(input), whole.tick(input))
                << "trial " << trial << ": delay " << delay << ", tick " << i;
        }
    }
}

TEST(DelayLine, ExcitationSurvivesAReadPositionThatStaysBehindForALap) {
    // Plucked at a long delay, read first at the longest one: the write index laps the
    // excitation before the taps reach it, and must only overwrite written samples.
    DelayLine lazy(512), whole(512);
    lazy.setDelay(400.0f);
    const std::vector<float> samples =
        wholeExcitation(3, lazy.delayInteger(), lazy.fraction(), 0.6f);
    lazy.pluck(3, 0.6f);
    loadWholeExcitation(whole, 400.0f, samples);
    for (const float delay : {511.0f, 2.0f, 511.0f, 300.0f}) {
        lazy.setDelay(delay);
        whole.setDelay(delay);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(lazy.tick(0.25f), whole.tick(0.25f)) << "delay " << delay << ", tick " << i;
        expectSameLines(lazy, whole, "after 200 ticks", delay, 0.6f);
    }
}

TEST(DelayLine, ClearDropsAPendingExcitation) {
    DelayLine line(voiceLineSize);
    line.setDelay(5000.0f);
    line.pluck(9, 0.5f);
    line.clear();
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ(line.tick(0.0f), 0.0f) << "tick " << i;
}

TEST(DelayLine, PluckPairEqualsTwoPlucksInTurnAndLeavesTheSameGeneratorState) {
    struct Case {
        float delayFirst;
        float delaySecond;
        float brightness;
    };
    const Case cases[] = {{8191.0f, 8191.0f, 0.5f}, {200.3f, 190.7f, 0.7f}, {190.7f, 200.3f, 0.7f},
                          {3.0f, 8191.0f, 0.2f},    {8191.0f, 1.0f, 1.0f},  {0.0f, 55.5f, 0.4f},
                          {300.2f, 299.9f, 0.0f}};
    for (const Case& c : cases) {
        DelayLine pairFirst(voiceLineSize), pairSecond(voiceLineSize);
        DelayLine oneFirst(voiceLineSize), oneSecond(voiceLineSize);
        for (DelayLine* line : {&pairFirst, &oneFirst})
            line->setDelay(c.delayFirst);
        for (DelayLine* line : {&pairSecond, &oneSecond})
            line->setDelay(c.delaySecond);
        oneFirst.pluck(17, c.brightness);
        oneSecond.pluck(17, c.brightness);
        const std::uint32_t stateAfterTwo = randomState;
        seedRandom(5u);
        DelayLine::pluckPair(pairFirst, pairSecond, 17, c.brightness);
        EXPECT_EQ(randomState, stateAfterTwo) << c.delayFirst << " and " << c.delaySecond;
        for (int i = 0; i < 9000; ++i) {
            ASSERT_EQ(pairFirst.tick(0.0f), oneFirst.tick(0.0f))
                << c.delayFirst << " and " << c.delaySecond << ", first line, tick " << i;
            ASSERT_EQ(pairSecond.tick(0.0f), oneSecond.tick(0.0f))
                << c.delayFirst << " and " << c.delaySecond << ", second line, tick " << i;
        }
    }
}

} // namespace
} // namespace plinkwell

namespace plinkwell {
namespace {

// The content at omega of the line's next `count` samples, summed sample by sample.
std::complex<double> contentSampleBySample(const DelayLine& line, double omega, int count) {
    std::complex<double> sum{0.0, 0.0};
    for (int k = 0; k < count; ++k)
        sum += static_cast<double>(line.sampleAt(line.readIndex() + k)) *
               std::polar(1.0, -omega * static_cast<double>(k));
    return sum;
}

TEST(DelayLineExcitationContent, MatchesTheSumOverThePluckedSamples) {
    // Bursts of odd and even lengths, one written out at once (under a chunk), one pending,
    // a dark and a bright one, and the sine cycle of brightness 0; each at its own
    // fundamental and at a frequency a few cents off. Bursts of up to 512 pairs are summed
    // in full, so the fold's pairing is all that may differ, by float rounding.
    struct Case {
        float delay, brightness;
    };
    for (const Case c : {Case{40.4f, 0.8f}, Case{99.7f, 0.3f}, Case{100.2f, 1.0f},
                         Case{401.5f, 0.6f}, Case{250.3f, 0.0f}}) {
        DelayLine line(voiceLineSize);
        line.setDelay(c.delay);
        line.pluck(7, c.brightness);
        const int count = line.delayInteger();
        for (const double cents : {0.0, 7.0}) {
            const double omega =
                2.0 * pi / (static_cast<double>(c.delay) + 1.0) * std::pow(2.0, cents / 1200.0);
            const loop::Excitation content = line.excitationContent(omega);
            const std::complex<double> expected = contentSampleBySample(line, omega, count);
            const double tolerance = 1e-4 * std::sqrt(static_cast<double>(count));
            EXPECT_NEAR(content.real, expected.real(), tolerance)
                << "delay " << c.delay << ", brightness " << c.brightness << ", " << cents;
            EXPECT_NEAR(content.imaginary, expected.imag(), tolerance)
                << "delay " << c.delay << ", brightness " << c.brightness << ", " << cents;
        }
    }
}

} // namespace
} // namespace plinkwell
