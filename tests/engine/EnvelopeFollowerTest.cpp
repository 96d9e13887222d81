// The peak follower: attack towards larger magnitudes, geometric release, and its floor.

#include "engine/EnvelopeFollower.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace plinkwell {
namespace {

// Float rounding of a one-pole recursion over a few hundred steps against its closed form.
constexpr double recursionTolerance = 1e-5;

TEST(EnvelopeFollower, StartsAtZeroFollowingAtOnceAndReleasingSlowly) {
    EnvelopeFollower follower;
    EXPECT_EQ(follower.getValue(), 0.0f);
    EXPECT_EQ(follower.getAttack(), 0.0f);
    EXPECT_EQ(follower.getRelease(), 0.9999f);
}

TEST(EnvelopeFollower, ZeroAttackJumpsToTheMagnitudeAndReleaseScalesIt) {
    for (float input : {0.5f, -0.5f}) {
        EnvelopeFollower follower;
        EXPECT_EQ(follower.process(input), 0.5f) << "input " << input;
        EXPECT_EQ(follower.process(0.0f), 0.5f * 0.9999f) << "input " << input;
        EXPECT_EQ(follower.getValue(), 0.5f * 0.9999f);
    }
}

TEST(EnvelopeFollower, AttackApproachesAStepGeometrically) {
    EnvelopeFollower follower;
    follower.setAttack(0.909f);
    for (int n = 1; n <= 300; ++n) {
        const float actual = follower.process(1.0f);
        ASSERT_NEAR(actual, 1.0 - std::pow(0.909, n), recursionTolerance) << "step " << n;
    }
}

TEST(EnvelopeFollower, MagnitudeAtOrBelowTheValueReleases) {
    EnvelopeFollower follower;
    follower.setRelease(0.909f);
    follower.process(1.0f);
    EXPECT_EQ(follower.process(1.0f), 0.909f); // equal input: released, not attacked
    for (int n = 2; n <= 100; ++n) {
        const float actual = follower.process(0.25f * static_cast<float>(std::pow(0.909, n)));
        ASSERT_NEAR(actual, std::pow(0.909, n), recursionTolerance) << "step " << n;
    }
    // A NaN input has no magnitude above the value, so it too only releases.
    const float before = follower.getValue();
    EXPECT_EQ(follower.process(std::numeric_limits<float>::quiet_NaN()), before * 0.909f);
}

TEST(EnvelopeFollower, NeverFallsBelowItsFloor) {
    EnvelopeFollower silent;
    EXPECT_EQ(silent.process(0.0f), 1e-13f);

    EnvelopeFollower decaying;
    decaying.setRelease(0.909f);
    decaying.process(1.0f);
    // 0.909^n drops below 1e-13 after about 314 steps.
    for (int n = 0; n < 400; ++n)
        decaying.process(0.0f);
    EXPECT_EQ(decaying.getValue(), 1e-13f);
}

TEST(EnvelopeFollower, ResetReturnsToZero) {
    EnvelopeFollower follower;
    follower.process(0.7f);
    follower.reset();
    EXPECT_EQ(follower.getValue(), 0.0f);
    EXPECT_EQ(follower.process(0.2f), 0.2f);
}

// The limiters' form without a jump must follow exactly as process does: the same bits
// after every sample, for the voice's coefficient pairs and for streams that cross the
// value on every sample, sit on it, jump to infinity, carry NaNs and denormals.
TEST(EnvelopeFollower, WithoutAJumpFollowsBitForBitAsProcessDoes) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::mt19937 random(20270103);
    std::uniform_real_distribution<float> wave(-1.5f, 1.5f);
    std::vector<float> stream;
    stream.reserve(4000);
    for (int n = 0; n < 4000; ++n)
        stream.push_back(wave(random) * (n % 500 < 250 ? 1.0f : 1e-20f));
    const float hostile[] = {0.0f, -0.0f, 0.6f, 0.6f,  -0.6f,  nan,  1e-40f, -1e-45f, inf,
                             1.0f, -inf,  nan,  3e38f, -3e38f, 0.0f, 1e-13f, -1e-13f};
    stream.insert(stream.begin() + 1000, std::begin(hostile), std::end(hostile));
    stream.insert(stream.end(), std::begin(hostile), std::end(hostile));

    struct Coefficients {
        float attack, release;
    };
    const Coefficients cases[] = {{0.909f, 0.909f}, {0.0f, 0.9999f}, {0.5f, 0.0f}, {1.0f, 1.0f}};
    for (const Coefficients& c : cases) {
        EnvelopeFollower jumping;
        EnvelopeFollower selecting;
        for (EnvelopeFollower* follower : {&jumping, &selecting}) {
            follower->setAttack(c.attack);
            follower->setRelease(c.release);
        }
        for (std::size_t n = 0; n < stream.size(); ++n) {
            const float expected = jumping.process(stream[n]);
            const float actual = selecting.processWithoutJump(stream[n]);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(actual), std::bit_cast<std::uint32_t>(expected))
                << "attack " << c.attack << ", release " << c.release << ", sample " << n
                << " (input " << stream[n] << "): " << actual << " against " << expected;
        }
    }
}

} // namespace
} // namespace plinkwell
