#include "tools/render/core/Tool.h"

#include "tools/render/core/AtomicOutput.h"
#include "tools/render/core/Demo.h"
#include "tools/render/core/MidiFile.h"
#include "tools/render/core/NoteList.h"
#include "tools/render/core/PluginSession.h"
#include "tools/render/core/PresetFile.h"
#include "tools/render/core/ProgressBar.h"
#include "tools/render/core/RenderToFile.h"
#include "tools/render/core/SoundFiles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace plinkwell::render {

namespace {

// Presets and settings in their documented order: bank, program, program file, settings.
void applyPluginOptions(PluginSession& session, const Options& options) {
    const PluginIdentity identity = session.identity();
    if (!options.loadBankFile.empty())
        session.applyBank(readBankFile(options.loadBankFile, identity), options.loadBankFile);
    if (!options.program.empty())
        session.selectProgram(options.program);
    if (!options.loadProgramFile.empty())
        session.applyProgram(readProgramFile(options.loadProgramFile, identity),
                             options.loadProgramFile);
    for (const auto& [name, value] : options.settings)
        session.setParameter(name, value);
}

void savePresets(PluginSession& session, const Options& options) {
    const PluginIdentity identity = session.identity();
    if (!options.saveProgramFile.empty())
        writeFileAtomically(options.saveProgramFile,
                            encodeProgramFile(session.captureProgram(), identity));
    if (!options.saveBankFile.empty())
        writeFileAtomically(options.saveBankFile, encodeBankFile(session.captureBank(), identity));
}

RenderPlan planFor(const Options& options) {
    if (!options.midiPath.empty())
        return planFromSong(readMidiFile(options.midiPath), options.sampleRate);
    if (!options.notes.empty())
        return planFromNotes(parseNoteList(options.notes), options.sampleRate);
    return {};
}

// A hint, not an error: the written sound went beyond full scale. Its peak already has the
// gain in it, so the gain that keeps it below is the one given less the excess.
std::string clippingNote(const RenderStats& stats, double gainDecibels) {
    const double overDecibels = 20.0 * std::log10(static_cast<double>(stats.peak));
    // Room for the float rounding of gain times sample when the excess is a whole number.
    constexpr double marginDecibels = 0.01;
    const double suggestion =
        std::max(gainDecibels - std::ceil(overDecibels + marginDecibels), lowestGainDecibels);
    char text[200];
    std::snprintf(text, sizeof text,
                  "note: %lld samples beyond full scale (peak %+.1f dBFS), clipped in 16 and "
                  "24-bit files; --gain %g keeps them below\n",
                  static_cast<long long>(stats.overFullScale), overDecibels, suggestion);
    return text;
}

void print(std::FILE* out, const std::string& text) {
    std::fputs(text.c_str(), out);
    std::fflush(out);
}

} // namespace

void runTool(const Options& options, const ToolContext& context) {
    if (options.help) {
        print(context.out, helpText());
        return;
    }
    const std::string library =
        options.pluginPath.empty() ? context.defaultLibrary : options.pluginPath;
    // Anything but errors goes to a terminal only, and not with --quiet.
    const bool talks = !options.quiet && isTerminal(context.messages);

    if (!options.demoFolder.empty()) {
        const DemoResult result =
            runDemo(options.demoFolder, library, options, context.messages, talks, context.stop);
        if (talks) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "%d files in %s: %.1f s of sound in %.2f s (%.0f times real time)\n",
                          result.files, options.demoFolder.c_str(), result.audioSeconds,
                          result.wallSeconds, result.audioSeconds / result.wallSeconds);
            print(context.messages, line);
            if (result.overFullScale > 0) {
                std::snprintf(line, sizeof line,
                              "note: %lld samples beyond full scale; try a lower --gain\n",
                              static_cast<long long>(result.overFullScale));
                print(context.messages, line);
            }
        }
        return;
    }

    // Mistakes that need no plug-in are reported before it is loaded.
    std::optional<SoundTarget> target;
    if (options.renders())
        target = SoundTarget{options.outputPath, resolveFileFormat(options, options.outputPath),
                             options.sampleFormat};
    // So is a folder that cannot take an output, so that no file is written before the one
    // that could not be: a temporary file made and removed at once tells.
    for (const std::string* path :
         {&options.outputPath, &options.saveProgramFile, &options.saveBankFile}) {
        if (path->empty())
            continue;
        // The rename at the end would fail on a folder only after all the work was done.
        std::error_code ignored;
        if (std::filesystem::is_directory(*path, ignored))
            throw RenderError(*path + ": is a folder; give a file name to write");
        TemporaryOutput probe(*path);
    }

    PluginSession session(library);
    session.instance().start(static_cast<float>(options.sampleRate), options.blockSize);
    applyPluginOptions(session, options);

    // Everything the render reads is read before anything is written.
    RenderPlan plan;
    StereoBuffer input;
    if (options.renders()) {
        plan = planFor(options);
        if (!options.inputPath.empty()) {
            input = readInputSound(options.inputPath, options.sampleRate);
            plan.input = &input;
        }
    }

    if (options.listPrograms)
        print(context.out, session.programListing());
    if (options.listParams)
        print(context.out, session.parameterListing());
    savePresets(session, options);

    if (target) {
        TailRule tail;
        tail.fixedSeconds = options.tailSeconds;
        ProgressBar progress(context.messages, talks, "", options.sampleRate);
        const double gainDecibels = options.gainDecibels.value_or(0.0);
        target->gain = static_cast<float>(std::pow(10.0, gainDecibels / 20.0));
        const RenderStats stats = renderToFile(session.instance(), plan, options.blockSize, tail,
                                               *target, &progress, context.stop);
        if (talks && stats.overFullScale > 0)
            print(context.messages, clippingNote(stats, gainDecibels));
    }
}

} // namespace plinkwell::render
