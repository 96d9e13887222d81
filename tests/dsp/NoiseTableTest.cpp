// The voices' stored noise: which generator values it holds, their range, and its cycle.

#include "dsp/NoiseTable.h"

#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace plinkwell {
namespace {

// Checks a noise table against the generator that fills it. Expected values come from seeding the
// generator, recording its draws and mapping them with the formula below, so the seed has to be
// set again before the tables are built. Reading a table moves its position, and the cycle tests
// rely on that: they read one full length, then expect the same values again.
constexpr int voiceNoiseLength = 44100;

// The value a noise draw maps to: the draw modulo 10000, scaled onto -1..0.9998.
float noiseValue(int draw) {
    // A draw of 12345 leaves 2345 and gives about -0.531. The tests compare floats for exact
    // equality, so a differently rounded form of this formula could fail them.
    return static_cast<float>(draw % 10000) * 0.0002f - 1.0f;
}

// Takes the table by reference, so the caller's table stands count values further on afterwards.
std::vector<float> nextValues(NoiseTable& table, int count) {
    std::vector<float> values;
    values.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        values.push_back(table.next());
    return values;
}

TEST(NoiseTable, HoldsTheGeneratorsNextValuesWithoutReseedingIt) {
    constexpr std::uint32_t seed = 4321u;
    constexpr int length = 500;
    seedRandom(seed);
    std::vector<int> draws;
    draws.reserve(2 * length);
    for (int i = 0; i < 2 * length; ++i)
        draws.push_back(nextRandom());

    // Two tables built one after the other take consecutive stretches of the sequence.
    seedRandom(seed);
    // Construction order matters: the first table must get draws 0..499 and the second 500..999.
    NoiseTable first(length);
    NoiseTable second(length);
    const std::vector<float> a = nextValues(first, length), b = nextValues(second, length);
    for (int i = 0; i < length; ++i) {
        ASSERT_EQ(a[static_cast<std::size_t>(i)], noiseValue(draws[static_cast<std::size_t>(i)]))
            << "first table, value " << i;
        ASSERT_EQ(b[static_cast<std::size_t>(i)],
                  noiseValue(draws[static_cast<std::size_t>(length + i)]))
            << "second table, value " << i;
    }
}

TEST(NoiseTable, ValuesLieBetweenMinusOneAndPointNineNineNineEight) {
    NoiseTable table(voiceNoiseLength);
    // Each starts at the opposite end of the range, so the first value replaces both.
    float lowest = 1.0f, highest = -1.0f;
    for (int i = 0; i < voiceNoiseLength; ++i) {
        const float value = table.next();
        ASSERT_GE(value, -1.0f) << "value " << i;
        ASSERT_LE(value, 0.9998f) << "value " << i;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // 44100 uniform values reach close to both ends.
    EXPECT_LT(lowest, -0.99f);
    // 0.99 corresponds to remainder 9950, so only about the top fifty of the 10000 remainders
    // pass.
    EXPECT_GT(highest, 0.99f);
}

TEST(NoiseTable, RepeatsAfterExactlyItsLength) {
    for (int length : {1, 2, 7, voiceNoiseLength}) {
        NoiseTable table(length);
        ASSERT_EQ(table.length(), length);
        const std::vector<float> cycle = nextValues(table, length);
        // The second round shows that the wrap itself repeats, not just the first return to the
        // start.
        for (int round = 1; round <= 2; ++round) {
            for (int i = 0; i < length; ++i) {
                ASSERT_EQ(table.next(), cycle[static_cast<std::size_t>(i)])
                    << "length " << length << ", round " << round << ", value " << i;
            }
        }
    }
}

TEST(NoiseTable, LengthBelowOneIsRaisedToOne) {
    NoiseTable table(0);
    ASSERT_EQ(table.length(), 1);
    const float value = table.next();
    EXPECT_EQ(table.next(), value);
}

} // namespace
} // namespace plinkwell
