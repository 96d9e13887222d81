#include "tools/render/core/Tool.h"

#include "tools/render/core/Demo.h"
#include "tools/render/core/MidiFile.h"
#include "tools/render/core/NoteList.h"
#include "tools/render/core/PluginSession.h"
#include "tools/render/core/PresetFile.h"
#include "tools/render/core/ProgressBar.h"
#include "tools/render/core/RenderToFile.h"
#include "tools/render/core/SoundFiles.h"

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
    const bool showProgress = !options.quiet && isTerminal(context.messages);

    if (!options.demoFolder.empty()) {
        const DemoResult result = runDemo(options.demoFolder, library, options, context.messages,
                                          showProgress, context.stop);
        if (!options.quiet && isTerminal(context.messages)) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "%d files in %s: %.1f s of sound in %.2f s (%.0f times real time)\n",
                          result.files, options.demoFolder.c_str(), result.audioSeconds,
                          result.wallSeconds, result.audioSeconds / result.wallSeconds);
            print(context.messages, line);
        }
        return;
    }

    // Mistakes that need no plug-in are reported before it is loaded.
    std::optional<SoundTarget> target;
    if (options.renders())
        target = SoundTarget{options.outputPath, resolveFileFormat(options, options.outputPath),
                             options.sampleFormat};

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
        ProgressBar progress(context.messages, showProgress, "", options.sampleRate);
        renderToFile(session.instance(), plan, options.blockSize, tail, *target, &progress,
                     context.stop);
    }
}

} // namespace plinkwell::render
