// How note-on chooses a voice and how note-off and the all-voices-off controller reach them.
// Events wait in the instrument's queue until the block reaches their frames; a block of
// `frame` frames makes the events at that frame act after its last frame, so that the voices
// can be looked at with the events' notes waiting to start.

#include "tests/engine/InstrumentRig.h"

#include <gtest/gtest.h>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

TEST(InstrumentVoiceAllocation, EightNotesInOneBlockGoToVoicesZeroToSevenInOrder) {
    InstrumentRig f;
    f.setPolyphony(8);
    for (int i = 0; i < 8; ++i)
        f.instrument->noteOn(40 + i, 100, 0, i);
    f.render(8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.instrument->voice(i).note(), 40 + i);
        // Each started at its frame.
        EXPECT_EQ(f.instrument->voice(i).samplesSinceNoteStart(), 8 - i);
    }
    EXPECT_EQ(f.instrument->nextVoiceIndex(), 0);
}

TEST(InstrumentVoiceAllocation, ANinthNoteReplacesTheSoftestWaitingNote) {
    struct Case {
        int velocities[8];
        int expected;
    };
    const Case cases[] = {
        {{90, 80, 70, 60, 50, 60, 70, 80}, 4},
        {{90, 40, 70, 40, 50, 60, 70, 80}, 1},         // the lowest index among equals
        {{127, 127, 127, 127, 127, 127, 127, 127}, 0}, // nothing softer: the rotating choice
    };
    for (const Case& c : cases) {
        InstrumentRig f;
        f.setPolyphony(8);
        for (int i = 0; i < 8; ++i)
            f.instrument->noteOn(40 + i, c.velocities[i], 0, 10);
        // Given after them with an earlier frame, it acts at theirs.
        f.instrument->noteOn(99, 30, 0, 5);
        f.render(10);
        EXPECT_EQ(f.instrument->voice(c.expected).pendingNote().note, 99)
            << "expected voice " << c.expected;
        EXPECT_EQ(f.instrument->voice(c.expected).pendingNote().velocity, 30);
        EXPECT_EQ(f.instrument->nextVoiceIndex(), (c.expected + 1) % 8);
    }
}

TEST(InstrumentVoiceAllocation, WithoutAFreeVoiceTheQuietestSoundingOneIsTaken) {
    InstrumentRig f;
    f.setPolyphony(3);
    // Quickly decaying strings, so levels fall below 1 and differ from voice to voice.
    f.set(param::gainA, 0.9f);
    f.set(param::gainB, 0.9f);
    f.instrument->noteOn(48, 100, 0, 0);
    f.render(1);
    f.instrument->noteOn(60, 100, 0, 0);
    f.render(1);
    f.render(2000);
    f.instrument->noteOn(72, 100, 0, 0);
    f.render(3000);
    int quietest = 0;
    for (int i = 1; i < 3; ++i)
        if (f.instrument->voice(i).level() < f.instrument->voice(quietest).level())
            quietest = i;
    ASSERT_LT(f.instrument->voice(quietest).level(), 1.0f);
    f.instrument->noteOn(84, 100, 0, 0);
    f.render(0);
    EXPECT_EQ(f.instrument->voice(quietest).pendingNote().note, 84);
}

TEST(InstrumentVoiceAllocation,
     AfterLoweringThePolyphonyTheRotatingChoiceStaysInsideTheRenderedVoices) {
    for (int lowered : {1, 2, 4}) {
        InstrumentRig f;
        f.setPolyphony(8);
        // Six notes wait at full velocity, so the rotating choice points at voice 6.
        for (int i = 0; i < 6; ++i)
            f.instrument->noteOn(40 + i, 127, 0, 10);
        f.render(10);
        ASSERT_EQ(f.instrument->nextVoiceIndex(), 6);
        f.setPolyphony(lowered);
        // Every rendered voice waits at full velocity: only the rotating choice is left.
        f.instrument->noteOn(99, 127, 0, 0);
        f.render(0);
        int placed = -1;
        for (int i = 0; i < 8; ++i)
            if (f.instrument->voice(i).pendingNote().note == 99)
                placed = i;
        EXPECT_GE(placed, 0) << "polyphony " << lowered;
        EXPECT_LT(placed, lowered) << "polyphony " << lowered << ": the note went to a voice "
                                   << "that is not rendered";
        EXPECT_LT(f.instrument->nextVoiceIndex(), lowered);
        f.render(16);
        EXPECT_EQ(f.instrument->voice(placed).note(), 99) << "polyphony " << lowered;
    }
}

TEST(InstrumentVoiceAllocation, WithOneVoiceEveryNoteGoesToVoiceZero) {
    InstrumentRig f;
    f.setPolyphony(1);
    for (int key : {50, 62, 74}) {
        f.instrument->noteOn(key, 90, 0, 0);
        // Time for the sounding note's fade (the first note has none) and a few samples more.
        f.render(Voice::stealFadeSamples(44100.0f) + 64);
        EXPECT_EQ(f.instrument->voice(0).note(), key);
        EXPECT_EQ(f.instrument->voice(1).state(), Voice::idle);
    }
}

TEST(InstrumentVoiceAllocation, NoteOffReleasesEveryVoiceOfThatKeyButNotAWaitingNote) {
    InstrumentRig f;
    f.setPolyphony(8);
    f.instrument->noteOn(60, 100, 0, 0);
    f.instrument->noteOn(60, 100, 0, 0);
    f.instrument->noteOn(62, 100, 0, 0);
    f.render(32);
    f.instrument->noteOn(60, 100, 0, 100); // waits in the queue for voice 3
    f.instrument->releaseKey(60);
    EXPECT_EQ(f.instrument->voice(0).amplitudeEnvelope().getStage(), AdsrEnvelope::releaseStage);
    EXPECT_EQ(f.instrument->voice(1).filterEnvelope().getStage(), AdsrEnvelope::releaseStage);
    EXPECT_NE(f.instrument->voice(2).amplitudeEnvelope().getStage(), AdsrEnvelope::releaseStage);
    EXPECT_EQ(f.instrument->queuedEvents(), 1);
    f.render(128);
    EXPECT_EQ(f.instrument->voice(3).state(), Voice::sounding);
    EXPECT_NE(f.instrument->voice(3).amplitudeEnvelope().getStage(), AdsrEnvelope::releaseStage);
}

TEST(InstrumentVoiceAllocation, ControllerOneTwentySixSilencesAllEightVoicesAndKeepsWaitingNotes) {
    InstrumentRig f;
    f.setPolyphony(8);
    for (int i = 0; i < 8; ++i)
        f.instrument->noteOn(50 + i, 100, 0, 0);
    f.render(16);
    f.setPolyphony(2);
    // A note at the controller's frame, before it in the list, waits for its voice.
    f.instrument->noteOn(70, 100, 0, 400);
    const unsigned char allVoicesOffOnChannel4[3] = {0xB3, 126, 0};
    EXPECT_FALSE(f.instrument->midiMessage(allVoicesOffOnChannel4, 0, 400).has_value());
    f.render(400);
    int waiting = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.instrument->voice(i).state(), Voice::idle) << "voice " << i;
        waiting += f.instrument->voice(i).pendingNote().waiting() ? 1 : 0;
    }
    EXPECT_EQ(waiting, 1);
}

} // namespace
} // namespace plinkwell
