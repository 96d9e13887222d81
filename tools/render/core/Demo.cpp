/*
 * Plays one fixed phrase through the first programs of a plug-in library and leaves a sound file
 * and a spectrogram picture for each in a folder. runDemo settles the tail rule, container and
 * gain once, then loads, starts, sets the program, renders and draws anew on each pass. Both
 * outputs of a pass share one file stem, and the totals gathered over the passes come back in
 * DemoResult.
 */
#include "tools/render/core/Demo.h"

#include "tools/render/core/PluginSession.h"
#include "tools/render/core/RenderError.h"
#include "tools/render/core/RenderToFile.h"
#include "tools/render/core/Spectrogram.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace plinkwell::render {

std::vector<TimedNote> demoPhrase() {
    // {key, start s, duration s, velocity}: C major strummed low to high (C3 G3 C4 E4), a
    // melody (G4 A4 C5 A4 G4), then an A minor chord (A2 A3 C4 E4); about 4.6 seconds.
    return {
        {48, 0.00, 1.70, 96}, {55, 0.05, 1.65, 84}, {60, 0.10, 1.60, 80},  {64, 0.15, 1.55, 88},
        {67, 1.80, 0.28, 92}, {69, 2.10, 0.28, 80}, {72, 2.40, 0.55, 104}, {69, 3.00, 0.28, 78},
        {67, 3.30, 0.28, 84}, {64, 3.60, 0.90, 96}, {45, 3.60, 1.00, 90},  {57, 3.65, 0.95, 70},
        {60, 3.70, 0.90, 66},
    };
}

std::string demoFileStem(int program, const std::string& programName) {
    char number[8];
    // Zero-padded to two digits, so that a folder listing sorts in program order.
    std::snprintf(number, sizeof number, "%02d", program);
    std::string stem = number;
    // A dash is only noted here and written when a kept character follows, so runs collapse and
    // none trails: program 3 named "A  b!" gives "03-a-b". A name with nothing to keep leaves just
    // the number.
    bool pendingDash = true;
    for (char c : programName) {
        const auto byte = static_cast<unsigned char>(c);
        // The unsigned cast above matters, since isalnum is undefined for negative values; the
        // 0x80 test keeps the result ASCII in any locale.
        if (std::isalnum(byte) && byte < 0x80) {
            if (pendingDash)
                stem += '-';
            stem += static_cast<char>(std::tolower(byte));
            pendingDash = false;
        } else {
            pendingDash = true;
        }
    }
    return stem;
}

DemoResult runDemo(const std::string& folder, const std::string& libraryPath,
                   const Options& options, std::FILE* messages, bool showProgress,
                   const std::atomic<bool>* stop) {
    DemoResult result;
    const auto started = std::chrono::steady_clock::now();
    const std::vector<TimedNote> phrase = demoPhrase();
    TailRule tail;
    tail.fixedSeconds = options.tailSeconds;
    tail.longestSeconds = demoLongestTailSeconds;
    const FileFormat container = options.format.value_or(FileFormat::wav);
    checkContainerHolds(container, options.sampleFormat);
    const char* extension = container == FileFormat::flac ? ".flac" : ".wav";
    // Decibels to an amplitude factor: -12 gives 10^(-0.6), about 0.25. A gain in the options
    // replaces the demo's own rather than adding to it.
    const auto gain =
        static_cast<float>(std::pow(10.0, options.gainDecibels.value_or(demoGainDecibels) / 20.0));

    for (int program = 0; program < demoProgramCount; ++program) {
        // A fresh instance for each program, so that no note of the last one rings on.
        PluginSession session(libraryPath);
        // A library with fewer programs ends the demo early; one with none makes no folder and
        // reports zero files.
        if (program >= session.instance().programCount())
            break;
        // Made once the plug-in has loaded, so that a demo that cannot start leaves nothing.
        if (program == 0) {
            std::error_code error;
            // The return value is false for a folder that already exists, so the error code and
            // the directory test decide instead.
            std::filesystem::create_directories(folder, error);
            if (error || !std::filesystem::is_directory(folder))
                throw RenderError(folder + ": cannot make the demo folder: " + error.message());
        }
        session.instance().start(static_cast<float>(options.sampleRate), options.blockSize);
        session.instance().setProgram(program);
        const std::string name = session.instance().programName();
        const std::string stem = (std::filesystem::path(folder) / demoFileStem(program, name));

        const RenderPlan plan = planFromNotes(phrase, options.sampleRate);
        ProgressBar progress(messages, showProgress, name, options.sampleRate);
        StereoBuffer sound;
        const SoundTarget target{stem + extension, container, options.sampleFormat, gain, {}};
        const RenderStats stats = renderToFile(session.instance(), plan, options.blockSize, tail,
                                               target, &progress, stop, &sound);
        writeSpectrogramPng(sound.left, sound.right, options.sampleRate,
                            std::to_string(program) + "  " + name, stem + ".png");
        result.files += 2;
        result.audioSeconds += static_cast<double>(stats.frames) / options.sampleRate;
        result.overFullScale += stats.overFullScale;
    }
    // Covers plug-in loading and picture drawing as well as rendering.
    result.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

} // namespace plinkwell::render
