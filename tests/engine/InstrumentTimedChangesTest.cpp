// Parameter changes at frames of a block: the block is rendered in pieces, each change made
// at its frame; and what the instrument's event queue does when it is full. The reference is the
// same instrument rendered piece by piece by hand, with each change made between the pieces.

#include "tests/engine/InstrumentRig.h"

#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

struct Change {
    int frame;
    int index;
    float value;
};

// Four notes of program 0 sounding, then one block of `frames` with `changes`: in one call
// with setParameterAt (timed), or piece by piece with setParameter between the pieces in
// frame order (byHand).
std::vector<float> renderWithChanges(const std::vector<Change>& changes, int frames, bool timed) {
    // The voices' noise tables continue the thread's pseudo-random sequence: both
    // instruments start from the same point of it.
    seedRandom(1);
    InstrumentRig rig;
    rig.setPolyphony(4);
    for (int key : {48, 55, 60, 64})
        rig.instrument->noteOn(key, 100, 0, 0);
    rig.render(300);
    std::vector<float> out;
    if (timed) {
        for (const Change& c : changes)
            rig.instrument->setParameterAt(c.index, c.value, c.frame);
        rig.render(frames);
        out = rig.left;
    } else {
        std::vector<Change> sorted = changes;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const Change& a, const Change& b) { return a.frame < b.frame; });
        int done = 0;
        for (const Change& c : sorted) {
            if (c.frame > done) {
                rig.render(c.frame - done);
                out.insert(out.end(), rig.left.begin(), rig.left.end());
                done = c.frame;
            }
            rig.instrument->setParameter(c.index, c.value);
        }
        rig.render(frames - done);
        out.insert(out.end(), rig.left.begin(), rig.left.end());
    }
    rig.render(200); // what follows the block shows the changes made last
    out.insert(out.end(), rig.left.begin(), rig.left.end());
    return out;
}

TEST(InstrumentTimedChanges, AChangeAtAFrameSoundsAsTheBlockSplitThere) {
    const std::vector<Change> cases[] = {
        {{100, param::warp, 0.9f}},
        {{0, param::volume, 0.8f}, {256, param::cutoffA, 0.2f}},
        // Given out of order, and two at one frame in the order given.
        {{400, param::warp, 0.1f}, {37, param::release, 0.0f}, {37, param::release, 0.9f}},
    };
    for (const auto& changes : cases) {
        const std::vector<float> timed = renderWithChanges(changes, 512, true);
        const std::vector<float> byHand = renderWithChanges(changes, 512, false);
        ASSERT_EQ(timed.size(), byHand.size());
        for (std::size_t i = 0; i < timed.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(timed[i]),
                      std::bit_cast<std::uint32_t>(byHand[i]))
                << "frame " << i << " of case with first change at " << changes[0].frame;
    }
}

TEST(InstrumentTimedChanges, AChangeAtOrBeyondTheBlocksEndIsMadeAfterIt) {
    InstrumentRig rig;
    rig.instrument->setParameterAt(param::warp, 0.25f, 64);
    rig.instrument->setParameterAt(param::volume, 0.75f, 1000);
    rig.render(64);
    EXPECT_EQ(rig.instrument->parameter(param::warp), 0.25f);
    EXPECT_EQ(rig.instrument->parameter(param::volume), 0.75f);
    // The next block ramps to the new warp: the one just rendered ended on the old one.
    EXPECT_NE(rig.instrument->synthState().warpSmoothed, 0.25f);
}

// A frame before the block counts as its first, and the change comes after those already
// queued there, as at any other frame.
TEST(InstrumentTimedChanges, AChangeBeforeTheBlockComesAfterThoseQueuedAtItsFirstFrame) {
    InstrumentRig rig;
    rig.instrument->setParameterAt(param::mix, 0.25f, 0);
    rig.instrument->setParameterAt(param::mix, 0.75f, -1);
    rig.render(16);
    EXPECT_EQ(rig.instrument->parameter(param::mix), 0.75f);
}

TEST(InstrumentTimedChanges, ABlockFullOfChangesMakesTheNextOneAtOnce) {
    InstrumentRig rig;
    for (int i = 0; i < Instrument::eventCapacity; ++i)
        ASSERT_TRUE(rig.instrument->setParameterAt(param::mix, 0.5f, 10));
    EXPECT_FALSE(rig.instrument->setParameterAt(param::mix, 0.125f, 10));
    EXPECT_EQ(rig.instrument->parameter(param::mix), 0.125f);
    rig.render(16);
    EXPECT_EQ(rig.instrument->parameter(param::mix), 0.5f);
}

// Past the queue's capacity a note-on is lost rather than left to hang, and a note-off acts
// at once rather than being lost.
TEST(InstrumentTimedChanges, AFullQueueDropsANoteOnAndMakesANoteOffAtOnce) {
    InstrumentRig rig;
    rig.setPolyphony(1);
    rig.instrument->noteOn(60, 100, 0, 0);
    rig.render(64);
    for (int i = 0; i < Instrument::eventCapacity; ++i)
        ASSERT_TRUE(rig.instrument->setParameterAt(param::mix, 0.5f, 10));
    EXPECT_FALSE(rig.instrument->noteOn(72, 100, 0, 20));
    EXPECT_FALSE(rig.instrument->noteOff(60, 30));
    EXPECT_EQ(rig.instrument->voice(0).amplitudeEnvelope().getStage(), AdsrEnvelope::releaseStage);
    rig.render(64);
    EXPECT_EQ(rig.instrument->voice(0).note(), 60);
    EXPECT_EQ(rig.instrument->queuedEvents(), 0);
}

} // namespace
} // namespace plinkwell
