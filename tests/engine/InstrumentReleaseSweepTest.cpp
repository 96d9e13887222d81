// A note-off while the body holds a ringing note: the filter release sweeps the body's morph
// back towards set A, and a sweep faster than the lattice follows turns the lattice's state
// into a one-sided thump whose size follows the string's phase at the note-off (program 0's
// release of 1.25 ms, swept over 512 samples, peaked at up to 1.14 times the note's own
// peak before the note-off). Each factory program plays single notes over a table of keys,
// released at several phases of the note's period; no sample of the release's first 50 ms
// may be louder than the note reaches held until then: its own peak before the note-off,
// or the level it swells to where it still grows (programs 4 and 6, by up to 4 %).
// Every render starts from seedRandom(1), so that the notes compared have the same noise.

#include "tests/engine/InstrumentRig.h"

#include "dsp/Random.h"
#include "engine/NoteFrequencies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

constexpr float sampleRate = 44100.0f;
constexpr int velocity = 100;
constexpr int programCount = 8;
constexpr int lowestKey = 40;
constexpr int highestKey = 70;
// Half a second in: the filter attack is over and the strings ring.
constexpr int noteOffFrame = 22050;
// The note-off at these fractions of the note's period after noteOffFrame.
constexpr int phasesPerPeriod = 4;
// The thump is gone within 30 ms of the note-off.
constexpr int releaseFrames = 2205;

// The largest magnitude of either channel over frames [from, to) of the latest render.
float peakOf(const InstrumentRig& rig, int from, int to) {
    float peak = 0.0f;
    for (auto i = static_cast<std::size_t>(from); i < static_cast<std::size_t>(to); ++i)
        peak = std::max({peak, std::fabs(rig.left[i]), std::fabs(rig.right[i])});
    return peak;
}

struct Released {
    float before; // the note's peak before its note-off
    float after;  // its peak over the release's first releaseFrames
};

// The program's note on `key`, released `noteOff` frames after its start.
Released releasedNote(int program, int key, int noteOff) {
    seedRandom(1);
    InstrumentRig rig;
    rig.selectProgram(program);
    rig.instrument->reset();
    rig.instrument->noteOn(key, velocity, 0, 0);
    rig.render(noteOff);
    const float before = peakOf(rig, 0, noteOff);
    rig.instrument->noteOff(key, 0);
    rig.render(releaseFrames);
    return {before, peakOf(rig, 0, releaseFrames)};
}

TEST(InstrumentReleaseSweep, NoNoteOffOfAFactoryProgramIsLouderThanItsNoteHeld) {
    for (int program = 0; program < programCount; ++program) {
        for (int key = lowestKey; key <= highestKey; ++key) {
            const int period = static_cast<int>(
                std::lround(sampleRate / noteFrequencyTable[static_cast<std::size_t>(key)]));
            seedRandom(1);
            InstrumentRig held;
            held.selectProgram(program);
            held.instrument->reset();
            held.instrument->noteOn(key, velocity, 0, 0);
            held.render(noteOffFrame + period + releaseFrames);
            for (int phase = 0; phase < phasesPerPeriod; ++phase) {
                const int noteOff = noteOffFrame + phase * period / phasesPerPeriod;
                const float heldPeak = peakOf(held, 0, noteOff + releaseFrames);
                const Released released = releasedNote(program, key, noteOff);
                EXPECT_LE(released.after, heldPeak)
                    << "program " << program << ", key " << key << ", note-off at frame " << noteOff
                    << ": " << released.before << " before it";
            }
        }
    }
}

} // namespace
} // namespace plinkwell
