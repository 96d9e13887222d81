#pragma once
// The command line of plinkwell-render, parsed (with CLI11) into one record before anything
// is loaded, so that every usage mistake is reported before any work is done. parseOptions
// checks the form of each option (numbers, ranges, formats, the note list); what depends on
// the plug-in (program and parameter names) is checked once it is loaded, and is a
// UsageError too.

#include "tools/render/core/RenderError.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace plinkwell::render {

enum class SampleFormat { pcm16, pcm24, float32 };
enum class FileFormat { wav, flac };

constexpr double lowestSampleRate = 22050;
constexpr double highestSampleRate = 192000;
constexpr double defaultSampleRate = 44100;
constexpr int defaultBlockSize = 512;
constexpr int largestBlockSize = 8192;
constexpr double lowestGainDecibels = -60;
constexpr double highestGainDecibels = 24;
constexpr double defaultNormalizeDecibels = -1;
constexpr double lowestNormalizeDecibels = -60;
constexpr double highestNormalizeDecibels = 0;

// --drone: a key held under the whole input sound.
struct DroneNote {
    int key = 0;
    int velocity = 100;
};

struct Options {
    bool help = false;
    bool version = false;
    bool quiet = false;
    bool listPrograms = false;
    bool listParams = false;

    std::string pluginPath; // empty: the library built beside the tool
    std::string midiPath;   // the positional argument
    std::string notes;      // --notes text, unparsed until rendering
    std::string inputPath;  // --input sound file
    std::optional<DroneNote> drone;
    std::string outputPath; // -o / --output
    std::string demoFolder; // --demo DIR

    std::string program; // --program N or NAME; empty: leave the plug-in's choice
    std::vector<std::pair<std::string, float>> settings; // --set NAME=VALUE, in order
    std::string loadProgramFile, loadBankFile, saveProgramFile, saveBankFile;

    std::optional<FileFormat> format; // --format; else from the output's extension
    SampleFormat sampleFormat = SampleFormat::pcm24;
    double sampleRate = defaultSampleRate;
    int blockSize = defaultBlockSize;
    std::optional<double> tailSeconds;       // --tail; else until the sound has died away
    std::optional<double> gainDecibels;      // --gain: on the plug-in's output; else 0 (demo -12)
    std::optional<double> normalizeDecibels; // --normalize: the peak to scale the render to

    // True when something is to be rendered into a sound file.
    bool renders() const { return !outputPath.empty(); }
};

// Throws UsageError for an unknown option (naming the nearest ones), a missing or malformed
// value, a rate outside 22050..192000, a bits value other than 16, 24, 32 or float, a --set
// value outside 0..1, a malformed note list, or options that contradict each other.
Options parseOptions(const std::vector<std::string>& arguments);

// The output's container from --format or the file's extension; UsageError when neither
// names WAV or FLAC, or FLAC is asked for with float samples.
FileFormat resolveFileFormat(const Options& options, const std::string& path);

// UsageError when the container cannot hold the sample format (FLAC has no float samples).
void checkContainerHolds(FileFormat container, SampleFormat samples);

// What --help and --version print.
std::string helpText();
std::string versionText();

} // namespace plinkwell::render
