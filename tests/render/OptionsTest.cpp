// The command line's form: values, ranges, formats and the combinations that make no sense,
// refused before anything is loaded.

#include "tools/render/core/Options.h"

#include <gtest/gtest.h>

namespace plinkwell::render {
namespace {

// Feeds argument lists to parseOptions through this short wrapper and checks the Options that come
// back, or the UsageError thrown instead. Parsing settles values, ranges and conflicts between
// options; the container format is settled in a second step, when resolveFileFormat gets the
// parsed options and a path. A command line can therefore parse well and still be refused in that
// second step. The larger tests are tables walked by a loop, with the arguments or path added to
// the failure text so that the failing row can be found.
Options parse(const std::vector<std::string>& arguments) {
    return parseOptions(arguments);
}

TEST(Options, ReadsEveryOptionWithItsValueInEitherSpelling) {
    const Options options = parse({"song.mid",    "--output=out.flac",
                                   "--rate",      "48000",
                                   "--bits=16",   "--tail",
                                   "1.5",         "--block",
                                   "64",          "--program",
                                   "chimar",      "--set",
                                   "Bright=0.25", "--set=Mix=1",
                                   "--load-fxb",  "a.fxb",
                                   "--load-fxp",  "b.fxp",
                                   "--save-fxp",  "c.fxp",
                                   "--save-fxb",  "d.fxb",
                                   "--plugin",    "x.so",
                                   "--input",     "in.wav",
                                   "-q",          "--list-params"});
    EXPECT_EQ(options.midiPath, "song.mid");
    EXPECT_EQ(options.outputPath, "out.flac");
    EXPECT_EQ(options.sampleRate, 48000);
    EXPECT_EQ(options.sampleFormat, SampleFormat::pcm16);
    // The ASSERT lines here stop the test before an empty optional is dereferenced or a missing
    // setting is indexed; the EXPECT lines let it go on.
    ASSERT_TRUE(options.tailSeconds.has_value());
    EXPECT_EQ(*options.tailSeconds, 1.5);
    EXPECT_EQ(options.blockSize, 64);
    EXPECT_EQ(options.program, "chimar");
    ASSERT_EQ(options.settings.size(), 2u);
    EXPECT_EQ(options.settings[0].first, "Bright");
    // Exact comparison works because 0.25 has an exact binary form, so parsing and narrowing to
    // float lose nothing.
    EXPECT_EQ(options.settings[0].second, 0.25f);
    EXPECT_EQ(options.settings[1].first, "Mix");
    EXPECT_EQ(options.settings[1].second, 1.0f);
    EXPECT_EQ(options.loadBankFile, "a.fxb");
    EXPECT_EQ(options.loadProgramFile, "b.fxp");
    EXPECT_EQ(options.saveProgramFile, "c.fxp");
    EXPECT_EQ(options.saveBankFile, "d.fxb");
    EXPECT_EQ(options.pluginPath, "x.so");
    EXPECT_EQ(options.inputPath, "in.wav");
    EXPECT_TRUE(options.quiet);
    EXPECT_TRUE(options.listParams);
    // No --format was given, so the container comes from the .flac ending, and 16 bits is a depth
    // that FLAC takes.
    EXPECT_EQ(resolveFileFormat(options, options.outputPath), FileFormat::flac);
}

// An option that took every following word up to the next dash would swallow song.mid as a second
// value and leave midiPath empty.
TEST(Options, TakesOneValuePerOptionSoThatTheSongMayFollowAny) {
    const std::vector<std::vector<std::string>> cases{
        {"--set", "Bright=0.5", "song.mid", "-o", "a.wav"},
        {"--program", "chimar", "song.mid", "-o", "a.wav"},
        {"--tail", "1", "song.mid", "-o", "a.wav"},
        {"--set", "A=0.5", "song.mid", "--set", "B=1", "-o", "a.wav"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const Options options = parse(arguments);
        EXPECT_EQ(options.midiPath, "song.mid") << arguments[0];
        EXPECT_EQ(options.outputPath, "a.wav") << arguments[0];
    }
    // The last row gives --set on both sides of the song, and both settings must survive.
    EXPECT_EQ(parse(cases.back()).settings.size(), 2u);

    // Given twice, an option keeps its last value; settings all apply, in order.
    const Options twice = parse({"--notes", "C4@0:1", "--rate", "96000", "-o", "a.wav", "--rate",
                                 "48000", "--output", "b.wav"});
    EXPECT_EQ(twice.sampleRate, 48000);
    EXPECT_EQ(twice.outputPath, "b.wav");
}

TEST(Options, AcceptsTheEdgesOfEveryRange) {
    EXPECT_EQ(parse({"--notes", "C4@0:1", "-o", "a.wav", "--rate", "22050"}).sampleRate, 22050);
    EXPECT_EQ(parse({"--notes", "C4@0:1", "-o", "a.wav", "--rate", "192000"}).sampleRate, 192000);
    // Listing parameters is a task of its own, so these lines parse without notes or an output
    // file.
    EXPECT_EQ(parse({"--list-params", "--set", "Bright=0"}).settings[0].second, 0.0f);
    EXPECT_EQ(parse({"--list-params", "--set", "Bright=1"}).settings[0].second, 1.0f);
    // A parameter name may hold blanks, a dash and an angle bracket; only the part after the
    // equals sign is the value.
    EXPECT_EQ(parse({"--list-params", "--set", "Lkg A->B=0.5"}).settings[0].first, "Lkg A->B");
    // Comparing the optional with a plain number also fails when it is empty, so a tail of 0 is
    // told apart from no tail given.
    EXPECT_EQ(parse({"--notes", "C4@0:1", "-o", "a.wav", "--tail", "0"}).tailSeconds, 0.0);
    // The word after --gain starts with a dash but is still read as its value, not as another
    // option.
    EXPECT_EQ(parse({"--notes", "C4@0:1", "-o", "a.wav", "--gain", "-60"}).gainDecibels, -60.0);
    EXPECT_EQ(parse({"--notes", "C4@0:1", "-o", "a.wav", "--gain", "24"}).gainDecibels, 24.0);
}

struct UsageCase {
    std::vector<std::string> arguments;
    const char* problem; // a part of the message
};

// Each row looks for a fragment of the message, so the wording around it may change while the
// named mistake must stay.
TEST(Options, RefusesMistakesWithOneLineNamingThem) {
    const std::vector<std::string> render{"--notes", "C4@0:1", "-o", "a.wav"};
    // Puts a complete, acceptable command in front of the extra words, so that a refusal comes
    // from those words and not from missing notes or output. The argument is taken by value
    // because it is changed in place. Rows about missing or conflicting basics spell out their
    // whole command instead.
    auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.begin(), render.begin(), render.end());
        return extra;
    };
    // A number after --normalize is taken as its level and then checked against the range, so 0.5
    // is refused rather than treated as a file name. In the row with --gain, the next word is no
    // number, so --normalize stands bare and the clash with --gain is what gets reported.
    const UsageCase cases[] = {
        {with({"--rate", "8000"}), "unsupported sample rate '8000'"},
        {with({"--rate", "192001"}), "unsupported sample rate"},
        {with({"--rate", "44100.5"}), "unsupported sample rate"},
        {with({"--rate", "fast"}), "unsupported sample rate"},
        {with({"--bits", "8"}), "unsupported sample format '8'"},
        {with({"--format", "ogg"}), "unsupported file format 'ogg'"},
        {with({"--set", "Bright=1.5"}), "outside 0..1"},
        {with({"--set", "Bright=-0.1"}), "outside 0..1"},
        {with({"--set", "Bright=nan"}), "not a number"},
        {with({"--set", "Bright"}), "NAME=VALUE"},
        {with({"--set", "=0.5"}), "NAME=VALUE"},
        {with({"--tail", "-1"}), "--tail"},
        {with({"--block", "0"}), "--block"},
        {with({"--gain", "30"}), "--gain"},
        {with({"--gain", "-61"}), "--gain"},
        {with({"--block", "9000"}), "--block"},
        {with({"--frobnicate"}), "unknown option '--frobnicate'"},
        {with({"--normalize", "0.5"}), "--normalize: '0.5' is not a peak level in dBFS, -60..0"},
        {with({"--normalize", "-61"}), "is not a peak level"},
        {with({"--normalize", "--gain", "-3"}), "either it or --gain"},
        {with({"--drone", "A2"}), "--drone holds a key under the input sound"},
        {with({"--input", "in.wav", "--drone", "H2"}), "--drone: 'H2' is not KEY[vVELOCITY]"},
        {with({"--input", "in.wav", "--drone", "A2v0"}), "is not KEY[vVELOCITY]"},
        {{"--notes", "C4@0:1v200", "-o", "a.wav"}, "velocity is not 1..127"},
        {with({"--outptu", "b.wav"}), "unknown option '--outptu'; did you mean '--output'?"},
        {with({"--normalise"}), "did you mean '--normalize'?"},
        {with({"--list-param"}), "did you mean '--list-params'?"},
        {{"--demo", "dir", "--normalize"}, "--demo renders at its own gain"},
        {with({"--rate"}), "--rate needs a value"},
        {with({"song.mid"}), "either a MIDI file or --notes"},
        {{"a.mid", "b.mid", "-o", "x.wav"}, "more than one MIDI file"},
        {{"-o", "a.wav"}, "nothing to play"},
        {{"--notes", "C4@0:1"}, "no output file"},
        {{}, "nothing to do"},
        {{"--demo", "dir", "-o", "a.wav"}, "--demo"},
        {{"--demo", "dir", "--set", "Bright=0.5"}, "--demo plays the factory programs"},
        {{"--demo", "dir", "--save-fxb", "b.fxb"}, "--demo saves and lists nothing"},
        {{"--demo", "dir", "--save-fxp", "p.fxp"}, "--demo saves and lists nothing"},
        {{"--demo", "dir", "--list-programs"}, "--demo saves and lists nothing"},
        {{"--demo", "dir", "--list-params"}, "--demo saves and lists nothing"},
    };
    for (const UsageCase& c : cases) {
        // Joined before parsing because both the failure for an accepted line and the check in the
        // handler print it. For the row without arguments it stays empty.
        std::string joined;
        for (const std::string& word : c.arguments)
            joined += word + " ";
        try {
            parse(c.arguments);
            ADD_FAILURE() << "accepted: " << joined;
        } catch (const UsageError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.problem), std::string::npos) << joined << "-> " << message;
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

// The value of --normalize is optional, so the following word decides. In "--normalize song.mid"
// the word is no number: the level becomes -1 and song.mid stays the song. In "--normalize -3
// song.mid" the -3 is consumed despite its dash.
TEST(Options, TakesTheNormalizingLevelRightAfterTheOptionOnlyWhenItIsANumber) {
    const struct {
        std::vector<std::string> arguments;
        std::optional<double> level;
        std::string song;
    } cases[] = {
        {{"song.mid", "-o", "a.wav"}, std::nullopt, "song.mid"},
        {{"song.mid", "-o", "a.wav", "--normalize"}, -1.0, "song.mid"},
        {{"--normalize", "song.mid", "-o", "a.wav"}, -1.0, "song.mid"},
        {{"--normalize", "-3", "song.mid", "-o", "a.wav"}, -3.0, "song.mid"},
        {{"--normalize=-0.5", "song.mid", "-o", "a.wav"}, -0.5, "song.mid"},
        {{"--normalize", "0", "-o", "a.wav", "song.mid"}, 0.0, "song.mid"},
    };
    for (const auto& c : cases) {
        const Options options = parse(c.arguments);
        // Both sides are optionals, so the first row passes only if no level was set at all; a
        // default of -1 without the option would fail.
        EXPECT_EQ(options.normalizeDecibels, c.level) << c.arguments.front();
        EXPECT_EQ(options.midiPath, c.song);
    }
}

TEST(Options, ReadsSampleFormatsDronesHelpAndVersion) {
    const std::vector<std::string> render{"--notes", "C4@0:1", "-o", "a.wav"};
    // Unlike the helper of the same name above, this one also parses the joined command and
    // returns the Options.
    auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.begin(), render.begin(), render.end());
        return parse(extra);
    };
    EXPECT_EQ(with({"--bits", "32"}).sampleFormat, SampleFormat::float32);
    EXPECT_EQ(with({"--bits", "FLOAT"}).sampleFormat, SampleFormat::float32);
    EXPECT_EQ(with({"--bits", "16"}).sampleFormat, SampleFormat::pcm16);
    EXPECT_EQ(with({}).sampleFormat, SampleFormat::pcm24);
    // A drone needs an input sound, hence the --input in both drone lines. A2 is 12 * (2 + 1) + 9
    // = 45, and v40 sets the velocity; without a v part it is 100, as the key 60 shows below.
    const Options drone = with({"--input", "in.wav", "--drone", "A2v40"});
    ASSERT_TRUE(drone.drone.has_value());
    EXPECT_EQ(drone.drone->key, 45);
    EXPECT_EQ(drone.drone->velocity, 40);
    EXPECT_EQ(with({"--input", "in.wav", "--drone", "60"}).drone->velocity, 100);
    // Asking for the version or help is accepted alone, with nothing to play and no output file.
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_NE(helpText().find("--normalize [DBFS]"), std::string::npos) << helpText();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(versionText().rfind("plinkwell-render ", 0), 0u);
}

// When accepted is false, resolveFileFormat must throw and the format field is not looked at.
struct FormatCase {
    const char* path;
    std::vector<std::string> extra;
    bool accepted;
    FileFormat format;
};

// An explicit --format beats the ending, so a.wav with flac gives FLAC. The ending is matched
// without regard to case and belongs to the last path part: the dot in dir.flac/a does not count,
// and a bare "flac" has no ending.
TEST(Options, TakesTheContainerFromTheNameOrFormatAndKeepsFloatOutOfFlac) {
    const FormatCase cases[] = {
        {"a.wav", {}, true, FileFormat::wav},
        {"dir.v2/A.WAV", {}, true, FileFormat::wav},
        {"a.flac", {"--bits", "24"}, true, FileFormat::flac},
        {"a.raw", {"--format", "wav"}, true, FileFormat::wav},
        {"a.wav", {"--format", "flac"}, true, FileFormat::flac},
        {"a.ogg", {}, false, FileFormat::wav},
        {"flac", {}, false, FileFormat::wav},
        {"dir.flac/a", {}, false, FileFormat::wav},
        {"a.flac", {"--bits", "float"}, false, FileFormat::flac},
    };
    for (const FormatCase& c : cases) {
        std::vector<std::string> arguments{"--notes", "C4@0:1", "-o", c.path};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        // Parsing stands outside the EXPECT_THROW, so even the refused rows must get through
        // parseOptions; an exception here fails the test.
        const Options options = parse(arguments);
        if (c.accepted)
            EXPECT_EQ(resolveFileFormat(options, c.path), c.format) << c.path;
        else
            EXPECT_THROW(resolveFileFormat(options, c.path), UsageError) << c.path;
    }
}

} // namespace
} // namespace plinkwell::render
