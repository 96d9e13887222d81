// Block rendering: the smoothed values, the polyphony limit on rendered voices, and the
// construction state.

#include "PluginFixture.h"

#include <gtest/gtest.h>

namespace plinkwell {
namespace {

using testing::PluginFixture;

// Blocks of chosen lengths are rendered and the instrument's inner state is read between them,
// with the sound itself checked only after a suspend. Notes, bends and parameter changes are made
// between blocks, and the next render() shows their effect. Frame counts are the yardstick:
// sampleClock counts what the instrument has rendered, samplesSinceNoteStart() what a single voice
// has.
TEST(BlockRender, AfterConstructionProgramZeroIsAppliedAndEveryVoiceIsIdle) {
    PluginFixture f;
    EXPECT_EQ(f.plugin->getProgram(), 0);
    for (int i = 0; i < voiceCount; ++i)
        EXPECT_EQ(f.plugin->voice(i).state(), Voice::idle);
    EXPECT_EQ(f.plugin->synthState().sampleClock, 0u);
    EXPECT_EQ(f.plugin->synthState().noteFrequencies[69], 440.0f);
    EXPECT_NEAR(f.plugin->synthState().noteFrequencies[127], 12543.85f, 0.01f);
    // Program 0's "Warp" is reached during the first block.
    EXPECT_EQ(f.plugin->synthState().warpSmoothed, 0.5f);
    f.render(16);
    EXPECT_EQ(f.plugin->synthState().warpSmoothed, f.plugin->getParameter(param::warp));
    EXPECT_EQ(f.plugin->synthState().sampleClock, 16u);
}

TEST(BlockRender, AnEmptyBlockLandsTheSmoothedValuesOnTheirTargets) {
    PluginFixture f;
    f.plugin->setParameter(param::warp, 0.9f);
    VstMidiEvent bend{};
    bend.type = kVstMidiType;
    // Status 0xE0 is pitch bend on the first channel, and two zero data bytes make the 14-bit
    // value 0, the lowest position. A full bend down therefore gives a factor above 1.
    bend.midiData[0] = static_cast<char>(0xE0);
    bend.midiData[1] = 0;
    bend.midiData[2] = 0;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&bend);
    f.plugin->processEvents(&events);
    f.render(0);
    EXPECT_EQ(f.plugin->synthState().warpSmoothed, 0.9f);
    EXPECT_NEAR(f.plugin->synthState().bendFactorSmoothed, 1.122462f, 1e-6f) << "2^(1/6)";
    EXPECT_EQ(f.plugin->synthState().sampleClock, 0u);
}

TEST(BlockRender, VoicesBeyondThePolyphonyFreezeAndResumeWhereTheyStopped) {
    PluginFixture f;
    f.setPolyphony(8);
    for (int i = 0; i < 8; ++i)
        f.plugin->noteOn(100, 48 + 2 * i, 0, 0);
    f.render(100);
    f.setPolyphony(2);
    f.render(50);
    // Voices 0 and 1 are within the limit of 2, so voice 1 goes from 100 to 150 frames. Voices 2
    // to 7 hold at 100 and reach 110 only after the limit is raised again.
    EXPECT_EQ(f.plugin->voice(1).samplesSinceNoteStart(), 150);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(f.plugin->voice(i).samplesSinceNoteStart(), 100) << "voice " << i;
    f.setPolyphony(8);
    f.render(10);
    for (int i = 2; i < 8; ++i) {
        EXPECT_EQ(f.plugin->voice(i).samplesSinceNoteStart(), 110) << "voice " << i;
        EXPECT_EQ(f.plugin->voice(i).state(), Voice::sounding);
    }
}

TEST(BlockRender, SuspendSilencesAndClearsEveryVoice) {
    PluginFixture f;
    f.plugin->noteOn(120, 60, 0, 0);
    f.render(256);
    f.plugin->suspend();
    EXPECT_EQ(f.plugin->voice(0).state(), Voice::idle);
    EXPECT_EQ(f.plugin->voice(0).stringA().lastOutput(), 0.0f);
    f.render(256);
    for (float sample : f.left)
        ASSERT_EQ(sample, 0.0f);
}

TEST(BlockRender, ASampleRateChangeRetunesOnlyNotesStartedAfterIt) {
    PluginFixture f;
    f.plugin->noteOn(100, 69, 0, 0);
    f.render(1);
    const float lengthAt44k = f.plugin->voice(0).stringLengthA();
    // 44100 / 440 - 1.3 is about 98.93 samples; at 48000 Hz the same key gives about 107.79, so a
    // retuned note could not pass for the old one.
    EXPECT_FLOAT_EQ(lengthAt44k, 44100.0f / 440.0f - 1.3f);
    f.plugin->setSampleRate(48000.0f);
    f.render(1);
    EXPECT_EQ(f.plugin->voice(0).stringLengthA(), lengthAt44k);
    f.plugin->noteOn(100, 69, 0, 0);
    f.render(1);
    // The second note has run for one frame and the first, if it still sounds, for three, so the
    // count finds the new voice without assuming which one was given to it.
    int newest = 0;
    for (int i = 0; i < voiceCount; ++i)
        if (f.plugin->voice(i).samplesSinceNoteStart() == 1)
            newest = i;
    EXPECT_FLOAT_EQ(f.plugin->voice(newest).stringLengthA(), 48000.0f / 440.0f - 1.3f);
}

} // namespace
} // namespace plinkwell
