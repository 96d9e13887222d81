// Every way plinkwell-render refuses its input: one line "plinkwell-render: <problem>" on
// stderr, a non-zero exit (2 for command-line mistakes, 1 for the rest), and no output file
// or temporary file left in the folder.

#include "tests/render/ScratchFolder.h"
#include "tests/render/SmfWriter.h"
#include "tests/render/ToolRunner.h"
#include "tools/render/core/PresetFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace plinkwell::render::testing {
namespace {

// Goes with input, output or libraries that turn out to be bad, such as a missing folder or a
// preset for another plug-in.
constexpr int failure = 1;
// Goes with arguments that are wrong in themselves, such as an unknown option, program or
// parameter, or a rate or format that is not supported.
constexpr int usage = 2;

void writeBytes(const std::string& path, const Bytes& bytes) {
    // Binary mode keeps the stream from translating line ends, which would alter the bytes on some
    // platforms.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writeText(const std::string& path, const std::string& text) {
    writeBytes(path, Bytes(text.begin(), text.end()));
}

// A valid song, so that a case using it can be refused only for its own mistake.
Bytes goodSong() {
    TrackWriter track;
    track.noteOn(0, 0, 60, 100).noteOff(96, 0, 60).endOfTrack();
    return smfFile(0, 96, {track});
}

// The writer refuses values that do not match the identity, so they are sized from it. The file is
// therefore sound for that identity, and only the tool, which expects another one, can object.
Bytes programFor(const PluginIdentity& identity) {
    ProgramFile program;
    program.name = "foreign";
    program.values.assign(static_cast<std::size_t>(identity.parameterCount), 0.5f);
    return encodeProgramFile(program, identity);
}

// Works like programFor, but the number of programs comes from the identity as well. The programs
// stay unnamed, since no case looks at their names.
Bytes bankFor(const PluginIdentity& identity) {
    BankFile bank;
    for (int i = 0; i < identity.programCount; ++i) {
        ProgramFile program;
        program.values.assign(static_cast<std::size_t>(identity.parameterCount), 0.5f);
        bank.programs.push_back(program);
    }
    return encodeBankFile(bank, identity);
}

// One run of the tool: files to prepare, the arguments, and what the refusal must look like.
struct ErrorCase {
    const char* what;
    // Writes the case's input files into the folder and returns the arguments; "@" at the
    // start of an argument stands for the folder.
    std::function<void(const ScratchFolder&)> prepare;
    // Only a leading "@" is replaced. In "C4@0:1" it belongs to the note and stays.
    std::vector<std::string> arguments;
    const char* problem; // a part of the message
    int exitCode;
};

const PluginIdentity plinkwell{fourCharacterCode("PLWN"), 0, 38, 32};
// This identity and the two below each depart in one field from PLWN with 38 parameters and 32
// programs, so a refusal has a single cause: here the id.
const PluginIdentity otherPlugin{fourCharacterCode("ABCD"), 0, 38, 32};
// Right id, but 12 parameters instead of 38.
const PluginIdentity fewerParameters{fourCharacterCode("PLWN"), 0, 12, 32};
// Right id and parameters, but 16 programs instead of 32.
const PluginIdentity fewerPrograms{fourCharacterCode("PLWN"), 0, 38, 16};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. The two helper lambdas capture nothing and are copied into the cases, so they may
// go out of scope.
const std::vector<ErrorCase>& errorCases() {
    auto none = [](const ScratchFolder&) {};
    auto song = [](const ScratchFolder& f) { writeBytes(f.file("song.mid"), goodSong()); };
    static const std::vector<ErrorCase> cases{
        {"missing MIDI file", none, {"@/missing.mid", "-o", "@/out.wav"}, "missing.mid", failure},
        {"unreadable MIDI file (a folder)",
         [](const ScratchFolder& f) { std::filesystem::create_directory(f.file("folder.mid")); },
         {"@/folder.mid", "-o", "@/out.wav"},
         "folder.mid",
         failure},
        {"output that is a folder",
         [](const ScratchFolder& f) {
             // The song has to be good, or the tool could stop at the input and not get as far as
             // the output path.
             writeBytes(f.file("song.mid"), goodSong());
             std::filesystem::create_directory(f.file("out.wav"));
         },
         {"@/song.mid", "-o", "@/out.wav"},
         "is a folder",
         failure},
        {"output that is a pipe, which a sound file cannot go back into to finish its header",
         [](const ScratchFolder& f) {
             writeBytes(f.file("song.mid"), goodSong());
             // Opening a pipe for writing normally waits until someone reads from it, so a tool
             // that opened it before checking would hang here. The assertion leaves only this
             // lambda; the test itself goes on.
             ASSERT_EQ(::mkfifo(f.file("out.wav").c_str(), 0600), 0);
         },
         {"@/song.mid", "-o", "@/out.wav"},
         "out.wav: is a pipe",
         failure},
        {"not a MIDI file",
         [](const ScratchFolder& f) { writeText(f.file("text.mid"), "hello"); },
         {"@/text.mid", "-o", "@/out.wav"},
         "not a MIDI file",
         failure},
        {"truncated track header",
         [](const ScratchFolder& f) {
             // The header promises one track, but the track chunk ends after two of the four bytes
             // of its length.
             Bytes bytes = headerChunk(0, 1, 96);
             append(bytes, Bytes{'M', 'T', 'r', 'k', 0, 0});
             writeBytes(f.file("cut.mid"), bytes);
         },
         {"@/cut.mid", "-o", "@/out.wav"},
         "cut.mid",
         failure},
        {"lying track header",
         [](const ScratchFolder& f) {
             TrackWriter track;
             track.noteOn(0, 0, 60, 100).endOfTrack();
             Bytes bytes = headerChunk(0, 1, 96);
             // The chunk claims 5000 bytes and holds only the few of one short track. The claimed
             // number must appear in the message.
             append(bytes, chunk("MTrk", track.bytes, 5000));
             writeBytes(f.file("lying.mid"), bytes);
         },
         {"@/lying.mid", "-o", "@/out.wav"},
         "5000",
         failure},
        {"unknown program",
         song,
         {"@/song.mid", "--program", "nosuch", "-o", "@/out.wav"},
         "unknown program 'nosuch'",
         usage},
        {"misspelt program, with the programs it may mean",
         song,
         {"@/song.mid", "--program", "sofkoto", "-o", "@/out.wav"},
         "unknown program 'sofkoto'; did you mean 'soft koto'?",
         usage},
        {"part of several program names",
         song,
         {"@/song.mid", "--program", "koto", "-o", "@/out.wav"},
         "did you mean 'pneumatic koto', 'little dissonant koto', 'soft koto' or 'rattling koto "
         "cc105'?",
         usage},
        {"program number out of range",
         song,
         {"@/song.mid", "--program", "32", "-o", "@/out.wav"},
         "program 32 does not exist",
         usage},
        {"unknown parameter",
         song,
         {"@/song.mid", "--set", "Loudness=0.5", "-o", "@/out.wav"},
         "unknown parameter 'Loudness'",
         usage},
        {"misspelt parameter",
         song,
         {"@/song.mid", "--set", "Brigth=1", "-o", "@/out.wav"},
         "unknown parameter 'Brigth'; did you mean 'Bright'?",
         usage},
        {"misspelt parameter before a bad value",
         none,
         {"--set", "Brigth=1.3", "--list-params"},
         "Brigth: value 1.3 is outside 0..1",
         usage},
        {"velocity out of range",
         none,
         {"--notes", "C4@0:1v200", "-o", "@/out.wav"},
         "velocity is not 1..127",
         usage},
        {"misspelt option",
         none,
         {"--notes", "C4@0:1", "--outptu", "@/out.wav"},
         "unknown option '--outptu'; did you mean '--output'?",
         usage},
        {"value outside 0..1",
         song,
         {"@/song.mid", "--set", "Bright=1.01", "-o", "@/out.wav"},
         "outside 0..1",
         usage},
        {"program file for another plug-in",
         [](const ScratchFolder& f) {
             writeBytes(f.file("song.mid"), goodSong());
             writeBytes(f.file("other.fxp"), programFor(otherPlugin));
         },
         {"@/song.mid", "--load-fxp", "@/other.fxp", "-o", "@/out.wav"},
         "ABCD",
         failure},
        {"bank file for another plug-in",
         [](const ScratchFolder& f) { writeBytes(f.file("other.fxb"), bankFor(otherPlugin)); },
         {"--load-fxb", "@/other.fxb", "--list-programs"},
         "ABCD",
         failure},
        {"program file with the wrong parameter count",
         [](const ScratchFolder& f) {
             writeBytes(f.file("song.mid"), goodSong());
             writeBytes(f.file("short.fxp"), programFor(fewerParameters));
         },
         {"@/song.mid", "--load-fxp", "@/short.fxp", "-o", "@/out.wav"},
         "12 parameters",
         failure},
        {"bank file with the wrong program count",
         [](const ScratchFolder& f) { writeBytes(f.file("short.fxb"), bankFor(fewerPrograms)); },
         {"--load-fxb", "@/short.fxb", "--save-fxp", "@/out.fxp"},
         "16",
         failure},
        {"missing preset file",
         none,
         {"--load-fxp", "@/missing.fxp", "--list-params"},
         "missing.fxp",
         failure},
        {"unsupported sample rate",
         song,
         {"@/song.mid", "--rate", "16000", "-o", "@/out.wav"},
         "unsupported sample rate '16000'",
         usage},
        {"unsupported file format",
         song,
         {"@/song.mid", "-o", "@/out.ogg"},
         "unsupported output format",
         usage},
        {"float samples in FLAC",
         song,
         {"@/song.mid", "--bits", "float", "-o", "@/out.flac"},
         "FLAC",
         usage},
        {"missing output folder",
         song,
         {"@/song.mid", "-o", "@/nowhere/out.wav"},
         "nowhere",
         failure},
        {"missing output folder, with a preset to save first",
         song,
         {"@/song.mid", "--save-fxp", "@/saved.fxp", "-o", "@/nowhere/out.wav"},
         "nowhere",
         failure},
        {"missing folder for a saved bank, with a program saved first",
         none,
         {"--save-fxp", "@/saved.fxp", "--save-fxb", "@/nowhere/out.fxb"},
         "nowhere",
         failure},
        {"missing folder for a saved preset",
         none,
         {"--save-fxp", "@/nowhere/out.fxp"},
         "nowhere",
         failure},
        {"library that fails to load",
         [](const ScratchFolder& f) {
             writeBytes(f.file("song.mid"), goodSong());
             // The file exists but is plain text, so this case tests loading itself; the next one
             // covers a path with nothing there.
             writeText(f.file("fake.so"), "not a shared object");
         },
         {"@/song.mid", "--plugin", "@/fake.so", "-o", "@/out.wav"},
         "cannot load plug-in",
         failure},
        {"missing library",
         song,
         {"@/song.mid", "--plugin", "@/none.so", "-o", "@/out.wav"},
         "cannot load plug-in",
         failure},
        {"missing input sound",
         none,
         {"--input", "@/missing.wav", "-o", "@/out.wav"},
         "missing.wav: no such file",
         failure},
        {"input that is not a sound",
         [](const ScratchFolder& f) { writeText(f.file("noise.wav"), "RIFF but not really"); },
         {"--input", "@/noise.wav", "-o", "@/out.wav"},
         "noise.wav: not a sound file of a known format",
         failure},
        {"float samples in a FLAC demo",
         none,
         {"--demo", "@/demo", "--bits", "float", "--format", "flac"},
         "FLAC",
         usage},
        {"demo with a library that fails to load",
         none,
         {"--demo", "@/demo", "--plugin", "@/none.so"},
         "cannot load plug-in",
         failure},
        {"malformed note list",
         none,
         {"--notes", "C4@0:1 D4@soon:1", "-o", "@/out.wav"},
         "note 'D4@soon:1'",
         usage},
    };
    return cases;
}

TEST(RenderErrors, EachRefusalIsOneLineANonZeroExitAndNoFileLeftBehind) {
    for (const ErrorCase& c : errorCases()) {
        // Adds the case's description to each failure inside the loop, since all cases run in one
        // test.
        SCOPED_TRACE(c.what);
        // A new folder for each case, so files from one cannot hide or cause a failure in another.
        ScratchFolder folder;
        c.prepare(folder);
        // Taken after prepare, so the case's own input files count as present and only what the
        // tool adds or removes makes a difference.
        const std::vector<std::string> before = folder.names();
        std::vector<std::string> arguments;
        // Turns "@/out.wav" into the folder's path followed by "/out.wav"; the slash comes from
        // the argument. Everything else is passed on unchanged.
        for (const std::string& argument : c.arguments)
            arguments.push_back(argument[0] == '@' ? folder.path().string() + argument.substr(1)
                                                   : argument);
        const ToolResult result = runTool(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        // Holds for the listing options too: a refused --list-params may not print part of its
        // list first.
        EXPECT_EQ(result.out, "");
        const std::vector<std::string> messages = lines(result.err);
        // The next lines use messages[0], so this has to stop the test. Being in the test body, it
        // also ends the loop, and the remaining cases are not run.
        ASSERT_EQ(messages.size(), 1u) << result.err;
        // Matches only at position 0, so the line has to start with the tool's name.
        EXPECT_EQ(messages[0].rfind("plinkwell-render: ", 0), 0u) << messages[0];
        EXPECT_NE(messages[0].find(c.problem), std::string::npos) << messages[0];
        // Also covers outputs that could have been written before the failing one: with --save-fxp
        // to a good folder and -o to a missing one, saved.fxp may not appear. Names are compared,
        // not contents.
        EXPECT_EQ(folder.names(), before) << "files were left behind";
    }
}

} // namespace
} // namespace plinkwell::render::testing
