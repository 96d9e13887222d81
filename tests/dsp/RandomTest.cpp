// The shared generator: its sequence is part of the sound (pan, pluck, noise tables, random
// bodies), so it is checked against the closed form of the linear congruential recurrence.

#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace plinkwell {
namespace {

constexpr std::uint32_t multiplier = 214013u;
constexpr std::uint32_t increment = 2531011u;

// The state after n steps from seed, by composing the affine step x -> a*x + c with itself
// through binary powers (jump-ahead), without running the recurrence step by step.
std::uint32_t stateAfter(std::uint32_t seed, std::uint64_t n) {
    std::uint32_t totalScale = 1u, totalOffset = 0u;                // identity map
    std::uint32_t powerScale = multiplier, powerOffset = increment; // the map applied 2^k times
    while (n != 0) {
        if (n & 1u) {
            totalOffset = powerScale * totalOffset + powerOffset;
            totalScale = powerScale * totalScale;
        }
        powerOffset = powerScale * powerOffset + powerOffset;
        powerScale = powerScale * powerScale;
        n >>= 1;
    }
    return totalScale * seed + totalOffset;
}

int drawFromState(std::uint32_t state) {
    return static_cast<int>((state >> 16) & 0x7fffu);
}

TEST(Random, FirstDrawsFromSeedOneMatchHandComputedStates) {
    // 1 * 214013 + 2531011 = 2745024 = 0x0029E2C0, bits 16..30 give 41; the next state is
    // 3357800067 = 0xC824C883, bits 16..30 give 0x4823 = 18467.
    seedRandom(1u);
    EXPECT_EQ(nextRandom(), 41);
    EXPECT_EQ(nextRandom(), 18467);
}

TEST(Random, DrawsFollowTheClosedFormOfTheRecurrence) {
    struct Case {
        std::uint32_t seed;
        int draws;
    };
    const Case cases[] = {{1u, 1000}, {0u, 100}, {60u, 500}, {0xFFFFFFFFu, 100}, {123456789u, 300}};
    for (const Case& c : cases) {
        seedRandom(c.seed);
        for (int n = 1; n <= c.draws; ++n) {
            const int expected = drawFromState(stateAfter(c.seed, static_cast<std::uint64_t>(n)));
            const int actual = nextRandom();
            ASSERT_EQ(actual, expected) << "seed " << c.seed << ", draw " << n;
        }
    }
}

TEST(Random, SkippingDrawsLeavesTheStateThatManyDrawsWould) {
    for (const std::uint32_t seed : {0u, 1u, 60u, 0xfffffffu}) {
        for (const std::uint32_t count : {0u, 1u, 2u, 3u, 4095u, 4096u, 8191u, 100003u}) {
            seedRandom(seed);
            for (std::uint32_t i = 0; i < count; ++i)
                nextRandom();
            const std::uint32_t stepped = randomState;
            seedRandom(seed);
            skipRandom(count);
            EXPECT_EQ(randomState, stepped) << "seed " << seed << ", draws " << count;
        }
    }
}

TEST(Random, DrawsLieInFifteenBits) {
    seedRandom(7u);
    for (int n = 0; n < 100000; ++n) {
        const int value = nextRandom();
        ASSERT_GE(value, 0) << "draw " << n;
        ASSERT_LE(value, 32767) << "draw " << n;
    }
}

TEST(Random, EachThreadStartsFromStateOne) {
    seedRandom(999u);
    nextRandom();
    int firstOnNewThread = -1;
    std::thread other([&] { firstOnNewThread = nextRandom(); });
    other.join();
    EXPECT_EQ(firstOnNewThread, drawFromState(stateAfter(1u, 1)));
    // This thread's sequence is untouched by the other one.
    EXPECT_EQ(nextRandom(), drawFromState(stateAfter(999u, 2)));
}

} // namespace
} // namespace plinkwell
