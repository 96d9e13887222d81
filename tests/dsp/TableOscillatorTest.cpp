// The triangle LFO: its fixed-point increment, its waveform against the closed form of a
// triangle, its period and its behaviour on frequency changes.

#include "dsp/TableOscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace plinkwell {
namespace {

constexpr double phaseUnits = 4294967296.0; // 2^32: one cycle
// Interpolating between exact multiples of 1/64 with an exact 24-bit fraction leaves only
// the rounding of the final sum.
constexpr double waveTolerance = 1e-7;

// The triangle at a phase given as a fraction x of the cycle: 0, up to 1 at 1/4, down to -1
// at 3/4, back to 0.
double triangle(double x) {
    if (x < 0.25)
        return 4.0 * x;
    if (x < 0.75)
        return 2.0 - 4.0 * x;
    return 4.0 * x - 4.0;
}

// floor(hz * 2^32 / sampleRate) for whole numbers, in integer arithmetic.
std::uint32_t wholeIncrement(std::uint64_t hz, std::uint64_t sampleRate) {
    return static_cast<std::uint32_t>((hz << 32) / sampleRate);
}

TEST(TableOscillator, IncrementIsTheFrequencyInFixedPointCyclesPerSampleModuloTwoToThe32) {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case {
        float sampleRate;
        float hz;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {44100.0f, 1.0f, 97391u},
        {44100.0f, 200.0f, 19478309u},
        {48000.0f, 440.0f, wholeIncrement(440, 48000)},
        {96000.0f, 7.0f, wholeIncrement(7, 96000)},
        // At a rate of 1 Hz the increment is hz * 2^32 exactly, so the wrap is easy to see.
        {1.0f, 1.5f, 1u << 31},
        {1.0f, 3.25f, 1u << 30},
        {1.0f, -0.25f, 3u << 30},
        {1.0f, 1e20f, 0u}, // a multiple of 2^43 cycles
        // Negative frequencies truncate toward zero and wrap: the cycle runs backwards.
        {44100.0f, -1.0f, 0u - 97391u},
        {44100.0f, 0.0f, 0u},
        // Nothing to count: the oscillator stops.
        {44100.0f, infinity, 0u},
        {44100.0f, -infinity, 0u},
        {44100.0f, std::numeric_limits<float>::quiet_NaN(), 0u},
        {0.0f, 1.0f, 0u},
    };
    for (const Case& c : cases) {
        TableOscillator oscillator(c.sampleRate);
        oscillator.setFrequency(c.hz);
        EXPECT_EQ(oscillator.increment(), c.expected)
            << "rate " << c.sampleRate << ", frequency " << c.hz;
    }
}

TEST(TableOscillator, StartsAtPhaseZeroRunningAtOneHertz) {
    TableOscillator oscillator(44100.0f);
    EXPECT_EQ(oscillator.phase(), 0u);
    EXPECT_EQ(oscillator.increment(), 97391u);
    EXPECT_EQ(oscillator.tick(), 0.0f);
    EXPECT_EQ(oscillator.phase(), 97391u);
}

TEST(TableOscillator, OutputFollowsTheTriangleOfItsPhase) {
    for (float hz : {1.0f, 200.0f, 0.1f, -3.0f}) {
        TableOscillator oscillator(44100.0f);
        oscillator.setFrequency(hz);
        const std::uint32_t increment = oscillator.increment();
        std::uint32_t expectedPhase = 0u;
        for (int n = 0; n < 100000; ++n) {
            ASSERT_EQ(oscillator.phase(), expectedPhase) << "frequency " << hz << ", tick " << n;
            const float actual = oscillator.tick();
            ASSERT_NEAR(actual, triangle(expectedPhase / phaseUnits), waveTolerance)
                << "frequency " << hz << ", tick " << n;
            expectedPhase += increment;
        }
    }
}

TEST(TableOscillator, PeaksAfterAQuarterCycle) {
    TableOscillator oscillator(44100.0f);
    // The cycle lasts 2^32 / 97391 = 44100.26 ticks; its quarter ends during tick 11025.
    float value = 0.0f;
    for (int n = 0; n <= 11025; ++n)
        value = oscillator.tick();
    EXPECT_NEAR(value, 1.0, 1e-4);
}

TEST(TableOscillator, RisingZeroCrossingsComeEveryTwoToThe32OverIncrementTicks) {
    TableOscillator oscillator(44100.0f);
    const std::uint64_t increment = oscillator.increment();
    float previous = oscillator.tick();
    int crossings = 0;
    for (std::uint64_t n = 1; crossings < 20; ++n) {
        const float current = oscillator.tick();
        if (previous < 0.0f && current >= 0.0f) {
            ++crossings;
            // The m-th wrap of the phase: the first tick n with n * increment >= m * 2^32.
            const std::uint64_t cycleStart = (static_cast<std::uint64_t>(crossings) << 32);
            const std::uint64_t expected = (cycleStart + increment - 1) / increment;
            ASSERT_EQ(n, expected) << "crossing " << crossings;
        }
        previous = current;
    }
}

TEST(TableOscillator, TableIsAnExactlySymmetricTriangle) {
    TableOscillator oscillator(44100.0f);
    for (int n = 0; n < 64; ++n) {
        const float point = oscillator.tablePoint(n);
        EXPECT_EQ(point, static_cast<float>(n) / 64.0f) << "point " << n;
        EXPECT_EQ(oscillator.tablePoint(64 + n), 1.0f - point) << "point " << 64 + n;
        EXPECT_EQ(oscillator.tablePoint(128 + n), -point) << "point " << 128 + n;
        EXPECT_EQ(oscillator.tablePoint(192 + n), point - 1.0f) << "point " << 192 + n;
    }
    // The guard point continues the cycle into its start.
    EXPECT_EQ(oscillator.tablePoint(256), oscillator.tablePoint(0));
    EXPECT_FALSE(std::signbit(oscillator.tablePoint(128)));
}

TEST(TableOscillator, FrequencyZeroFreezesTheOutputWhereItIs) {
    TableOscillator oscillator(44100.0f);
    oscillator.setFrequency(3.0f);
    for (int n = 0; n < 5000; ++n)
        oscillator.tick();
    const std::uint32_t phase = oscillator.phase();
    oscillator.setFrequency(0.0f);
    EXPECT_EQ(oscillator.phase(), phase);
    const double frozen = triangle(phase / phaseUnits);
    for (int n = 0; n < 1000; ++n)
        ASSERT_NEAR(oscillator.tick(), frozen, waveTolerance) << "tick " << n;
    EXPECT_EQ(oscillator.phase(), phase);
}

TEST(TableOscillator, FrequencyChangeKeepsThePhase) {
    TableOscillator oscillator(44100.0f);
    for (int n = 0; n < 1234; ++n)
        oscillator.tick();
    const std::uint32_t phase = oscillator.phase();
    oscillator.setFrequency(150.0f);
    EXPECT_EQ(oscillator.phase(), phase);
    EXPECT_NEAR(oscillator.tick(), triangle(phase / phaseUnits), waveTolerance);
    EXPECT_EQ(oscillator.phase(), phase + wholeIncrement(150, 44100));
}

TEST(TableOscillator, ANewSampleRateTakesEffectAtTheNextFrequencyAndKeepsThePhase) {
    TableOscillator oscillator(44100.0f);
    oscillator.setFrequency(150.0f);
    for (int n = 0; n < 321; ++n)
        oscillator.tick();
    const std::uint32_t phase = oscillator.phase();
    oscillator.setSampleRate(96000.0f);
    EXPECT_EQ(oscillator.increment(), wholeIncrement(150, 44100));
    oscillator.setFrequency(150.0f);
    EXPECT_EQ(oscillator.increment(), wholeIncrement(150, 96000));
    EXPECT_EQ(oscillator.phase(), phase);
}

} // namespace
} // namespace plinkwell
