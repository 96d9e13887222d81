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

// One line for a preset file whose values the instrument brought into its ranges: the first
// few of them and how many more.
std::string rangeReport(const std::string& fileName, const std::vector<std::string>& notes) {
    constexpr std::size_t listed = 4;
    std::string text = fileName + ": " + std::to_string(notes.size()) +
                       (notes.size() == 1 ? " value was" : " values were") +
                       " outside the parameter's range and brought into it: ";
    for (std::size_t i = 0; i < notes.size() && i < listed; ++i)
        text += (i > 0 ? ", " : "") + notes[i];
    if (notes.size() > listed)
        text += " and " + std::to_string(notes.size() - listed) + " more";
    return text;
}

// Presets and settings in their documented order: bank, program, program file, settings.
// Returns the reports of values brought into range, one line per preset file.
std::vector<std::string> applyPluginOptions(PluginSession& session, const Options& options) {
    std::vector<std::string> reports;
    const PluginIdentity identity = session.identity();
    if (!options.loadBankFile.empty()) {
        const auto notes =
            session.applyBank(readBankFile(options.loadBankFile, identity), options.loadBankFile);
        if (!notes.empty())
            reports.push_back(rangeReport(options.loadBankFile, notes));
    }
    if (!options.program.empty())
        session.selectProgram(options.program);
    if (!options.loadProgramFile.empty()) {
        const auto notes = session.applyProgram(readProgramFile(options.loadProgramFile, identity),
                                                options.loadProgramFile);
        if (!notes.empty())
            reports.push_back(rangeReport(options.loadProgramFile, notes));
    }
    for (const auto& [name, value] : options.settings)
        session.setParameter(name, value);
    return reports;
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

bool hasNotes(const RenderPlan& plan) {
    constexpr std::uint8_t noteOnKind = 0x90;
    return std::any_of(plan.events.begin(), plan.events.end(), [](const TimedEvent& event) {
        return (event.midi[0] & 0xF0) == noteOnKind && event.midi[2] != 0;
    });
}

// --drone: the key struck at the start and released at the input's end, before everything
// else at that frame, as notes end before new ones begin: a note of the same key struck there
// is not cut by the drone's end.
void addDrone(RenderPlan& plan, const DroneNote& drone, std::int64_t inputFrames) {
    const std::int64_t end = std::max<std::int64_t>(inputFrames, 1);
    plan.events.insert(plan.events.begin(), noteOnEvent(0, drone.key, drone.velocity));
    const auto first = std::lower_bound(
        plan.events.begin() + 1, plan.events.end(), end,
        [](const TimedEvent& event, std::int64_t frame) { return event.frame < frame; });
    plan.events.insert(first, noteOffEvent(end, drone.key));
    plan.contentEnd = std::max(plan.contentEnd, end);
}

void print(std::FILE* out, const std::string& text) {
    std::fputs(text.c_str(), out);
    std::fflush(out);
}

void warn(const ToolContext& context, const std::string& text) {
    print(context.messages, "plinkwell-render: warning: " + text + "\n");
}

// The written sound went beyond full scale. Its peak already has the gain in it, so the gain
// that keeps it below is the one given less the excess.
std::string clippingWarning(const RenderStats& stats, double gainDecibels, SampleFormat samples) {
    const double overDecibels = 20.0 * std::log10(static_cast<double>(stats.peak));
    // Room for the float rounding of gain times sample when the excess is a whole number.
    constexpr double marginDecibels = 0.01;
    const double suggestion =
        std::max(gainDecibels - std::ceil(overDecibels + marginDecibels), lowestGainDecibels);
    const char* fate = samples == SampleFormat::float32
                           ? "kept in this float file but clipped in 16 and 24-bit ones"
                           : "clipped in this file";
    char text[300];
    std::snprintf(text, sizeof text,
                  "%lld samples beyond full scale (peak %+.1f dBFS), %s; --gain %g keeps them "
                  "below, or --normalize",
                  static_cast<long long>(stats.overFullScale), overDecibels, fate, suggestion);
    return text;
}

} // namespace

void runTool(const Options& options, const ToolContext& context) {
    if (options.help) {
        print(context.out, helpText());
        return;
    }
    if (options.version) {
        print(context.out, versionText() + "\n");
        return;
    }
    const std::string library =
        options.pluginPath.empty() ? context.defaultLibrary : options.pluginPath;
    // Progress and summaries go to a terminal only; warnings anywhere; neither with --quiet.
    const bool talks = !options.quiet && isTerminal(context.messages);
    const bool warns = !options.quiet;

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
        }
        if (warns && result.overFullScale > 0) {
            char line[200];
            std::snprintf(line, sizeof line, "%lld samples beyond full scale; try a lower --gain",
                          static_cast<long long>(result.overFullScale));
            warn(context, line);
        }
        return;
    }

    // Mistakes that need no plug-in are reported before it is loaded.
    std::optional<SoundTarget> target;
    if (options.renders())
        target = SoundTarget{options.outputPath, resolveFileFormat(options, options.outputPath),
                             options.sampleFormat, 1.0f, options.normalizeDecibels};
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
        // WAV and FLAC go back to their header once the length is known, which a pipe cannot.
        const auto kind = std::filesystem::status(*path, ignored).type();
        if (path == &options.outputPath && (kind == std::filesystem::file_type::fifo ||
                                            kind == std::filesystem::file_type::socket))
            throw RenderError(*path + ": is a pipe; a sound file needs a file or a device "
                                      "(WAV and FLAC go back to their header at the end)");
        TemporaryOutput probe(*path);
    }

    PluginSession session(library);
    session.instance().start(static_cast<float>(options.sampleRate), options.blockSize);
    for (const std::string& report : applyPluginOptions(session, options))
        if (warns)
            warn(context, report);

    // Everything the render reads is read before anything is written.
    RenderPlan plan;
    StereoBuffer input;
    if (options.renders()) {
        plan = planFor(options);
        if (!options.inputPath.empty()) {
            input = readInputSound(options.inputPath, options.sampleRate);
            plan.input = &input;
            if (options.drone)
                addDrone(plan, *options.drone, static_cast<std::int64_t>(input.frames()));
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
        if (warns && !hasNotes(plan)) {
            if (!options.inputPath.empty())
                warn(context, "an input sound without notes renders silence: the strings sound "
                              "only while a note plays (add notes, or --drone KEY)");
            else
                warn(context, options.midiPath + ": the song has no notes; the render is silence");
        }
        ProgressBar progress(context.messages, talks, "", options.sampleRate);
        const double gainDecibels = options.gainDecibels.value_or(0.0);
        target->gain = static_cast<float>(std::pow(10.0, gainDecibels / 20.0));
        const RenderStats stats = renderToFile(session.instance(), plan, options.blockSize, tail,
                                               *target, &progress, context.stop);
        if (warns && stats.overFullScale > 0)
            warn(context, clippingWarning(stats, gainDecibels, options.sampleFormat));
    }
}

} // namespace plinkwell::render
