#pragma once
// The golden renders: which sound each case plays (a program, a sample rate, a block size,
// a few parameter settings, an input sound or none) and the one note script they all play.
// Everything here is made from integers and exact float operations, so the same case
// produces the same events and input samples on every compiler and platform.

#include "hosting/EventListPlayer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plinkwell::golden {

struct ParameterSetting {
    int index;
    float value;
};

struct GoldenCase {
    std::string name; // letters and digits only: the test's and the reference file's name
    int program;
    int sampleRate;
    int blockSize;
    // Applied in order after the program has been selected.
    std::vector<ParameterSetting> settings;
    bool withInput = false; // the two audio inputs get inputSound(), else silence
    // The note script goes on with crowdedScriptEnding (all eight voices at once, then all
    // eight stolen, then short notes ending inside blocks while others start).
    bool crowded = false;
};

// Every case: each factory program at 44.1 kHz (blocks of 512) and 96 kHz (blocks of 333)
// with "Quality" off and on, then the feature cases at 44.1 kHz in blocks of 333, then the
// extreme rates (8 kHz and 192 kHz) and the crowded cases.
std::vector<GoldenCase> goldenCases();

// The note script, with its times turned into frames at the given rate: a chord, a melody
// whose notes start inside blocks, pitch bends, controllers 1 and 126, more notes at once
// than there are voices, and a last note released into silence.
std::vector<TimedEvent> noteScript(int sampleRate, bool crowded = false);

// Length of every render: the script's last release and a tail after it.
std::int64_t renderFrames(int sampleRate);

// The deterministic input sound: a sawtooth on the left, a slower square wave on the right,
// each with pseudo-random noise added, all from integer arithmetic.
StereoBuffer inputSound(std::int64_t frames);

} // namespace plinkwell::golden
