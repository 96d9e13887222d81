// Changes made while notes ring: what reaches a sounding voice (a program change, "Filter
// Sustain") moves its sound without a burst above the notes' own level, and what renders
// nothing changes nothing. Every render starts from seedRandom(1), so that the voices' noise
// tables of the instruments compared agree.

#include "tests/engine/InstrumentRig.h"

#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

constexpr int chordVelocity = 101;
constexpr int chordKeys[] = {48, 52, 55, 60};
constexpr int ringFrames = 8192; // after the change: the filter attack and well beyond

// The largest magnitude of either channel.
float peakOf(const InstrumentRig& rig) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < rig.left.size(); ++i)
        peak = std::max({peak, std::fabs(rig.left[i]), std::fabs(rig.right[i])});
    return peak;
}

void playChord(InstrumentRig& rig) {
    for (int key : chordKeys)
        rig.instrument->noteOn(key, chordVelocity, 0, 0);
}

struct SustainChange {
    float before;
    float after;
    int atFrame; // after the chord's start
};

// Program 0 with "Warp" at 1 (the lattice's warp 0.999) settled before the chord, "Filter
// Sustain" at `change.before`; at `change.atFrame` of the chord it is set to `after` when
// `changed`. The peak from the chord's start on.
float chordPeak(const SustainChange& change, bool changed, float quality) {
    seedRandom(1);
    InstrumentRig rig;
    rig.set(param::warp, 1.0f);
    rig.set(param::quality, quality);
    rig.set(param::filterSustain, change.before);
    rig.render(64); // the smoothed warp reaches 1
    playChord(rig);
    rig.render(change.atFrame);
    float peak = peakOf(rig);
    if (changed)
        rig.set(param::filterSustain, change.after);
    rig.render(ringFrames);
    return std::max(peak, peakOf(rig));
}

// A new "Filter Sustain" level reaches the sounding notes' filter envelopes during their
// attack, where the body's morph stood near 0 and jumped to the level at once: a burst
// several times the notes' level. Now no sample exceeds the louder of the chords played
// throughout at the old level and at the new one.
TEST(InstrumentRingingNotes, FilterSustainChangeInTheFilterAttackMakesNoBurst) {
    const SustainChange changes[] = {{0.44f, 1.0f, 6},   {0.44f, 1.0f, 12}, {0.44f, 1.0f, 100},
                                     {0.44f, 1.0f, 200}, {0.0f, 1.0f, 50},  {1.0f, 0.0f, 100},
                                     {0.44f, 0.7f, 400}};
    for (const float quality : {0.0f, 1.0f}) {
        for (const SustainChange& change : changes) {
            const float ownLevel =
                std::max(chordPeak(change, false, quality),
                         chordPeak({change.after, change.after, change.atFrame}, false, quality));
            EXPECT_LE(chordPeak(change, true, quality), ownLevel)
                << "quality " << quality << ", " << change.before << " to " << change.after
                << " at frame " << change.atFrame;
        }
    }
}

// Program 0's chord ringing; between two blocks, when `visited` >= 0, that program is
// selected, a block of no frames rendered and program 0 selected again. The second block.
std::vector<float> afterAVisit(int visited) {
    seedRandom(1);
    InstrumentRig rig;
    playChord(rig);
    rig.render(2048);
    if (visited >= 0) {
        rig.selectProgram(visited);
        rig.render(0);
        rig.selectProgram(0);
    }
    rig.render(4096);
    std::vector<float> out = rig.left;
    out.insert(out.end(), rig.right.begin(), rig.right.end());
    return out;
}

// A program change reaches the sounding notes (its "Filter Sustain", its "Warp"), but one
// undone before any frame is rendered leaves no trace: every output bit is as without it.
TEST(InstrumentRingingNotes, AProgramVisitedWithoutRenderingAFrameChangesNoOutputBit) {
    const std::vector<float> unvisited = afterAVisit(-1);
    for (int program = 1; program < 8; ++program) {
        const std::vector<float> visited = afterAVisit(program);
        ASSERT_EQ(visited.size(), unvisited.size());
        for (std::size_t i = 0; i < unvisited.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(visited[i]),
                      std::bit_cast<std::uint32_t>(unvisited[i]))
                << "program " << program << ", sample " << i << ": " << visited[i] << " against "
                << unvisited[i];
    }
}

} // namespace
} // namespace plinkwell
