// Block rendering: the glides of the smoothed values, the polyphony limit on rendered voices, and
// the construction state.

#include "tests/engine/InstrumentRig.h"

#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

TEST(InstrumentBlockRender, AfterProgramZeroEveryVoiceIsIdleAndTheWarpGlidesToItsValue) {
    InstrumentRig f;
    EXPECT_EQ(f.bank.current(), 0);
    for (int i = 0; i < voiceCount; ++i)
        EXPECT_EQ(f.instrument->voice(i).state(), Voice::idle);
    EXPECT_EQ(f.instrument->synthState().sampleClock, 0u);
    EXPECT_EQ(f.instrument->synthState().noteFrequencies[69], 440.0f);
    EXPECT_NEAR(f.instrument->synthState().noteFrequencies[127], 12543.85f, 0.01f);
    // Program 0's "Warp" is reached 512 frames (at 44.1 kHz) after the first frame.
    const float warp = f.instrument->parameter(param::warp);
    ASSERT_NE(warp, 0.5f);
    EXPECT_EQ(f.instrument->synthState().warpSmoothed, 0.5f);
    f.render(16);
    EXPECT_NE(f.instrument->synthState().warpSmoothed, 0.5f);
    f.render(495);
    EXPECT_NE(f.instrument->synthState().warpSmoothed, warp);
    f.render(1);
    EXPECT_EQ(f.instrument->synthState().warpSmoothed, warp);
    EXPECT_EQ(f.instrument->synthState().sampleClock, 512u);
}

// The glides of "Warp" and the bend take a fixed time from the first frame after the change,
// in samples at the current rate, and a change met during a glide starts a new one from
// where the value is.
TEST(InstrumentBlockRender, AGlideTakesAFixedTimeFromTheChangeAtEveryRate) {
    struct Case {
        float rate;
        int frames;
    };
    for (const Case c : {Case{44100.0f, 512}, Case{96000.0f, 1115}, Case{8000.0f, 93}}) {
        InstrumentRig f;
        f.render(300); // the program's glide is under way
        f.instrument->setSampleRate(c.rate);
        f.set(param::warp, 0.9f);
        f.instrument->pitchBend(0, 0); // all the way down
        f.render(c.frames - 1);
        const SynthState& s = f.instrument->synthState();
        EXPECT_NE(s.warpSmoothed, 0.9f) << c.rate;
        EXPECT_GT(s.warpSmoothed, 0.85f) << c.rate;
        EXPECT_NE(s.bendFactorSmoothed, s.bendFactor) << c.rate;
        f.render(1);
        EXPECT_EQ(s.warpSmoothed, 0.9f) << c.rate;
        EXPECT_EQ(s.bendFactorSmoothed, s.bendFactor) << c.rate;
        EXPECT_NEAR(s.bendFactor, 1.122462f, 1e-6f) << "2^(1/6)";
    }
}

// A block of 0 frames moves no glide (its events act, ready for the next frame), and a
// change undone before the next frame is rendered leaves no trace.
TEST(InstrumentBlockRender, AnEmptyBlockAndAChangeUndoneBeforeAFrameLeaveTheGlidesAlone) {
    const auto play = [](bool visit) {
        seedRandom(1);
        InstrumentRig f;
        f.instrument->noteOn(48, 100, 0, 0);
        f.render(200); // the program's glide is under way
        const float warp = f.instrument->parameter(param::warp);
        const float smoothed = f.instrument->synthState().warpSmoothed;
        if (visit) {
            f.set(param::warp, 0.9f);
            f.instrument->pitchBend(0, 0);
            f.render(0);
            EXPECT_EQ(f.instrument->synthState().warpSmoothed, smoothed);
            EXPECT_EQ(f.instrument->synthState().bendFactorSmoothed, 1.0f);
            EXPECT_NE(f.instrument->synthState().bendFactor, 1.0f) << "the bend acted";
            f.set(param::warp, warp);
            f.instrument->pitchBend(8192, 0);
            f.render(0);
        }
        f.render(1000);
        return f.left;
    };
    const std::vector<float> visited = play(true);
    const std::vector<float> untouched = play(false);
    for (std::size_t i = 0; i < untouched.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(visited[i]),
                  std::bit_cast<std::uint32_t>(untouched[i]))
            << "frame " << i;
}

TEST(InstrumentBlockRender, VoicesBeyondThePolyphonyFreezeAndResumeWhereTheyStopped) {
    InstrumentRig f;
    f.setPolyphony(8);
    for (int i = 0; i < 8; ++i)
        f.instrument->noteOn(48 + 2 * i, 100, 0, 0);
    f.render(100);
    f.setPolyphony(2);
    f.render(50);
    EXPECT_EQ(f.instrument->voice(1).samplesSinceNoteStart(), 150);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(f.instrument->voice(i).samplesSinceNoteStart(), 100) << "voice " << i;
    f.setPolyphony(8);
    f.render(10);
    for (int i = 2; i < 8; ++i) {
        EXPECT_EQ(f.instrument->voice(i).samplesSinceNoteStart(), 110) << "voice " << i;
        EXPECT_EQ(f.instrument->voice(i).state(), Voice::sounding);
    }
}

TEST(InstrumentBlockRender, SuspendSilencesAndClearsEveryVoice) {
    InstrumentRig f;
    f.instrument->noteOn(60, 120, 0, 0);
    f.render(256);
    f.instrument->reset();
    EXPECT_EQ(f.instrument->voice(0).state(), Voice::idle);
    EXPECT_EQ(f.instrument->voice(0).stringA().lastOutput(), 0.0f);
    f.render(256);
    for (float sample : f.left)
        ASSERT_EQ(sample, 0.0f);
}

TEST(InstrumentBlockRender, ASampleRateChangeRetunesOnlyNotesStartedAfterIt) {
    // A note's lengths are those of the same note started at the rate it started at (the
    // coupled strings' ratio included): each rig below plays it from a fresh start.
    const auto lengthStartedAt = [](float rate) {
        InstrumentRig fresh;
        fresh.instrument->setSampleRate(rate);
        fresh.instrument->noteOn(69, 100, 0, 0);
        fresh.render(1);
        return fresh.instrument->voice(0).stringLengthA();
    };
    InstrumentRig f;
    f.instrument->noteOn(69, 100, 0, 0);
    f.render(1);
    const float lengthAt44k = f.instrument->voice(0).stringLengthA();
    EXPECT_EQ(lengthAt44k, lengthStartedAt(44100.0f));
    f.instrument->setSampleRate(48000.0f);
    f.render(1);
    EXPECT_EQ(f.instrument->voice(0).stringLengthA(), lengthAt44k);
    f.instrument->noteOn(69, 100, 0, 0);
    f.render(1);
    int newest = 0;
    for (int i = 0; i < voiceCount; ++i)
        if (f.instrument->voice(i).samplesSinceNoteStart() == 1)
            newest = i;
    const float lengthAt48k = f.instrument->voice(newest).stringLengthA();
    EXPECT_EQ(lengthAt48k, lengthStartedAt(48000.0f));
    EXPECT_NEAR(lengthAt48k / lengthAt44k, 48000.0f / 44100.0f, 0.01f);
}

// The voice whose note started most recently (one sample rendered since).
int newestVoice(const InstrumentRig& f) {
    for (int i = 0; i < voiceCount; ++i)
        if (f.instrument->voice(i).samplesSinceNoteStart() == 1)
            return i;
    return -1;
}

// The LFO increments and the envelope times of a note follow the rate at its start, as its
// string lengths do; a note started before the change keeps the rate it started at.
TEST(InstrumentBlockRender, ASampleRateChangeTimesTheLfosAndEnvelopesOfNotesStartedAfterIt) {
    constexpr float newRate = 96000.0f;
    InstrumentRig f;
    f.set(param::filterAttack, 0.2f); // 16 x 0.2^4 s = 25.6 ms
    f.instrument->noteOn(60, 100, 0, 0);
    f.render(1);
    const int older = newestVoice(f);
    ASSERT_GE(older, 0);
    const std::uint32_t olderIncrement =
        f.instrument->voice(older).lfo(Voice::Lfo::warp).increment();
    f.instrument->setSampleRate(newRate);
    f.instrument->noteOn(64, 100, 0, 0);
    f.render(1);
    const int newest = newestVoice(f);
    ASSERT_GE(newest, 0);
    ASSERT_NE(newest, older);
    const Voice& voice = f.instrument->voice(newest);
    for (const auto& [lfo, index] : {std::pair{Voice::Lfo::lengthA, param::lfoAFreq},
                                     std::pair{Voice::Lfo::lengthB, param::lfoBFreq},
                                     std::pair{Voice::Lfo::warp, param::lfoWarpFreq}}) {
        const double hz = formula::lfoRateHz(f.instrument->parameter(index));
        EXPECT_EQ(voice.lfo(lfo).increment(),
                  static_cast<std::uint32_t>(hz / newRate * 4294967296.0))
            << "parameter " << index;
    }
    EXPECT_EQ(f.instrument->voice(older).lfo(Voice::Lfo::warp).increment(), olderIncrement);

    // The filter attack lasts its time x the new rate + 1 ticks; one was rendered above.
    const double attackTicks = formula::envelopeSeconds(0.2f) * newRate + 1.0;
    int ticks = 1;
    while (voice.filterEnvelope().getStage() == AdsrEnvelope::attackStage && ticks < 10000) {
        f.render(1);
        ++ticks;
    }
    // The float steps' rounding can move the end by a tick or so.
    constexpr double roundingTicks = 2.0;
    EXPECT_NEAR(ticks, attackTicks, roundingTicks);
}

} // namespace
} // namespace plinkwell
