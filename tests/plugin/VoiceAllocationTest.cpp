// How note-on chooses a voice and how note-off and the all-voices-off controller reach them.

#include "PluginFixture.h"

#include <gtest/gtest.h>

namespace plinkwell {
namespace {

using testing::PluginFixture;

// No block is rendered between the calls, so all eight notes stay waiting and the rotating index
// alone spreads them. Each has its own key and delay, so a swapped voice shows: voice 3 must hold
// key 43 with delay 3.
TEST(VoiceAllocation, EightNotesInOneBlockGoToVoicesZeroToSevenInOrder) {
    PluginFixture f;
    f.setPolyphony(8);
    for (int i = 0; i < 8; ++i)
        f.plugin->noteOn(100, 40 + i, 0, i);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.plugin->voice(i).pendingNote().note, 40 + i);
        EXPECT_EQ(f.plugin->voice(i).pendingNote().delay, i);
    }
    // Voice 7 took the last note, so the index has wrapped: (7 + 1) % 8 is 0.
    EXPECT_EQ(f.plugin->nextVoiceIndex(), 0);
}

// Eight waiting notes fill every voice, so the ninth must displace one. In the first row the
// softest is velocity 50 in voice 4, which gets key 99 and moves the index on to 5. The last row
// falls back on the index, which is 0 again after eight notes.
TEST(VoiceAllocation, ANinthNoteReplacesTheSoftestWaitingNote) {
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
        PluginFixture f;
        f.setPolyphony(8);
        for (int i = 0; i < 8; ++i)
            f.plugin->noteOn(c.velocities[i], 40 + i, 0, 10);
        f.plugin->noteOn(30, 99, 0, 5);
        EXPECT_EQ(f.plugin->voice(c.expected).pendingNote().note, 99)
            << "expected voice " << c.expected;
        EXPECT_EQ(f.plugin->voice(c.expected).pendingNote().velocity, 30);
        EXPECT_EQ(f.plugin->nextVoiceIndex(), (c.expected + 1) % 8);
    }
}

// The one-frame renders turn a waiting note into a sounding one before the next note-on. At the
// final choice the strings are 5002, 5001 and 3000 frames old; as their keys differ too, the
// quietest is measured rather than assumed from age.
TEST(VoiceAllocation, WithoutAFreeVoiceTheQuietestSoundingOneIsTaken) {
    PluginFixture f;
    f.setPolyphony(3);
    // Quickly decaying strings, so levels fall below 1 and differ from voice to voice.
    f.plugin->setParameter(param::gainA, 0.9f);
    f.plugin->setParameter(param::gainB, 0.9f);
    f.plugin->noteOn(100, 48, 0, 0);
    f.render(1);
    f.plugin->noteOn(100, 60, 0, 0);
    f.render(1);
    f.render(2000);
    f.plugin->noteOn(100, 72, 0, 0);
    f.render(3000);
    int quietest = 0;
    for (int i = 1; i < 3; ++i)
        if (f.plugin->voice(i).level() < f.plugin->voice(quietest).level())
            quietest = i;
    ASSERT_LT(f.plugin->voice(quietest).level(), 1.0f);
    f.plugin->noteOn(100, 84, 0, 0);
    EXPECT_EQ(f.plugin->voice(quietest).pendingNote().note, 84);
}

TEST(VoiceAllocation, AfterLoweringThePolyphonyTheRotatingChoiceStaysInsideTheRenderedVoices) {
    for (int lowered : {1, 2, 4}) {
        PluginFixture f;
        f.setPolyphony(8);
        // Six notes wait at full velocity, so the rotating choice points at voice 6.
        for (int i = 0; i < 6; ++i)
            f.plugin->noteOn(127, 40 + i, 0, 10);
        // Index 6 lies outside each lowered polyphony (1, 2 and 4); without that the test would
        // prove nothing.
        ASSERT_EQ(f.plugin->nextVoiceIndex(), 6);
        f.setPolyphony(lowered);
        // Every rendered voice waits at full velocity: only the rotating choice is left.
        f.plugin->noteOn(127, 99, 0, 5);
        int placed = -1;
        // All eight voices are searched, so a note placed outside the rendered range is found too.
        for (int i = 0; i < 8; ++i)
            if (f.plugin->voice(i).pendingNote().note == 99)
                placed = i;
        EXPECT_GE(placed, 0) << "polyphony " << lowered;
        EXPECT_LT(placed, lowered) << "polyphony " << lowered << ": the note went to a voice "
                                   << "that is not rendered";
        EXPECT_LT(f.plugin->nextVoiceIndex(), lowered);
        // Sixteen frames run past the delay of 5, so the waiting note starts and note() reports
        // it.
        f.render(16);
        EXPECT_EQ(f.plugin->voice(placed).note(), 99) << "polyphony " << lowered;
    }
}

TEST(VoiceAllocation, WithOneVoiceEveryNoteGoesToVoiceZero) {
    PluginFixture f;
    f.setPolyphony(1);
    for (int key : {50, 62, 74}) {
        // No note-off comes in between: each note takes over the voice that still holds the one
        // before.
        f.plugin->noteOn(90, key, 0, 0);
        f.render(64);
        EXPECT_EQ(f.plugin->voice(0).note(), key);
        EXPECT_EQ(f.plugin->voice(1).state(), Voice::idle);
    }
}

TEST(VoiceAllocation, NoteOffReleasesEveryVoiceOfThatKeyButNotAWaitingNote) {
    PluginFixture f;
    f.setPolyphony(8);
    f.plugin->noteOn(100, 60, 0, 0);
    f.plugin->noteOn(100, 60, 0, 0);
    f.plugin->noteOn(100, 62, 0, 0);
    f.render(32);
    f.plugin->noteOn(100, 60, 0, 100); // waits in voice 3
    f.plugin->noteOff(60);
    // Voice 0 is checked on its amplitude envelope and voice 1 on its filter envelope, so between
    // them both kinds are seen to release.
    EXPECT_EQ(f.plugin->voice(0).amplitudeEnvelope().getStage(), AdsrEnvelope::releaseStage);
    EXPECT_EQ(f.plugin->voice(1).filterEnvelope().getStage(), AdsrEnvelope::releaseStage);
    EXPECT_NE(f.plugin->voice(2).amplitudeEnvelope().getStage(), AdsrEnvelope::releaseStage);
    EXPECT_TRUE(f.plugin->voice(3).pendingNote().waiting());
    // 128 frames pass the delay of 100: the note starts after the note-off and must not inherit
    // the release.
    f.render(128);
    EXPECT_EQ(f.plugin->voice(3).state(), Voice::sounding);
    EXPECT_NE(f.plugin->voice(3).amplitudeEnvelope().getStage(), AdsrEnvelope::releaseStage);
}

TEST(VoiceAllocation, ControllerOneTwentySixSilencesAllEightVoicesAndKeepsWaitingNotes) {
    PluginFixture f;
    f.setPolyphony(8);
    for (int i = 0; i < 8; ++i)
        f.plugin->noteOn(100, 50 + i, 0, 0);
    f.render(16);
    // Voices 2 to 7 started under polyphony 8 and now lie beyond the limit, yet the controller
    // must still silence them.
    f.setPolyphony(2);
    f.plugin->noteOn(100, 70, 0, 400);
    VstMidiEvent event{};
    event.type = kVstMidiType;
    event.byteSize = sizeof(VstMidiEvent);
    // 0xB3 is a control change on the fourth MIDI channel, so the controller must work beyond the
    // first one.
    event.midiData[0] = static_cast<char>(0xB3);
    event.midiData[1] = 126;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&event);
    EXPECT_EQ(f.plugin->processEvents(&events), 1);
    int waiting = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.plugin->voice(i).state(), Voice::idle) << "voice " << i;
        waiting += f.plugin->voice(i).pendingNote().waiting() ? 1 : 0;
    }
    // A voice holding a waiting note still reports idle, so the same voice can pass the state
    // check and be counted here.
    EXPECT_EQ(waiting, 1);
}

} // namespace
} // namespace plinkwell
