#pragma once
// The demo: a short phrase - a strummed chord, a little melody and a closing chord - played
// through each factory program into a folder, one sound file and one spectrogram picture
// per program, named "NN-<program name>" with the name made safe for file names.

#include "tools/render/core/NoteList.h"
#include "tools/render/core/Options.h"
#include "tools/render/core/ProgressBar.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plinkwell::render {

constexpr int demoProgramCount = 8;
// Long enough for the phrase's last notes to ring out; programs with long releases are cut.
constexpr double demoLongestTailSeconds = 4.0;
// The factory programs peak near +12 dBFS on the phrase's chords; the demo's gain keeps
// them below full scale.
constexpr double demoGainDecibels = -12.0;

std::vector<TimedNote> demoPhrase();

// "07-rubbarb" from 7 and "rubbarb": lower case letters and digits, other runs of
// characters turned into one '-'.
std::string demoFileStem(int program, const std::string& programName);

struct DemoResult {
    int files = 0;
    double audioSeconds = 0;
    double wallSeconds = 0;
    std::int64_t overFullScale = 0; // samples beyond full scale, all files together
};

DemoResult runDemo(const std::string& folder, const std::string& libraryPath,
                   const Options& options, std::FILE* messages, bool showProgress,
                   const std::atomic<bool>* stop);

} // namespace plinkwell::render
