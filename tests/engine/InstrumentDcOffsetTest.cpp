// The output's offset: every factory program plays a chord and a melody with an output
// whose mean is a small part of its level. A string loop passes DC with its gain alone, so
// an offset the pluck leaves or the cubic saturation makes from a skewed waveform would
// otherwise outlast the tone.
//
// The mean leaves out the first 50 ms after each note-off. There a short filter release
// sweeps the body from one coefficient set to the other (program 0's: 1.25 ms), and the
// body turns its state into a thump whose area follows the string's phase at that frame:
// on program 0's key 52 it swings between about +1000 and -1000 (the sum of both channels)
// with the frame of the note-off, averages nearly 0 over a period and is gone within
// 30 ms. That is a transient, not an offset, and the four notes that the chord releases
// together sum to whatever their phases give: program 0's mean over the whole render went
// from -0.4 % to +1.4 % of its level when its strings were retuned by a few cents. An
// offset of the strings outlasts those 50 ms and still shows: without the strings' DC
// blocker this mean is -7.8 % of program 0's level and -12 % of program 6's.

#include "tests/engine/InstrumentRig.h"

#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

struct NoteEvent {
    int frame;
    int key;
    int velocity; // 0: the key's note-off
};

// Two seconds at 44.1 kHz: a C chord held for 0.8 s, a melody over it, a last note.
const std::vector<NoteEvent>& chordAndMelody() {
    static const std::vector<NoteEvent> events = {
        {0, 48, 100},     {0, 52, 80},      {0, 55, 90},    {0, 60, 127},     {11025, 67, 70},
        {16317, 67, 0},   {17640, 69, 85},  {22932, 69, 0}, {24255, 71, 100}, {29547, 71, 0},
        {30870, 72, 115}, {35280, 48, 0},   {35280, 52, 0}, {35280, 55, 0},   {35280, 60, 0},
        {36162, 72, 0},   {44100, 64, 100}, {52920, 64, 0},
    };
    return events;
}

struct Offset {
    double mean = 0.0;
    double rms = 0.0;
};

// The body's thump after a note-off (see above) lies within this many frames of it.
constexpr int releaseThumpFrames = 2205;

// The mean and RMS of both channels of the program playing chordAndMelody, outside the
// frames of the release thumps.
Offset renderOffset(int program) {
    constexpr int frames = 88200;
    constexpr int block = 441;
    seedRandom(1);
    InstrumentRig rig;
    rig.selectProgram(program);
    double sum = 0.0;
    double squares = 0.0;
    double count = 0.0;
    int latestNoteOff = -releaseThumpFrames;
    for (int start = 0; start < frames; start += block) {
        for (const NoteEvent& event : chordAndMelody()) {
            if (event.frame < start || event.frame >= start + block)
                continue;
            if (event.velocity > 0) {
                rig.instrument->noteOn(event.key, event.velocity, 0, event.frame - start);
            } else {
                rig.instrument->noteOff(event.key, event.frame - start);
                latestNoteOff = event.frame;
            }
        }
        rig.render(block);
        for (int i = 0; i < block; ++i) {
            if (start + i - latestNoteOff < releaseThumpFrames)
                continue;
            for (const std::vector<float>* channel : {&rig.left, &rig.right}) {
                const float sample = (*channel)[static_cast<std::size_t>(i)];
                sum += sample;
                squares += static_cast<double>(sample) * sample;
            }
            count += 2.0;
        }
    }
    return {sum / count, std::sqrt(squares / count)};
}

TEST(InstrumentDcOffset, EveryFactoryProgramsMeanStaysBelowOnePercentOfItsLevel) {
    constexpr int programCount = 8;
    constexpr double audible = 0.01;
    constexpr double largestMeanShare = 0.01;
    for (int program = 0; program < programCount; ++program) {
        const Offset offset = renderOffset(program);
        EXPECT_GT(offset.rms, audible) << "program " << program;
        EXPECT_LT(std::fabs(offset.mean), largestMeanShare * offset.rms)
            << "program " << program << ": mean " << offset.mean << ", RMS " << offset.rms;
    }
}

} // namespace
} // namespace plinkwell
