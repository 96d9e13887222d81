// What setting a parameter derives inside the instrument, including for values a host
// should never send, and the changes that reach sounding voices at once.

#include "tests/engine/InstrumentRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

// Sets parameters through the rig and at once reads back what the instrument stored and derived:
// counts, gains, flags and per-voice settings. The rig's set() passes the value to setParameter,
// which has updated the synth state and the voices concerned by the time it returns, so the checks
// need no render in between. The one render here turns a queued note into a sounding voice. Each
// test builds its own rig on program 0; within a test, earlier settings stay in force.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Each case starts from the parameter at 0.5: a value that is refused leaves that in place.
TEST(InstrumentParameterEffects, CountsDerivedFromValuesStayInTheirRangesForAnyFloat) {
    struct Case {
        int index;
        float value;
        // Finite values are clamped to 0..1 and kept; NaN and the infinities are refused rather
        // than clamped, so 0.5 remains.
        float stored;
        // The counts fit 1 + trunc(7p) for polyphony and 1 + trunc(29p) for filter order: 0.99
        // gives 28.71 and so 29, where rounding would already give 30.
        int expected;
    };
    const Case cases[] = {
        {param::polyphony, 0.0f, 0.0f, 1},      {param::polyphony, 1.0f, 1.0f, 8},
        {param::polyphony, -5.0f, 0.0f, 1},     {param::polyphony, 7.0f, 1.0f, 8},
        {param::polyphony, nan, 0.5f, 4},       {param::polyphony, inf, 0.5f, 4},
        {param::polyphony, -inf, 0.5f, 4},      {param::filterOrder, 0.0f, 0.0f, 1},
        {param::filterOrder, 0.99f, 0.99f, 29}, {param::filterOrder, 1.0f, 1.0f, 30},
        {param::filterOrder, 5.0f, 1.0f, 30},   {param::filterOrder, -1.0f, 0.0f, 1},
        {param::filterOrder, nan, 0.5f, 15},    {param::filterOrder, inf, 0.5f, 15},
    };
    InstrumentRig f;
    for (const Case& c : cases) {
        f.set(c.index, 0.5f);
        f.set(c.index, c.value);
        const int derived = c.index == param::polyphony
                                ? f.instrument->synthState().polyphony.load()
                                : f.instrument->synthState().filterOrder.load();
        EXPECT_EQ(derived, c.expected) << "parameter " << c.index << " at " << c.value;
        // Equality also proves that a NaN was not stored, since NaN compares unequal to
        // everything.
        EXPECT_EQ(f.instrument->parameter(c.index), c.stored)
            << "parameter " << c.index << " at " << c.value;
    }
}

TEST(InstrumentParameterEffects, BodyTypesAreStoredSnappedToTheMiddleOfTheirStep) {
    struct Case {
        float value;
        // Steps are 1/12 wide: a value v falls in step trunc(12v) and is stored as (step + 0.5) /
        // 12. So 0.08 gives 0.96, step 0, and 0.1 gives 1.2, step 1, stored as 0.125.
        float stored;
        // False for step 0, true for the higher steps.
        bool active;
    };
    const Case cases[] = {
        {0.0f, 0.5f * 0.0833333358f, false}, {0.08f, 0.5f * 0.0833333358f, false},
        {0.1f, 1.5f * 0.0833333358f, true},  {0.83892334f, 10.5f * 0.0833333358f, true},
        {1.0f, 12.5f * 0.0833333358f, true},
    };
    InstrumentRig f;
    for (const Case& c : cases) {
        for (int index : {param::bodyType1, param::bodyType2}) {
            f.set(index, c.value);
            EXPECT_EQ(f.instrument->parameter(index), c.stored) << "value " << c.value;
            const bool active = index == param::bodyType1 ? f.instrument->synthState().bodyAActive
                                                          : f.instrument->synthState().bodyBActive;
            EXPECT_EQ(active, c.active) << "value " << c.value;
        }
    }
    // The loop ended on 1.0, whose step 12 has its middle at 12.5 / 12: a stored body type can
    // exceed 1, so its readers must not assume 0..1.
    EXPECT_FLOAT_EQ(f.instrument->parameter(param::bodyType1), 1.0416667f);
}

TEST(InstrumentParameterEffects, DerivedValuesFollowTheirFormulas) {
    InstrumentRig f;
    // A reference to the live state, so each check below sees the set() just before it.
    const SynthState& s = f.instrument->synthState();
    f.set(param::detuneB, 1.0f);
    EXPECT_NEAR(s.detuneRatioB.load(), 2.0f, 1e-6f) << "one octave";
    f.set(param::volume, 0.5f);
    // 0.5 to the fourth power, exact in binary, hence no tolerance.
    EXPECT_EQ(s.outputGain.load(), 0.0625f);
    f.set(param::cutoffA, 0.2f);
    // (1 - 0.2) * 0.95 = 0.76, which is not exact in binary.
    EXPECT_FLOAT_EQ(s.cutoffCoefA.load(), 0.8f * 0.95f);
    f.set(param::saturationB, 0.5f);
    EXPECT_EQ(s.saturationCubeB.load(), 0.125f);
    f.set(param::leakBA, 0.0f);
    EXPECT_FALSE(s.leakBAActive.load());
    f.set(param::leakAB, 0.5f);
    EXPECT_EQ(s.leakGainAB.load(), 0.25f);
    EXPECT_TRUE(s.leakABActive.load());
    f.set(param::mix, 0.25f);
    EXPECT_EQ(s.mixComplement.load(), 0.75f);
    // A dead zone surrounds the centre: 0.01 either side of 0.5 still counts as off, 0.02 as on.
    for (const auto& [q, active] :
         {std::pair{0.5f, false}, std::pair{0.49f, false}, std::pair{0.51f, false},
          std::pair{0.48f, true}, std::pair{0.52f, true}, std::pair{0.0f, true}}) {
        f.set(param::quantizeNoise, q);
        EXPECT_EQ(s.quantNoiseActive.load(), active) << "q " << q;
    }
    f.set(param::quantizeNoise, 0.75f);
    EXPECT_FLOAT_EQ(s.noiseQuantFactor.load(), 0.25f);
}

TEST(InstrumentParameterEffects, FilterSustainAndLfoRatesReachOnlySoundingVoices) {
    InstrumentRig f;
    // Leaves voice 1 available but idle, as the counterpart to the sounding voice 0.
    f.setPolyphony(8);
    f.instrument->noteOn(60, 100, 0, 0);
    f.render(32);
    ASSERT_EQ(f.instrument->voice(0).state(), Voice::sounding);
    ASSERT_EQ(f.instrument->voice(1).state(), Voice::idle);
    // Read before the changes, because the idle voice must still hold these values after them.
    const float idleSustain = f.instrument->voice(1).filterEnvelope().getTimes().sustain;
    const std::uint32_t idleIncrement = f.instrument->voice(1).lfo(Voice::Lfo::lengthB).increment();

    // The sounding voice's filter envelope takes the level as it ticks, from where it is.
    const float soundingValue = f.instrument->voice(0).filterEnvelope().getValue();
    f.set(param::filterSustain, 0.3f);
    EXPECT_EQ(f.instrument->voice(0).filterEnvelope().getTimes().sustain, 0.3f);
    // No frame has been rendered since soundingValue was read, so any difference would be a jump
    // made by set() itself.
    EXPECT_EQ(f.instrument->voice(0).filterEnvelope().getValue(), soundingValue);
    EXPECT_EQ(f.instrument->voice(1).filterEnvelope().getTimes().sustain, idleSustain);

    // 200 p^2 Hz: p = 0.5 gives 50 Hz, an increment of 50 / 44100 * 2^32.
    f.set(param::lfoBFreq, 0.5f);
    // The product is about 4869577.43, so truncating and rounding give the same increment.
    const auto expected = static_cast<std::uint32_t>(50.0 / 44100.0 * 4294967296.0);
    EXPECT_EQ(f.instrument->voice(0).lfo(Voice::Lfo::lengthB).increment(), expected);
    EXPECT_EQ(f.instrument->voice(1).lfo(Voice::Lfo::lengthB).increment(), idleIncrement);

    // Changing an envelope time does not reach a sounding note.
    const float attackBefore = f.instrument->voice(0).filterEnvelope().getTimes().attack;
    f.set(param::filterAttack, 0.9f);
    EXPECT_EQ(f.instrument->voice(0).filterEnvelope().getTimes().attack, attackBefore);
}

// No note is played, so the interval must reach idle voices too, unlike the sustain level and LFO
// rate above. The threshold is strict: 0.5 still gives 8, 0.51 gives 1.
TEST(InstrumentParameterEffects, QualitySetsTheBodyUpdateIntervalOfAllEightVoices) {
    InstrumentRig f;
    for (const auto& [quality, interval] :
         {std::pair{1.0f, 1}, std::pair{0.5f, 8}, std::pair{0.51f, 1}, std::pair{0.0f, 8}}) {
        f.set(param::quality, quality);
        for (int i = 0; i < voiceCount; ++i)
            EXPECT_EQ(f.instrument->voice(i).bodyFilter().updateInterval(), interval)
                << "quality " << quality;
        EXPECT_EQ(f.instrument->synthState().highQuality.load(), quality > 0.5f);
    }
}

} // namespace
} // namespace plinkwell
