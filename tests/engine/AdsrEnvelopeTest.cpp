// The linear envelope: its stage timings from the step formulas and its jumps on start,
// release and sustain changes.

#include "engine/AdsrEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace plinkwell {
namespace {

// At 1024 samples per second, times of (2^k - 1) / 1024 seconds give steps that are exact
// powers of two, so every value is an exact multiple of 2^-10 and stages end on the tick
// the formulas say.
constexpr int dyadicRate = 1024;
// Timings at this rate round, so the tests using it either allow a tolerance or check stages whose
// end does not depend on rounding, such as those with zero times.
constexpr int hostRate = 44100;

// Ticks until the stage changes from stage, or -1 after limit ticks.
int ticksInStage(AdsrEnvelope& envelope, int stage, int limit) {
    // The tick that leaves the stage is counted too, so a stage of N ticks returns N. The envelope
    // must already be in the stage when this is called: if it is in another one, the answer is
    // normally 1 and says nothing about a length.
    for (int n = 1; n <= limit; ++n) {
        envelope.tick();
        if (envelope.getStage() != stage)
            return n;
    }
    return -1;
}

// Ticking an envelope that was never started must give zero and leave it off, so a caller may tick
// it without checking the stage first.
TEST(AdsrEnvelope, StartsOffAtZero) {
    AdsrEnvelope envelope(hostRate);
    EXPECT_EQ(envelope.getStage(), AdsrEnvelope::offStage);
    EXPECT_EQ(envelope.tick(), 0.0f);
    EXPECT_EQ(envelope.getStage(), AdsrEnvelope::offStage);
    const AdsrSettings times = envelope.getTimes();
    EXPECT_EQ(times.attack, 0.0f);
    EXPECT_EQ(times.decay, 0.0f);
    EXPECT_EQ(times.sustain, 0.0f);
    EXPECT_EQ(times.release, 0.0f);
}

TEST(AdsrEnvelope, StoresTheSettingsItIsGiven) {
    AdsrEnvelope envelope(hostRate);
    envelope.setTimes({0.25f, 1.5f, 0.6f, 3.0f});
    const AdsrSettings times = envelope.getTimes();
    EXPECT_EQ(times.attack, 0.25f);
    EXPECT_EQ(times.decay, 1.5f);
    EXPECT_EQ(times.sustain, 0.6f);
    EXPECT_EQ(times.release, 3.0f);
}

// A stage covers its range in steps of range / (samples + 1), which is where the extra tick comes
// from. With 1023 attack samples the step is 1/1024 and tick 1024 lands on 1. With 0 samples the
// step is the whole range, so the stage takes one tick and no division by zero arises.
TEST(AdsrEnvelope, EachStageLastsItsTimeTimesTheRatePlusOneTicks) {
    struct Case {
        int attackSamples, decaySamples, releaseSamples; // time x rate
        float sustain;
    };
    // The second row has all times zero: the ticks give 1, then 0.25, and after the release 0. The
    // last row mixes a one-tick decay from 1 to 0.5 with a release of four ticks of 0.125.
    const Case cases[] = {
        {1023, 511, 255, 0.5f}, {0, 0, 0, 0.25f}, {63, 127, 1023, 0.75f}, {255, 0, 3, 0.5f}};
    for (const Case& c : cases) {
        const auto seconds = [](int samples) {
            return static_cast<float>(samples) / static_cast<float>(dyadicRate);
        };
        AdsrEnvelope envelope(dyadicRate);
        envelope.setTimes({seconds(c.attackSamples), seconds(c.decaySamples), c.sustain,
                           seconds(c.releaseSamples)});
        envelope.start();

        const float attackStep = 1.0f / static_cast<float>(c.attackSamples + 1);
        // The last pass returns 1 and has already switched the stage, which is why decay is
        // expected right after the loop without a further tick.
        for (int n = 1; n <= c.attackSamples + 1; ++n) {
            const float value = envelope.tick();
            ASSERT_EQ(value, std::fmin(1.0f, static_cast<float>(n) * attackStep))
                << "attack tick " << n;
        }
        EXPECT_EQ(envelope.getStage(), AdsrEnvelope::decayStage);

        // The decay covers just the distance from 1 to the sustain level. In the first row that is
        // 0.5 / 512 = 2^-10 per tick.
        const float decayStep = (1.0f - c.sustain) / static_cast<float>(c.decaySamples + 1);
        for (int n = 1; n <= c.decaySamples + 1; ++n) {
            const float value = envelope.tick();
            ASSERT_EQ(value, std::fmax(c.sustain, 1.0f - static_cast<float>(n) * decayStep))
                << "decay tick " << n;
        }
        EXPECT_EQ(envelope.getStage(), AdsrEnvelope::sustainStage);
        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ(envelope.tick(), c.sustain) << "sustain tick " << n;

        envelope.release();
        // The release starts from the held sustain level here, so it runs its full length. The
        // limit is far above the longest case of 1024 ticks and merely stops a release that never
        // ends.
        EXPECT_EQ(ticksInStage(envelope, AdsrEnvelope::releaseStage, 100000), c.releaseSamples + 1);
        EXPECT_EQ(envelope.getStage(), AdsrEnvelope::offStage);
        EXPECT_EQ(envelope.getValue(), 0.0f);
        EXPECT_EQ(envelope.tick(), 0.0f);
    }
}

TEST(AdsrEnvelope, StageLengthsAtTheHostRateFollowTheStepFormulas) {
    // Steps such as 1 / 22051 are inexact, and each of the N float additions may round by
    // half an ulp below 1 (2^-25), which can move the end of a stage spanning a range of
    // values by N * 2^-25 / step = N^2 * 2^-25 / range ticks.
    const auto roundingTicks = [](double ticks, double range) {
        return std::ceil(ticks * ticks / 33554432.0 / range) + 1.0;
    };
    struct Case {
        float attack, decay, sustain, release;
    };
    const Case cases[] = {{0.5f, 0.25f, 0.99f, 0.5f}, {0.01f, 1.0f, 0.3f, 0.2f}};
    for (const Case& c : cases) {
        AdsrEnvelope envelope(hostRate);
        envelope.setTimes({c.attack, c.decay, c.sustain, c.release});
        envelope.start();
        const double attackTicks = c.attack * hostRate + 1.0;
        const double decayTicks = c.decay * hostRate + 1.0;
        const double releaseTicks = c.release * hostRate + 1.0;
        // The three measurements must follow one another on the same envelope: each count starts
        // at the tick on which the previous stage ended.
        EXPECT_NEAR(ticksInStage(envelope, AdsrEnvelope::attackStage, 1000000), attackTicks,
                    roundingTicks(attackTicks, 1.0))
            << "attack " << c.attack;
        EXPECT_NEAR(ticksInStage(envelope, AdsrEnvelope::decayStage, 1000000), decayTicks,
                    roundingTicks(decayTicks, 1.0 - c.sustain))
            << "decay " << c.decay;
        envelope.release();
        EXPECT_NEAR(ticksInStage(envelope, AdsrEnvelope::releaseStage, 1000000), releaseTicks,
                    roundingTicks(releaseTicks, c.sustain))
            << "release " << c.release;
        EXPECT_EQ(envelope.getStage(), AdsrEnvelope::offStage);
    }
}

// The step is 1 / (0 + 1), so a single tick covers the whole attack and the peak is not skipped.
TEST(AdsrEnvelope, ZeroAttackReachesOneOnTheFirstTick) {
    AdsrEnvelope envelope(hostRate);
    envelope.setTimes({0.0f, 0.5f, 0.5f, 0.5f});
    envelope.start();
    EXPECT_EQ(envelope.tick(), 1.0f);
    EXPECT_EQ(envelope.getStage(), AdsrEnvelope::decayStage);
}

TEST(AdsrEnvelope, AmplitudeShapeSustainsAtPointNineNineFromTheSecondTick) {
    // The voice's amplitude envelope with a zero attack: decay 0, sustain 0.99.
    AdsrEnvelope envelope(hostRate);
    // The first tick is spent on the attack's peak and the second on the whole decay. The exact
    // comparison with 0.99f requires the decay to end on the stored level itself, not on a rounded
    // difference from 1.
    envelope.setTimes({0.0f, 0.0f, 0.99f, 1.0f});
    envelope.start();
    EXPECT_EQ(envelope.tick(), 1.0f);
    EXPECT_EQ(envelope.tick(), 0.99f);
    EXPECT_EQ(envelope.getStage(), AdsrEnvelope::sustainStage);
}

TEST(AdsrEnvelope, ReleaseFallsAtTheSustainLevelsRateWhateverTheValue) {
    // Release step 0.75 / 256 = 3 * 2^-10, exact.
    AdsrEnvelope envelope(dyadicRate);
    envelope.setTimes({1023.0f / dyadicRate, 0.0f, 0.75f, 255.0f / dyadicRate});
    envelope.start();
    // The attack step is 1/1024, so 512 ticks stop it halfway at 0.5, below the sustain level of
    // 0.75.
    for (int n = 0; n < 512; ++n)
        envelope.tick();
    ASSERT_EQ(envelope.getValue(), 0.5f);
    envelope.release();
    const float releaseStep = 0.75f / 256.0f;
    float expected = 0.5f;
    int ticks = 0;
    // The bound of 1000 ticks keeps the test from hanging if the release never reaches off.
    while (envelope.getStage() == AdsrEnvelope::releaseStage && ticks < 1000) {
        // After 170 steps of 3/1024 the value is 2/1024, less than one step, so the last tick must
        // be held at zero instead of going negative.
        expected = std::fmax(0.0f, expected - releaseStep);
        ASSERT_EQ(envelope.tick(), expected) << "release tick " << ticks;
        ++ticks;
    }
    // From 0.5 it takes ceil(0.5 / step) = 171 ticks, sooner than the 256 from the sustain level.
    EXPECT_EQ(ticks, 171);
    EXPECT_EQ(envelope.getStage(), AdsrEnvelope::offStage);
}

TEST(AdsrEnvelope, SustainChangeJumpsTheValueAndTheAttackGoesOnFromThere) {
    AdsrEnvelope envelope(dyadicRate);
    envelope.setTimes({1023.0f / dyadicRate, 0.5f, 0.8f, 0.5f});
    envelope.start();
    for (int n = 0; n < 10; ++n)
        envelope.tick();
    // Ten attack ticks have brought the value to 10/1024, about 0.01. The new level replaces it at
    // once, without a tick, and the stage stays the attack.
    envelope.setSustain(0.3f);
    EXPECT_EQ(envelope.getValue(), 0.3f);
    EXPECT_EQ(envelope.getStage(), AdsrEnvelope::attackStage);
    EXPECT_EQ(envelope.getTimes().sustain, 0.3f);
    EXPECT_EQ(envelope.tick(), 0.3f + 1.0f / 1024.0f);
    EXPECT_EQ(envelope.getStage(), AdsrEnvelope::attackStage);
}

TEST(AdsrEnvelope, SustainChangeMovesAHeldSustainAndTheReleaseStep) {
    AdsrEnvelope envelope(dyadicRate);
    envelope.setTimes({0.0f, 0.0f, 0.5f, 255.0f / dyadicRate});
    envelope.start();
    // One tick completes the zero attack and the next the zero decay, which puts the envelope in
    // sustain at 0.5.
    envelope.tick();
    envelope.tick();
    ASSERT_EQ(envelope.getStage(), AdsrEnvelope::sustainStage);
    envelope.setSustain(0.25f);
    EXPECT_EQ(envelope.tick(), 0.25f);
    EXPECT_EQ(envelope.getStage(), AdsrEnvelope::sustainStage);
    envelope.release();
    // The release step follows the new level: 0.25 / 256 per tick.
    EXPECT_EQ(envelope.tick(), 0.25f - 0.25f / 256.0f);
}

TEST(AdsrEnvelope, ReleaseWithZeroSustainHoldsTheValue) {
    AdsrEnvelope envelope(hostRate);
    // The release step is the sustain level divided by the tick count, so a zero level gives a
    // zero step. Released from the peak of 1, the envelope stays in its release stage, and a
    // caller waiting for off would wait forever.
    envelope.setTimes({0.0f, 0.0f, 0.0f, 0.1f});
    envelope.start();
    EXPECT_EQ(envelope.tick(), 1.0f);
    envelope.release();
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(envelope.tick(), 1.0f) << "release tick " << n;
    EXPECT_EQ(envelope.getStage(), AdsrEnvelope::releaseStage);
}

TEST(AdsrEnvelope, ReleaseWhileOffReturnsToOffAtTheNextTick) {
    AdsrEnvelope envelope(hostRate);
    envelope.setTimes({0.1f, 0.1f, 0.5f, 0.1f});
    // A release is accepted even when nothing was started. The value is already zero, so one tick
    // is enough to end the stage, whatever the release time.
    envelope.release();
    EXPECT_EQ(envelope.getStage(), AdsrEnvelope::releaseStage);
    EXPECT_EQ(envelope.tick(), 0.0f);
    EXPECT_EQ(envelope.getStage(), AdsrEnvelope::offStage);
}

TEST(AdsrEnvelope, StartRestartsTheAttackFromZeroWhileSounding) {
    AdsrEnvelope envelope(dyadicRate);
    envelope.setTimes({1023.0f / dyadicRate, 0.0f, 0.5f, 0.5f});
    envelope.start();
    // The attack needs 1024 ticks and the decay one, so 2000 ticks are well into sustain at 0.5.
    // The restart must drop that level, or the next tick would give 0.5 + 1/1024.
    for (int n = 0; n < 2000; ++n)
        envelope.tick();
    ASSERT_EQ(envelope.getStage(), AdsrEnvelope::sustainStage);
    envelope.start();
    EXPECT_EQ(envelope.getStage(), AdsrEnvelope::attackStage);
    EXPECT_EQ(envelope.getValue(), 0.0f);
    EXPECT_EQ(envelope.tick(), 1.0f / 1024.0f);
}

} // namespace
} // namespace plinkwell
