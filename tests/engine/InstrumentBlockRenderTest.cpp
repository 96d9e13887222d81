// Block rendering: the smoothed values, the polyphony limit on rendered voices, and the
// construction state.

#include "tests/engine/InstrumentRig.h"

#include <gtest/gtest.h>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

TEST(InstrumentBlockRender, AfterProgramZeroEveryVoiceIsIdleAndTheFirstBlockReachesItsWarp) {
    InstrumentRig f;
    EXPECT_EQ(f.bank.current(), 0);
    for (int i = 0; i < voiceCount; ++i)
        EXPECT_EQ(f.instrument->voice(i).state(), Voice::idle);
    EXPECT_EQ(f.instrument->synthState().sampleClock, 0u);
    EXPECT_EQ(f.instrument->synthState().noteFrequencies[69], 440.0f);
    EXPECT_NEAR(f.instrument->synthState().noteFrequencies[127], 12543.85f, 0.01f);
    // Program 0's "Warp" is reached during the first block.
    EXPECT_EQ(f.instrument->synthState().warpSmoothed, 0.5f);
    f.render(16);
    EXPECT_EQ(f.instrument->synthState().warpSmoothed, f.instrument->parameter(param::warp));
    EXPECT_EQ(f.instrument->synthState().sampleClock, 16u);
}

TEST(InstrumentBlockRender, AnEmptyBlockLandsTheSmoothedValuesOnTheirTargets) {
    InstrumentRig f;
    f.set(param::warp, 0.9f);
    f.instrument->pitchBend(0, 0); // all the way down
    f.render(0);
    EXPECT_EQ(f.instrument->synthState().warpSmoothed, 0.9f);
    EXPECT_NEAR(f.instrument->synthState().bendFactorSmoothed, 1.122462f, 1e-6f) << "2^(1/6)";
    EXPECT_EQ(f.instrument->synthState().sampleClock, 0u);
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
    InstrumentRig f;
    f.instrument->noteOn(69, 100, 0, 0);
    f.render(1);
    const float lengthAt44k = f.instrument->voice(0).stringLengthA();
    EXPECT_FLOAT_EQ(lengthAt44k, 44100.0f / 440.0f - 1.3f);
    f.instrument->setSampleRate(48000.0f);
    f.render(1);
    EXPECT_EQ(f.instrument->voice(0).stringLengthA(), lengthAt44k);
    f.instrument->noteOn(69, 100, 0, 0);
    f.render(1);
    int newest = 0;
    for (int i = 0; i < voiceCount; ++i)
        if (f.instrument->voice(i).samplesSinceNoteStart() == 1)
            newest = i;
    EXPECT_FLOAT_EQ(f.instrument->voice(newest).stringLengthA(), 48000.0f / 440.0f - 1.3f);
}

} // namespace
} // namespace plinkwell
