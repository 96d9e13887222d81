/*
 * Checks that a seed fills an array with products of two uniform draws scaled by 0.95. A second
 * generator written out here supplies the expected values, which are compared bit for bit, while
 * the known first value, the range and the array bounds are checked separately. The fill seeds the
 * thread's shared generator itself, so the tests set no seed, and the state it leaves behind is
 * part of what they check.
 */
#include "dsp/RandomCoefficients.h"

#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>

using plinkwell::fillRandomCoefficients;

namespace {

constexpr int setSize = 30;
// The first value for seed 0 is a product of a few exactly known doubles.
constexpr double productRoundOff = 1e-15;

// The shared generator as the synthesizer defines it, written out independently: state <-
// state * 214013 + 2531011 (mod 2^32), output bits 16..30.
struct ReferenceGenerator {
    std::uint32_t state;
    // The state advances before it is read, so the seed itself is not an output: seed 0 moves to
    // 2531011, whose upper bits give 38. Unsigned arithmetic supplies the modulo 2^32.
    int next() {
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7fffu);
    }
};

double referenceValue(ReferenceGenerator& generator) {
    const double a = (generator.next() % 10000) * 0.0002 - 1.0;
    const double b = (generator.next() % 10000) * 0.0002 - 1.0;
    // The factor is the float nearest to 0.95 widened to double, about 0.949999988; a plain double
    // 0.95 would break the exact comparisons.
    return a * b * static_cast<double>(0.95f);
}

} // namespace

TEST(RandomCoefficients, SeedZeroStartsWithTheKnownValue) {
    std::array<double, setSize> values{};
    fillRandomCoefficients(values.data(), 0, setSize);
    // Seed 0 draws 38 and 7719, which map to -0.9924 and 0.5438; their product times the factor is
    // this value.
    EXPECT_NEAR(values[0], -0.5126837575666666, productRoundOff);
}

TEST(RandomCoefficients, ValuesFollowTheSharedSequenceTwoDrawsPerValue) {
    for (const std::uint32_t seed : {0u, 1u, 12345u, 4294967295u}) {
        std::array<double, setSize> values{};
        fillRandomCoefficients(values.data(), seed, setSize);
        ReferenceGenerator reference{seed};
        for (int i = 0; i < setSize; ++i) {
            ASSERT_EQ(values[static_cast<std::size_t>(i)], referenceValue(reference))
                << "seed " << seed << ", value " << i;
        }
        // The fill leaves the calling thread's generator where its last draw left it.
        EXPECT_EQ(plinkwell::nextRandom(), reference.next()) << "seed " << seed;
    }
}

TEST(RandomCoefficients, TheSameSeedGivesTheSameSetAndOtherSeedsDiffer) {
    std::array<double, setSize> first{};
    std::array<double, setSize> again{};
    std::array<double, setSize> other{};
    fillRandomCoefficients(first.data(), 60, setSize);
    plinkwell::nextRandom(); // disturb the generator in between
    fillRandomCoefficients(again.data(), 60, setSize);
    fillRandomCoefficients(other.data(), 61, setSize);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
}

TEST(RandomCoefficients, EveryValueLiesAboveMinusPointNineFiveAndAtMostPointNineFive) {
    const double limit = static_cast<double>(0.95f);
    for (std::uint32_t seed = 0; seed < 2000; ++seed) {
        std::array<double, setSize> values{};
        // An odd multiplier maps different indices to different seeds modulo 2^32 and spreads them
        // over the whole range.
        fillRandomCoefficients(values.data(), seed * 2654435761u, setSize);
        for (int i = 0; i < setSize; ++i) {
            const double v = values[static_cast<std::size_t>(i)];
            // The lower bound is strict because it would take -1 times +1, and a factor reaches at
            // most 0.9998. The upper bound is met when both factors are -1.
            ASSERT_GT(v, -limit) << "seed index " << seed << ", value " << i;
            ASSERT_LE(v, limit) << "seed index " << seed << ", value " << i;
        }
    }
}

TEST(RandomCoefficients, WritesExactlyCountValues) {
    std::array<double, setSize + 2> values{};
    // 7.0 lies outside the range of the coefficients, so an overwritten guard element cannot pass
    // unnoticed. Five values from element 1 on end at element 5.
    values.fill(7.0);
    fillRandomCoefficients(values.data() + 1, 3, 5);
    EXPECT_EQ(values[0], 7.0);
    for (int i = 6; i < setSize + 2; ++i) {
        EXPECT_EQ(values[static_cast<std::size_t>(i)], 7.0) << "element " << i;
    }
    fillRandomCoefficients(values.data() + 1, 3, 0);
    EXPECT_EQ(values[6], 7.0);
}
