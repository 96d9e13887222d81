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
    rig.render(1024); // the smoothed warp reaches 1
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

// The peaks of program `from`'s chord before and after `at` frames, where program `to` is
// selected: the 2048 frames right after the change (where a burst would be) and the 8192
// from 4096 frames after it on (the level the changed notes settle to). Blocks of 64.
struct ChangePeaks {
    float before, soon, later;
};

ChangePeaks programChangePeaks(int from, int to, int at) {
    constexpr int block = 64;
    constexpr int soonFrames = 2048, gapFrames = 2048, laterFrames = 8192;
    seedRandom(1);
    InstrumentRig rig;
    rig.selectProgram(from);
    rig.render(block);
    playChord(rig);
    rig.render(at);
    ChangePeaks peaks{peakOf(rig), 0.0f, 0.0f};
    if (to != from)
        rig.selectProgram(to);
    for (int n = 0; n < soonFrames; n += block) {
        rig.render(block);
        peaks.soon = std::max(peaks.soon, peakOf(rig));
    }
    rig.render(gapFrames);
    for (int n = 0; n < laterFrames; n += block) {
        rig.render(block);
        peaks.later = std::max(peaks.later, peakOf(rig));
    }
    return peaks;
}

float loudest(const ChangePeaks& peaks) {
    return std::max({peaks.before, peaks.soon, peaks.later});
}

// A program change under ringing notes: every pair of factory programs, early in the filter
// attack, inside it and after it. The notes keep what they took at their start (bodies,
// order, envelope times) and take the new program's live values, so the mixture may sound
// louder than either program for a while: the bound is 1.5 times the louder of the two
// programs' own chords over the same frames or the level the changed notes settle to. The
// worst pair measured 1.28 (program 1 to 0, 8 frames in). Among the factory programs the
// morph's former jump stayed within it too; with "Warp" at 1 it reached 4.5 times (the
// "Filter Sustain" test above).
TEST(InstrumentRingingNotes, AProgramChangeUnderRingingNotesMakesNoBurstAboveEitherProgram) {
    constexpr int programs = 8;
    constexpr float burstBound = 1.5f;
    for (const int at : {8, 100, 2048}) {
        float own[programs];
        for (int program = 0; program < programs; ++program)
            own[program] = loudest(programChangePeaks(program, program, at));
        for (int from = 0; from < programs; ++from) {
            for (int to = 0; to < programs; ++to) {
                if (to == from)
                    continue;
                const ChangePeaks changed = programChangePeaks(from, to, at);
                const float level = std::max({own[from], own[to], changed.later});
                EXPECT_LE(changed.soon, burstBound * level)
                    << "program " << from << " to " << to << " at frame " << at << ": "
                    << changed.soon << " against " << level;
            }
        }
    }
}

// The envelope time parameter for `seconds`: the inverse of (4 p^2)^2.
float envelopeParameterFor(double seconds) {
    return static_cast<float>(std::sqrt(std::sqrt(seconds) / 4.0));
}

struct FilterEnvelopeShape {
    double attack, decay, sustain, release; // seconds and level
};

// Program 0's chord with this filter envelope (and a long amplitude release), "Warp" at
// `warp` (or the program's when negative) and "Quality" `quality`, released after
// `releaseAt` frames (never when negative). The peak over 8192 frames after the release.
float shapedChordPeak(const FilterEnvelopeShape& shape, float warp, float quality, int releaseAt) {
    seedRandom(1);
    InstrumentRig rig;
    if (warp >= 0.0f)
        rig.set(param::warp, warp);
    rig.set(param::quality, quality);
    rig.set(param::release, 0.6f);
    rig.set(param::filterAttack, envelopeParameterFor(shape.attack));
    rig.set(param::filterDecay, envelopeParameterFor(shape.decay));
    rig.set(param::filterSustain, static_cast<float>(shape.sustain));
    rig.set(param::filterRelease, envelopeParameterFor(shape.release));
    rig.render(1024); // the glide of "Warp" to its value is over before the chord
    playChord(rig);
    float peak = 0.0f;
    if (releaseAt >= 0) {
        rig.render(releaseAt);
        peak = peakOf(rig);
        for (int key : chordKeys)
            rig.instrument->noteOff(key, 0);
    }
    rig.render(ringFrames);
    return std::max(peak, peakOf(rig));
}

// The filter envelope's stages of a few samples or one: an attack of 13 to 22 samples with
// "Warp" at 1 (normal "Quality" moved the lattice in two or three steps while the pluck
// filled it: 39.6 against 27.2 for a slow attack and 10.8 for an instant one), and a release
// of one sample a hundred or three hundred frames into the note (10.6 against 8.2 for 20 ms).
// The body's morph now moves at most 1/512 of its range a sample (1/2048 once released): no
// burst above the same chord with an instant or a slow attack, or with a 20 ms release.
TEST(InstrumentRingingNotes, FilterEnvelopeStagesOfAFewSamplesMakeNoBurst) {
    // Peaks of burst-free shapes that differ only in how fast the morph moves agree within
    // this much where the notes sound alike: the 20 ms release against the instant one
    // measured 1.022 with program 0's coupled strings tuned as a pair, far below a burst's
    // 1.29.
    constexpr float levelTolerance = 1.03f;
    const FilterEnvelopeShape instantAttack{0.0, 1.0, 1.0, 0.0};
    const FilterEnvelopeShape slowAttack{0.1, 1.0, 1.0, 0.0};
    for (const float quality : {0.0f, 1.0f}) {
        const float attackLevel = std::max(shapedChordPeak(instantAttack, 1.0f, quality, -1),
                                           shapedChordPeak(slowAttack, 1.0f, quality, -1));
        for (const double attack : {0.0003, 0.0005}) {
            EXPECT_LE(shapedChordPeak({attack, 1.0, 1.0, 0.0}, 1.0f, quality, -1), attackLevel)
                << "attack " << attack << " s, quality " << quality;
        }
        for (const int releaseAt : {100, 300}) {
            const float releaseLevel =
                shapedChordPeak({0.0, 0.0, 1.0, 0.02}, -1.0f, quality, releaseAt);
            EXPECT_LE(shapedChordPeak({0.0, 0.0, 1.0, 0.0}, -1.0f, quality, releaseAt),
                      levelTolerance * releaseLevel)
                << "release at frame " << releaseAt << ", quality " << quality;
        }
    }
}

} // namespace
} // namespace plinkwell
