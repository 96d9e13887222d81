#include "tools/render/core/Options.h"

#include "tools/render/core/Text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace plinkwell::render {

namespace {

std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return lowercase(path.substr(dot + 1));
}

// Walks the arguments, handing out option values ("--rate 48000" or "--rate=48000").
class ArgumentReader {
public:
    explicit ArgumentReader(const std::vector<std::string>& list) : arguments(list) {}
    bool done() const { return next >= arguments.size(); }

    // The next argument, split into its name and an attached "=value" when it is an option.
    std::string take() {
        std::string argument = arguments[next++];
        attached.reset();
        if (argument.rfind("--", 0) == 0) {
            const std::size_t equals = argument.find('=');
            if (equals != std::string::npos) {
                attached = argument.substr(equals + 1);
                argument.resize(equals);
            }
        }
        current = argument;
        return argument;
    }
    std::string value() {
        if (attached) {
            std::string text = *attached;
            attached.reset();
            return text;
        }
        if (done())
            throw UsageError(current + " needs a value");
        return arguments[next++];
    }
    // A flag given "=value" is a mistake.
    void noValue() const {
        if (attached)
            throw UsageError(current + " takes no value");
    }

private:
    const std::vector<std::string>& arguments;
    std::size_t next = 0;
    std::string current;
    std::optional<std::string> attached;
};

void parseSetting(const std::string& text, Options& options) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError("--set needs NAME=VALUE, got '" + text + "'");
    const std::string name = text.substr(0, equals);
    double value = 0;
    if (!parseFiniteNumber(text.substr(equals + 1), value))
        throw UsageError("--set " + name + ": '" + text.substr(equals + 1) + "' is not a number");
    if (value < 0 || value > 1)
        throw UsageError("--set " + name + ": value " + text.substr(equals + 1) +
                         " is outside 0..1");
    options.settings.emplace_back(name, static_cast<float>(value));
}

void parseRate(const std::string& text, Options& options) {
    double rate = 0;
    if (!parseFiniteNumber(text, rate) || rate != std::floor(rate) || rate < lowestSampleRate ||
        rate > highestSampleRate)
        throw UsageError("unsupported sample rate '" + text + "' (22050 to 192000 Hz)");
    options.sampleRate = rate;
}

void parseBits(const std::string& text, Options& options) {
    const std::string bits = lowercase(text);
    if (bits == "16")
        options.sampleFormat = SampleFormat::pcm16;
    else if (bits == "24")
        options.sampleFormat = SampleFormat::pcm24;
    else if (bits == "float" || bits == "32")
        options.sampleFormat = SampleFormat::float32;
    else
        throw UsageError("unsupported sample format '" + text + "' (--bits 16, 24 or float)");
}

void parseFormat(const std::string& text, Options& options) {
    const std::string format = lowercase(text);
    if (format == "wav")
        options.format = FileFormat::wav;
    else if (format == "flac")
        options.format = FileFormat::flac;
    else
        throw UsageError("unsupported file format '" + text + "' (--format wav or flac)");
}

void parseTail(const std::string& text, Options& options) {
    double seconds = 0;
    // An hour of tail is far past any decay; larger values are surely typing mistakes.
    constexpr double longestTail = 3600;
    if (!parseFiniteNumber(text, seconds) || seconds < 0 || seconds > longestTail)
        throw UsageError("--tail: '" + text + "' is not a number of seconds 0..3600");
    options.tailSeconds = seconds;
}

void parseBlockSize(const std::string& text, Options& options) {
    double frames = 0;
    if (!parseFiniteNumber(text, frames) || frames != std::floor(frames) || frames < 1 ||
        frames > largestBlockSize)
        throw UsageError("--block: '" + text + "' is not a block size 1..8192");
    options.blockSize = static_cast<int>(frames);
}

void parseGain(const std::string& text, Options& options) {
    double decibels = 0;
    if (!parseFiniteNumber(text, decibels) || decibels < lowestGainDecibels ||
        decibels > highestGainDecibels)
        throw UsageError("--gain: '" + text + "' is not a gain in dB, -60..24");
    options.gainDecibels = decibels;
}

void checkConsistency(const Options& options) {
    if (options.help)
        return;
    const bool plays =
        !options.midiPath.empty() || !options.notes.empty() || !options.inputPath.empty();
    if (!options.demoFolder.empty() && (plays || options.renders()))
        throw UsageError("--demo renders its own phrase; give it no MIDI file, notes, input "
                         "or output");
    if (!options.demoFolder.empty() &&
        (!options.program.empty() || !options.settings.empty() ||
         !options.loadProgramFile.empty() || !options.loadBankFile.empty()))
        throw UsageError("--demo plays the factory programs as they are; give it no --program, "
                         "--set or preset files");
    // The demo returns once its files are written; anything else asked would be dropped.
    if (!options.demoFolder.empty() &&
        (options.listPrograms || options.listParams || !options.saveProgramFile.empty() ||
         !options.saveBankFile.empty()))
        throw UsageError("--demo saves and lists nothing; give it no --save-fxp, --save-fxb, "
                         "--list-programs or --list-params");
    if (options.renders() && !plays)
        throw UsageError("nothing to play: give a MIDI file, --notes or --input");
    if (plays && !options.renders())
        throw UsageError("no output file: give -o FILE.wav or FILE.flac");
    if (!options.midiPath.empty() && !options.notes.empty())
        throw UsageError("give either a MIDI file or --notes, not both");
    const bool doesSomething = options.renders() || !options.demoFolder.empty() ||
                               options.listPrograms || options.listParams ||
                               !options.saveProgramFile.empty() || !options.saveBankFile.empty();
    if (!doesSomething)
        throw UsageError("nothing to do (try --help)");
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    ArgumentReader reader(arguments);
    while (!reader.done()) {
        const std::string argument = reader.take();
        if (argument == "-h" || argument == "--help") {
            reader.noValue();
            options.help = true;
        } else if (argument == "-q" || argument == "--quiet") {
            reader.noValue();
            options.quiet = true;
        } else if (argument == "--list-programs") {
            reader.noValue();
            options.listPrograms = true;
        } else if (argument == "--list-params") {
            reader.noValue();
            options.listParams = true;
        } else if (argument == "-o" || argument == "--output") {
            options.outputPath = reader.value();
        } else if (argument == "--plugin") {
            options.pluginPath = reader.value();
        } else if (argument == "--notes") {
            options.notes = reader.value();
        } else if (argument == "--input") {
            options.inputPath = reader.value();
        } else if (argument == "--demo") {
            options.demoFolder = reader.value();
        } else if (argument == "--program") {
            options.program = reader.value();
        } else if (argument == "--set") {
            parseSetting(reader.value(), options);
        } else if (argument == "--load-fxp") {
            options.loadProgramFile = reader.value();
        } else if (argument == "--load-fxb") {
            options.loadBankFile = reader.value();
        } else if (argument == "--save-fxp") {
            options.saveProgramFile = reader.value();
        } else if (argument == "--save-fxb") {
            options.saveBankFile = reader.value();
        } else if (argument == "--format") {
            parseFormat(reader.value(), options);
        } else if (argument == "--bits") {
            parseBits(reader.value(), options);
        } else if (argument == "--rate") {
            parseRate(reader.value(), options);
        } else if (argument == "--block") {
            parseBlockSize(reader.value(), options);
        } else if (argument == "--tail") {
            parseTail(reader.value(), options);
        } else if (argument == "--gain") {
            parseGain(reader.value(), options);
        } else if (argument.size() > 1 && argument[0] == '-') {
            throw UsageError("unknown option '" + argument + "' (try --help)");
        } else if (options.midiPath.empty()) {
            options.midiPath = argument;
        } else {
            throw UsageError("more than one MIDI file given ('" + options.midiPath + "', '" +
                             argument + "')");
        }
    }
    checkConsistency(options);
    return options;
}

FileFormat resolveFileFormat(const Options& options, const std::string& path) {
    FileFormat format = FileFormat::wav;
    if (options.format) {
        format = *options.format;
    } else {
        const std::string extension = extensionOf(path);
        if (extension == "wav")
            format = FileFormat::wav;
        else if (extension == "flac")
            format = FileFormat::flac;
        else
            throw UsageError("unsupported output format '" + path +
                             "' (name it .wav or .flac, or give --format)");
    }
    checkContainerHolds(format, options.sampleFormat);
    return format;
}

void checkContainerHolds(FileFormat container, SampleFormat samples) {
    if (container == FileFormat::flac && samples == SampleFormat::float32)
        throw UsageError("FLAC holds 16 or 24-bit samples only, not float (--bits 16 or 24)");
}

std::string helpText() {
    return R"(Usage: plinkwell-render [options] [SONG.mid] -o OUT.wav|OUT.flac
       plinkwell-render --demo DIR
       plinkwell-render --list-programs | --list-params [options]

Plays a Standard MIDI File (format 0 or 1), a note list and/or a sound file through the
Plinkwell plug-in and writes what it plays into a sound file.

Input
  SONG.mid              a Standard MIDI File to play (all 16 channels)
  --notes LIST          notes to play instead: KEY@START:DURATION[vVELOCITY], separated by
                        blanks or commas; KEY is 0..127 or a name (C4 = 60, F#3, Bb2),
                        START and DURATION are seconds, VELOCITY 1..127 (default 100)
                        e.g. --notes "C4@0:1 E4@0.5:1.5v90 G4@1:1v60"
  --input SOUND         a sound file fed into the plug-in's two inputs (a mono file into
                        both), resampled to the render's rate; with or without notes

Output
  -o, --output FILE     the sound file to write (.wav or .flac); written to a temporary
                        file beside it and renamed when complete
  --format wav|flac     the container, when the file name's extension does not say it
  --bits 16|24|float    sample format (default 24; FLAC: 16 or 24)
  --rate HZ             sample rate, 22050 to 192000 (default 44100)
  --tail SECONDS        render exactly this long after the last note-off and the end of
                        the input; by default the render stops once the output has stayed
                        below -90 dBFS for 50 ms (at most 60 s later)
  --gain DB             gain applied to the plug-in's output before it is written,
                        -60..24 dB (default 0; the demo uses -12 for headroom)
  --block FRAMES        the host's block size, 1..8192 (default 512)

Plug-in
  --plugin PATH         the plug-in library to load (default: the one built beside the tool)
  --program N|NAME      select program N (0..31) or the first program with that name
                        (case-insensitive)
  --set NAME=VALUE      set a parameter, VALUE 0..1; NAME is the parameter's name without
                        blanks, case-insensitive (e.g. Bright, CutoffA, LkgA->B; Quantize or
                        Noise); repeatable, applied in order
  --load-fxb FILE       load a bank (.fxb, parameter list or chunk form)
  --load-fxp FILE       load a program (.fxp) into the current program
  --save-fxp FILE       save the current program as .fxp (parameter list form)
  --save-fxb FILE       save all programs as .fxb (parameter list form)
                        Order: --load-fxb, --program, --load-fxp, --set, then the saves.

Information
  --list-programs       print every program's index and name
  --list-params         print index, name, value, display text and label of every
                        parameter, after the options above are applied
  --demo DIR            render a short phrase through each of the eight factory programs
                        into DIR: NN-<name>.wav and a spectrogram NN-<name>.png each
  -q, --quiet           print nothing but errors (no progress bar)
  -h, --help            print this text

Exit status: 0 success, 1 failure (one line "plinkwell-render: <problem>" on stderr),
2 a mistake in the command line. A failed or interrupted render leaves no output file.
)";
}

} // namespace plinkwell::render
