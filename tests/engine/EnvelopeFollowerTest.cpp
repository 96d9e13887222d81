// The peak follower: attack towards larger magnitudes, geometric release, and its floor.

#include "engine/EnvelopeFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

} // namespace
} // namespace plinkwell
