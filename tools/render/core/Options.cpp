/*
 * Turns the command line into one checked Options record, or throws UsageError with a message for
 * the user. parseOptions declares the options through describe, lets CLI11 fill the record and a
 * few raw strings, converts those strings and last tests how the values fit together. The text
 * checks run inside CLI11's parse, so the conversions after it rely on well-formed text. describe
 * binds CLI11 to both records by reference, so they must stay alive while the app is used.
 * helpText builds the same app without parsing, which keeps the help and the parser in step.
 */
#include "tools/render/core/Options.h"

#include "tools/render/core/NoteList.h"
#include "tools/render/core/Suggestion.h"
#include "tools/render/core/Text.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <functional>
#include <memory>

namespace plinkwell::render {

namespace {

// Takes what follows the last dot, in lower case and without the dot: "out/Take.1.WAV" gives
// "wav". A name that ends in a dot gives an empty text, the same as a name without one.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder. In "mix.v2/out" the dot is at 3 and the
    // slash at 6, so the file has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return lowercase(path.substr(dot + 1));
}

// A check of one option's value: empty when it is good, else the problem, which CLI11 puts
// after the option's name ("--rate: unsupported sample rate '8000' (22050 to 192000 Hz)").
using ValueRule = std::function<std::string(const std::string&)>;

// CLI11 hands a validator the text by reference and would keep a change made to it; the checks
// take it as const, so the value is bound as it was typed. An empty return accepts the value. Any
// other text becomes a ParseError, which parseOptions rethrows as a UsageError.
CLI::Validator rule(ValueRule check) {
    return CLI::Validator([check = std::move(check)](std::string& text) { return check(text); },
                          "");
}

// The values a number option takes, and what is said of one outside them ("%s" stands for
// the value given).
struct NumberRange {
    // Both ends are accepted values: --gain takes exactly -60 and exactly 24.
    double lowest, highest;
    // When set, a fraction is refused even inside the range, as 512.5 for --block.
    bool whole;
    // A bare pointer that is read only when the check runs, so the text must outlive the parse;
    // the callers pass string literals.
    const char* problem;
};

ValueRule numberIn(NumberRange range) {
    // The range is captured by copy, because the check runs during the parse, when the argument
    // given to addNumber is long gone.
    return [=](const std::string& text) -> std::string {
        double value = 0;
        // The comparisons count only once the text has parsed, as value is still 0 otherwise, and
        // 0 lies inside some of the ranges.
        if (parseFiniteNumber(text, value) && value >= range.lowest && value <= range.highest &&
            (!range.whole || value == std::floor(value)))
            return {};
        std::string message = range.problem;
        // The text is put in by find and replace, not by a printf call, so a percent sign typed by
        // the user stays an ordinary character. A problem text without the mark is returned
        // unchanged.
        const std::size_t mark = message.find("%s");
        if (mark != std::string::npos)
            message.replace(mark, 2, text);
        return message;
    };
}

// An option that takes one number within its range.
template <typename Value>
void addNumber(CLI::App& app, const std::string& name, Value& value, const std::string& help,
               const std::string& typeName, NumberRange range, const std::string& group) {
    // CLI11 converts the checked text into Value itself. The sample rate is a double and the block
    // size an int, while the tail and the levels are optionals that stay empty when the option is
    // not given.
    app.add_option(name, value, help)
        ->type_name(typeName)
        ->check(rule(numberIn(range)))
        ->group(group);
}

// Case does not count, so "FLOAT" passes, but the message quotes the text as typed. sampleFormatOf
// has no error case of its own, so a format added here needs a branch there.
std::string checkBits(const std::string& text) {
    const std::string bits = lowercase(text);
    if (bits == "16" || bits == "24" || bits == "32" || bits == "float")
        return {};
    return "unsupported sample format '" + text + "' (16, 24, 32 or float)";
}

// Whatever is neither 16 nor 24 ends as float32: "32" and "float" both mean 32-bit float samples.
// Call this only with text that checkBits has accepted.
SampleFormat sampleFormatOf(const std::string& text) {
    const std::string bits = lowercase(text);
    return bits == "16"   ? SampleFormat::pcm16
           : bits == "24" ? SampleFormat::pcm24
                          : SampleFormat::float32;
}

// parseOptions later tells only "flac" from the rest and takes the rest as WAV, so a third
// container needs a change there as well.
std::string checkFormat(const std::string& text) {
    const std::string format = lowercase(text);
    if (format == "wav" || format == "flac")
        return {};
    return "unsupported file format '" + text + "' (wav or flac)";
}

// Tests the shape and the value, not whether the parameter exists, since no plug-in is loaded yet.
// "Bright=1.5" splits into "Bright" and "1.5" and is refused with "Bright: value 1.5 is outside
// 0..1".
std::string checkSetting(const std::string& text) {
    // The first equals sign ends the name, and parseOptions splits at the same place. "A=B=1"
    // therefore leaves "B=1" to be read as the number. A sign at position 0 would mean an empty
    // name.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return "needs NAME=VALUE, got '" + text + "'";
    const std::string name = text.substr(0, equals);
    const std::string number = text.substr(equals + 1);
    double value = 0;
    if (!parseFiniteNumber(number, value))
        return name + ": '" + number + "' is not a number";
    if (value < 0 || value > 1)
        return name + ": value " + number + " is outside 0..1";
    return {};
}

// KEY[vVELOCITY], as a note of the note list is written without its times; nothing when the
// text is not one.
std::optional<DroneNote> droneFrom(const std::string& text) {
    // The first v of either case begins the velocity and stays part of it: "A2v90" splits into
    // "A2" and "v90". Without one, substr takes the whole text as the key.
    const std::size_t mark = text.find_first_of("vV");
    const std::string key = text.substr(0, mark);
    const std::string velocity = mark == std::string::npos ? "" : text.substr(mark);
    try {
        // A start of 0 and a duration of 1 complete the text to a note list entry, here
        // "A2@0:1v90". Keys and velocities thus follow the same rules as in --notes, a left-out
        // velocity included. The two times are dropped again.
        const TimedNote note = parseNoteList(key + "@0:1" + velocity).front();
        return DroneNote{note.key, note.velocity};
    } catch (const RenderError&) {
        return std::nullopt;
    }
}

// Parses the note only to learn whether that works; parseOptions calls droneFrom again for the
// value once CLI11 is done.
std::string checkDrone(const std::string& text) {
    if (droneFrom(text))
        return {};
    return "'" + text + "' is not KEY[vVELOCITY] (a key 0..127 or a name like A2, velocity 1..127)";
}

// The parsed list is thrown away, as options.notes keeps the text. The exception becomes a
// returned message, because that is how a ValueRule reports a problem and how CLI11 gets to put
// the option's name before it.
std::string checkNotes(const std::string& text) {
    try {
        parseNoteList(text);
        return {};
    } catch (const RenderError& error) {
        return error.what();
    }
}

// The usage lines at the top of --help.
class HelpFormatter : public CLI::Formatter {
public:
    // Ignores the app and the name it is given and returns fixed lines, so a new way to call the
    // tool has to be added here by hand.
    std::string make_usage(const CLI::App*, std::string) const override {
        return "Usage: plinkwell-render [options] [SONG.mid] -o OUT.wav|OUT.flac\n"
               "       plinkwell-render --demo DIR\n"
               "       plinkwell-render --list-programs | --list-params [options]\n";
    }
};

constexpr const char* description =
    "Plays a Standard MIDI File (format 0 or 1, or one wrapped in a RIFF .rmi file), a note\n"
    "list and/or a sound file through the Plinkwell plug-in and writes what it plays into a\n"
    "sound file.";

// The defaults, limits, preset order and exit codes in this text are written out by hand; nothing
// updates them when the code changes.
constexpr const char* footer =
    R"(Notes: KEY@START:DURATION[vVELOCITY], separated by blanks or commas. KEY is 0..127 or a
name (C4 = 60, F#3, Bb2); START and DURATION are seconds; VELOCITY 1..127 (default 100).

The strings sound only while a note plays: an input sound alone (--input without a song
or --notes) renders silence, and the tool warns. Give notes under it, or --drone KEY.

The render ends once the output has stayed below -90 dBFS for 50 ms after the last
note-off and the end of the input (at most 60 s later), or after --tail SECONDS. Output
files are written to a temporary file beside the target and renamed when complete.
Presets apply in the order --load-fxb, --program, --load-fxp, --set; then the saves.

Warnings ("plinkwell-render: warning: ...") go to stderr unless --quiet: a render that
goes beyond full scale (with the gain that avoids it), a song without notes, an input
sound without notes.

Exit status: 0 success; 1 a failure while working; 2 a mistake in the command line or one
of its values (an unknown option, program or parameter, a value out of range); 130 when
interrupted with Ctrl-C, 128 + the signal's number when stopped by another (129 a closed
terminal, 141 a closed pipe, 143 SIGTERM). Errors are one line
"plinkwell-render: <problem>" on stderr. A failed or interrupted render leaves no file.)";

// The raw text of the options CLI11 checks as text and this file converts.
struct RawValues {
    // Empty means that the option was not given; parseOptions then leaves the record's own default
    // in place.
    std::string bits, format;
    std::vector<std::string> settings;
    std::string drone;
};

// Declares every option, bound to the record and the raw values.
void describe(CLI::App& app, Options& options, RawValues& raw) {
    app.formatter(std::make_shared<HelpFormatter>());
    app.get_formatter()->column_width(26);
    app.description(description);
    app.footer(footer);
    // Called without a name, this removes the help flag that CLI11 makes by itself, so that the
    // flag can be made anew at the end.
    app.set_help_flag();
    // Unknown options and surplus files are collected in app.remaining() instead of ending the
    // parse with CLI11's own error. parseOptions words those mistakes itself and can suggest a
    // near name.
    app.allow_extras();
    // An option given twice keeps its last value, as the shell's aliases and scripts expect
    // ("alias r='plinkwell-render --rate 96000'" then "r --rate 48000 ...").
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    // The policy just set is inherited by options as they are added, so it has to come before the
    // first add_option.
    const std::string input = "Input";
    // A name without leading dashes makes this the positional argument. It takes one file; another
    // one ends up among the extras, which parseOptions refuses.
    app.add_option("SONG.mid", options.midiPath,
                   "a Standard MIDI File to play (all 16 channels), or an .rmi file")
        ->type_name("");
    app.add_option("--notes", options.notes, "notes to play instead of a song (see below)")
        ->type_name("LIST")
        ->check(rule(checkNotes))
        ->group(input);
    app.add_option("--input", options.inputPath,
                   "a sound file fed into the plug-in's two inputs (a mono\n"
                   "file into both), resampled to the render's rate; the\n"
                   "strings sound with it only under notes")
        ->type_name("SOUND")
        ->group(input);
    app.add_option("--drone", raw.drone,
                   "hold KEY (as in --notes, vVELOCITY allowed) under the\n"
                   "whole input sound, so that it rings without other notes")
        ->type_name("KEY")
        ->check(rule(checkDrone))
        ->group(input);

    const std::string output = "Output";
    app.add_option("-o,--output", options.outputPath, "the sound file to write (.wav or .flac)")
        ->type_name("FILE")
        ->group(output);
    app.add_option("--format", raw.format, "the container, when the extension does not say it")
        ->type_name("wav|flac")
        ->check(rule(checkFormat))
        ->group(output);
    app.add_option("--bits", raw.bits, "sample format (default 24; FLAC: 16 or 24)")
        ->type_name("16|24|32|float")
        ->check(rule(checkBits))
        ->group(output);
    // The limits stand here as constants for the check and again as plain digits in the help and
    // in the problem text. When a limit in Options.h changes, both texts must follow.
    addNumber(app, "--rate", options.sampleRate, "sample rate, 22050 to 192000 (default 44100)",
              "HZ",
              {lowestSampleRate, highestSampleRate, true,
               "unsupported sample rate '%s' (22050 to 192000 Hz)"},
              output);
    // The target is an optional, so that --tail 0, which ends the render with the last note-off or
    // the input, differs from no --tail at all, which waits for silence.
    addNumber(app, "--tail", options.tailSeconds,
              "render exactly this long after the last note-off and\n"
              "the end of the input, instead of until silence",
              "SECONDS", {0, 3600, false, "'%s' is not a number of seconds 0..3600"}, output);
    addNumber(app, "--block", options.blockSize, "the host's block size, 1..8192 (default 512)",
              "FRAMES", {1, largestBlockSize, true, "'%s' is not a block size 1..8192"}, output);

    const std::string levels = "Levels";
    // To CLI11 this option needs a value like the others; withOptionalValues has already supplied
    // the default where the user left it out.
    addNumber(app, "--normalize", options.normalizeDecibels,
              "scale the whole render so that its peak lies at DBFS,\n"
              "-60..0 (default -1 when the value is left out)",
              "[DBFS]",
              {lowestNormalizeDecibels, highestNormalizeDecibels, false,
               "'%s' is not a peak level in dBFS, -60..0"},
              levels);
    addNumber(app, "--gain", options.gainDecibels,
              "gain on the plug-in's output before it is written,\n"
              "-60..24 dB (default 0; the demo uses -12)",
              "DB",
              {lowestGainDecibels, highestGainDecibels, false, "'%s' is not a gain in dB, -60..24"},
              levels);

    const std::string plugin = "Plug-in";
    app.add_option("--plugin", options.pluginPath,
                   "the plug-in library to load (default: the one built\nbeside the tool)")
        ->type_name("PATH")
        ->group(plugin);
    app.add_option("--program", options.program,
                   "select program N (0..31) or the first program with\n"
                   "that name (case-insensitive)")
        ->type_name("N|NAME")
        ->group(plugin);
    app.add_option("--set", raw.settings,
                   "set a parameter, VALUE 0..1; NAME is its name without\n"
                   "blanks, any case (Bright, CutoffA, LkgA->B; Quantize\n"
                   "or Noise); repeatable, applied in order")
        ->type_name("NAME=VALUE")
        ->expected(1)
        ->allow_extra_args(false) // one setting per --set; what follows may be the song
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(rule(checkSetting))
        ->group(plugin);
    // The path members are references to the strings of options, so CLI11 binds to the record
    // itself and this local table may go when describe returns.
    const struct {
        const char* name;
        std::string& path;
        const char* help;
    } presetFiles[] = {
        {"--load-fxb", options.loadBankFile, "load a bank (parameter list or chunk form)"},
        {"--load-fxp", options.loadProgramFile, "load a program into the current one"},
        {"--save-fxp", options.saveProgramFile, "save the current program (.fxp)"},
        {"--save-fxb", options.saveBankFile, "save all programs (.fxb)"},
    };
    for (const auto& file : presetFiles)
        app.add_option(file.name, file.path, file.help)->type_name("FILE")->group(plugin);

    const std::string information = "Information";
    app.add_flag("--list-programs", options.listPrograms, "print every program's index and name")
        ->group(information);
    app.add_flag("--list-params", options.listParams,
                 "print index, name, value, display text and label of\n"
                 "every parameter, after the options above are applied")
        ->group(information);
    app.add_option("--demo", options.demoFolder,
                   "render a short phrase through each of the eight\n"
                   "factory programs into DIR: a WAV file and a\n"
                   "spectrogram picture each")
        ->type_name("DIR")
        ->group(information);
    app.add_flag("-q,--quiet", options.quiet, "print nothing but errors (no progress, no warnings)")
        ->group(information);
    // CLI11 reports this flag by throwing CallForVersion during the parse; parseOptions catches it
    // and only sets version in the record.
    app.set_version_flag("--version", versionText(), "print the version")->group(information);
    // Made last, so that the groups appear in the order above.
    app.set_help_flag("-h,--help", "print this text")->group(information);
}

// Every long option's spelling, for suggestions.
std::vector<std::string> optionNames(const CLI::App& app) {
    std::vector<std::string> names;
    // CLI11 stores long names without their dashes, so these are put back to match what the user
    // types. The positional argument has no long name and adds nothing.
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
    return names;
}

// CLI11's wording turned into ours where it has a shape of its own.
std::string usageMessage(const CLI::ParseError& error) {
    std::string message = error.what();
    // Only a missing value is reworded: a message of the form "--rate: ... missing" becomes
    // "--rate needs a value". A message that does not begin with a dash, or has no colon to cut
    // at, passes through as CLI11 wrote it.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr &&
        message.find(" missing") != std::string::npos) {
        const std::size_t colon = message.find(':');
        if (colon != std::string::npos && message.rfind('-', 0) == 0)
            return message.substr(0, colon) + " needs a value";
    }
    return message;
}

// "--normalize" takes its value only when a number follows; "--normalize song.mid" is the
// option without one, followed by the song.
std::vector<std::string> withOptionalValues(const std::vector<std::string>& arguments) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // Only whether the next argument parses counts here, not its size. "--normalize 5" keeps 5
        // as its value, which the range check then refuses.
        double ignored = 0;
        // The default is joined on with an equals sign, giving "--normalize=-1.000000", so it
        // cannot be mistaken for a separate argument. The spelling "--normalize=-6" does not equal
        // the bare name and is copied as it is.
        if (arguments[i] == "--normalize" &&
            (i + 1 == arguments.size() || !parseFiniteNumber(arguments[i + 1], ignored)))
            out.push_back("--normalize=" + std::to_string(defaultNormalizeDecibels));
        else
            out.push_back(arguments[i]);
    }
    return out;
}

// The first conflict found is the one reported, so the order picks the message: --demo with
// --notes meets the demo's rule and not the one about a missing output file.
void checkConsistency(const Options& options) {
    if (options.help || options.version)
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
    if (!options.demoFolder.empty() && options.normalizeDecibels)
        throw UsageError("--demo renders at its own gain; give it --gain, not --normalize");
    // This test and the next leave only two cases: something to play with an output file, or
    // neither. A song given with --list-params but no -o is therefore refused too.
    if (options.renders() && !plays)
        throw UsageError("nothing to play: give a MIDI file, --notes or --input");
    if (plays && !options.renders())
        throw UsageError("no output file: give -o FILE.wav or FILE.flac");
    if (!options.midiPath.empty() && !options.notes.empty())
        throw UsageError("give either a MIDI file or --notes, not both");
    if (options.drone && options.inputPath.empty())
        throw UsageError("--drone holds a key under the input sound; give --input too");
    if (options.normalizeDecibels && options.gainDecibels)
        throw UsageError("--normalize sets the level itself; give either it or --gain");
    // Choosing a program, loading presets or setting parameters does not count, since without a
    // render, a listing or a save their effect would be lost. "--program 3" alone ends in the
    // error below.
    const bool doesSomething = options.renders() || !options.demoFolder.empty() ||
                               options.listPrograms || options.listParams ||
                               !options.saveProgramFile.empty() || !options.saveBankFile.empty();
    if (!doesSomething)
        throw UsageError("nothing to do (try --help)");
}

} // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    // Declared before app and so destroyed after it, because app holds references into both
    // records.
    Options options;
    RawValues raw;
    CLI::App app;
    describe(app, options, raw);
    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed = withOptionalValues(arguments);
    // withOptionalValues looks at the argument that follows, so it has to see the command line in
    // its typed order, before this reversal.
    std::reverse(reversed.begin(), reversed.end());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // CallForHelp and CallForVersion derive from ParseError, so their handlers must stand
        // before the general one. A fresh record is returned in place of the half-filled one, and
        // checkConsistency is not reached, so --help works beside options that contradict each
        // other.
        Options help;
        help.help = true;
        return help;
    } catch (const CLI::CallForVersion&) {
        Options version;
        version.version = true;
        return version;
    } catch (const CLI::ParseError& error) {
        throw UsageError(usageMessage(error));
    }
    for (const std::string& extra : app.remaining()) {
        // A lone "-" is one character long and counts as a file name, not as an option. Both
        // branches throw, so only the first extra is reported.
        if (extra.size() > 1 && extra[0] == '-') {
            // Cuts off a joined value, so "--bist=24" is looked up and reported as "--bist".
            const std::string name = extra.substr(0, extra.find('='));
            throw UsageError("unknown option '" + name + "'" + didYouMean(name, optionNames(app)) +
                             " (try --help)");
        }
        throw UsageError("more than one MIDI file given ('" + options.midiPath + "', '" + extra +
                         "')");
    }
    if (!raw.bits.empty())
        options.sampleFormat = sampleFormatOf(raw.bits);
    if (!raw.format.empty())
        options.format = lowercase(raw.format) == "flac" ? FileFormat::flac : FileFormat::wav;
    // Kept in the order typed and with repeats, so that a later setting of the same parameter can
    // override an earlier one.
    for (const std::string& setting : raw.settings) {
        // checkSetting has made sure that the sign is there and that a number follows, so neither
        // result is tested again.
        const std::size_t equals = setting.find('=');
        double value = 0;
        parseFiniteNumber(setting.substr(equals + 1), value);
        options.settings.emplace_back(setting.substr(0, equals), static_cast<float>(value));
    }
    if (!raw.drone.empty())
        options.drone = droneFrom(raw.drone); // checked as it was parsed
    // Has to come after the conversions, as it reads settings and drone, which are filled only
    // just above.
    checkConsistency(options);
    return options;
}

// An explicit --format wins over the extension, so "out.wav" with --format flac is FLAC. Without
// it, a path with no extension is a usage error, not a silent WAV.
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
    // The sample format is tested against the container only here, as the container may come from
    // the path and not from an option.
    checkContainerHolds(format, options.sampleFormat);
    return format;
}

// As --bits 32 is stored as float32, FLAC refuses it just like --bits float; the default of 24
// bits passes.
void checkContainerHolds(FileFormat container, SampleFormat samples) {
    if (container == FileFormat::flac && samples == SampleFormat::float32)
        throw UsageError("FLAC holds 16 or 24-bit samples only, not float (--bits 16 or 24)");
}

// The two records only give describe something to bind to. Nothing is parsed, so their values are
// never filled.
std::string helpText() {
    Options options;
    RawValues raw;
    CLI::App app;
    describe(app, options, raw);
    return app.help();
}

std::string versionText() {
    return std::string("plinkwell-render ") + PLINKWELL_VERSION +
           ", the command-line renderer of the Plinkwell VST 2 instrument";
}

} // namespace plinkwell::render
