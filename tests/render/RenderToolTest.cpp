// plinkwell-render run end to end on files the tests make: what it renders (length, rate,
// silence before the notes, sound at the notes, the input sound), that it renders the same
// twice, the sound file formats, the preset round trips, the demo and an interruption.

#include "tests/render/ScratchFolder.h"
#include "tests/render/SmfWriter.h"
#include "tests/render/ToolRunner.h"
#include "tools/render/core/PresetFile.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <sstream>

namespace plinkwell::render::testing {
namespace {

// A plucked note reaches well above -40 dBFS within its first milliseconds.
constexpr float audibleLevel = 0.01f;
// Length in seconds of the window after a note's start in which peak() must exceed audibleLevel.
// At 22050 Hz it spans 441 frames, at 96000 Hz 1920.
constexpr double pluckOnsetSeconds = 0.02;
// -90 dBFS, where the tool decides that the sound has died away.
constexpr float silenceLevel = 3.1622777e-5f;
// libsamplerate's output length may differ from the ideal by a frame either way.
constexpr long resamplerSlackFrames = 2;

// The identity handed to every preset reader and encoder here. Its 38 and 32 agree with the 38
// values per program and 32 programs that the tests expect, so programRecord, chunkValues and the
// bank loops must change along with it.
const PluginIdentity plinkwell{fourCharacterCode("PLWN"), 0, 38, 32};

// Rounds to the nearest frame, halves away from zero: 0.05 s at 22050 Hz is 1102.5 and gives 1103.
// Tests convert the end of the notes and the tail separately and add the results, because rounding
// their sum can differ by a frame.
std::int64_t frames(double seconds, double rate) {
    return std::llround(seconds * rate);
}

// Binary mode keeps byte values such as 0x0A untranslated. The stream closes when the function
// returns, so the file is written out before a test starts the tool on it.
void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty, not as an error, so a test that compares two files
// must also check that one has content.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Largest absolute sample of both channels in the half-open range from `from` to `to`, clamped to
// the sound; an empty range gives 0. `to` must not be negative: the cast would turn it into a huge
// size and the scan would run to the sound's end.
float peak(const Sound& sound, std::int64_t from, std::int64_t to) {
    float loudest = 0;
    for (auto i = static_cast<std::size_t>(std::max<std::int64_t>(from, 0));
         i < std::min(sound.frames(), static_cast<std::size_t>(to)); ++i)
        loudest = std::max({loudest, std::fabs(sound.left[i]), std::fabs(sound.right[i])});
    return loudest;
}

// The first frame at which either channel is not exactly zero, or frames() if none.
std::size_t firstSound(const Sound& sound) {
    // The comparison is with exact zero, not a threshold, so the faintest sample before a note's
    // frame moves the result and fails the onset checks.
    for (std::size_t i = 0; i < sound.frames(); ++i)
        if (sound.left[i] != 0.0f || sound.right[i] != 0.0f)
            return i;
    // A silent sound gives its length, which no expected onset equals, so the onset checks fail on
    // it as well.
    return sound.frames();
}

// Searching backwards from position 0 can match only at the start of the line, so this is a prefix
// test; the second phrase may stand anywhere.
bool isClippingWarning(const std::string& line) {
    return line.rfind("plinkwell-render: warning: ", 0) == 0 &&
           line.find(" beyond full scale") != std::string::npos;
}

// Success, and nothing on stderr but the clipping warning: the factory programs go beyond
// full scale on a single note, and the warning itself has tests of its own.
void expectSuccess(const ToolResult& result) {
    // Non-fatal, so the stderr lines are still examined after a wrong exit code, and the text
    // shown with the failure says why the tool stopped.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const std::string& line : lines(result.err))
        EXPECT_TRUE(isClippingWarning(line)) << line;
}

// The arguments a test shares, then one render's own, then the output file.
std::vector<std::string> argumentsFor(const std::vector<std::string>& common,
                                      const std::vector<std::string>& extra,
                                      const std::string& output) {
    // Works on a copy, so one shared list can serve several renders in a test.
    std::vector<std::string> arguments = common;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.insert(arguments.end(), {"-o", output});
    return arguments;
}

// One successful render into the folder, read back.
Sound renderedSound(const ScratchFolder& folder, const std::string& name,
                    const std::vector<std::string>& common, const std::vector<std::string>& extra) {
    // The sound is returned in memory, so a later render may reuse the same file name without
    // disturbing an earlier result, as the drone test does in its loop.
    expectSuccess(runTool(argumentsFor(common, extra, folder.file(name))));
    return readSound(folder.file(name));
}

// Times are in seconds and the rate in frames per second. The rate is a double so that it
// multiplies straight into frames(), and is cast to int where the command line or the file header
// needs a whole number.
struct NoteCase {
    double rate, start, duration, tail;
};

TEST(RenderTool, RendersANoteListAtItsFramesForTheAskedLengthAndRate) {
    // The starts fall at frames 2205, 2400 and 1920, none a multiple of 512, so a note that was
    // moved to the nearest 512-frame boundary would be caught.
    const NoteCase cases[] = {
        {22050, 0.10, 0.10, 0.05}, {48000, 0.05, 0.10, 0.02}, {96000, 0.02, 0.05, 0.01}};
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "rate " << c.rate << ", note at " << c.start);
        ScratchFolder folder;
        const std::string out = folder.file("notes.wav");
        char notes[64];
        std::snprintf(notes, sizeof notes, "C4@%g:%gv110", c.start, c.duration);
        // The explicit tail makes the length predictable. Float samples keep the silence and the
        // onset as rendered, without rounding to an integer step that could hide a tiny first
        // sample.
        expectSuccess(runTool({"--notes", notes, "--rate", std::to_string(int(c.rate)), "--tail",
                               std::to_string(c.tail), "--bits", "float", "-o", out, "-q"}));
        const Sound sound = readSound(out);
        EXPECT_EQ(sound.sampleRate, int(c.rate));
        EXPECT_EQ(sound.channels, 2);
        // For the first case the note ends at frame 4410 and the tail adds 1103, 5513 frames in
        // all.
        EXPECT_EQ(static_cast<std::int64_t>(sound.frames()),
                  frames(c.start + c.duration, c.rate) + frames(c.tail, c.rate));
        const std::int64_t onset = frames(c.start, c.rate);
        // Silence up to the note's own frame, inside its block, and the pluck from there on.
        EXPECT_EQ(static_cast<std::int64_t>(firstSound(sound)), onset)
            << "the note does not start at its frame";
        // The onset check alone would pass on a barely non-zero sample; this one asks for a real
        // pluck just after it.
        EXPECT_GT(peak(sound, onset, onset + frames(pluckOnsetSeconds, c.rate)), audibleLevel);
    }
}

TEST(RenderTool, StopsOnceTheSoundHasDiedAwayWithoutAFixedTail) {
    ScratchFolder folder;
    const std::string out = folder.file("decay.wav");
    const double rate = 22050;
    // No --tail is given, which leaves the end of the render to the level of the sound. The float
    // format keeps samples near silenceLevel unrounded for the comparison below.
    expectSuccess(runTool({"--notes", "A3@0:0.1", "--rate", "22050", "--set", "Release=0.5",
                           "--bits", "float", "-o", out}));
    const Sound sound = readSound(out);
    // Fatal, because the length of a render that never sounded would say nothing about the decay.
    ASSERT_GT(peak(sound, 0, frames(0.1, rate)), audibleLevel);
    // It ends 50 ms after the note-off or after the last sample at or above -90 dBFS,
    // whichever is later, and not a frame sooner or later.
    std::int64_t lastLoud = -1;
    // Scans the whole sound instead of stopping at the first quiet sample, since a waveform
    // crosses zero many times while it is still loud. The result stays -1 if nothing reaches
    // silenceLevel, and the next check then fails.
    for (std::size_t i = 0; i < sound.frames(); ++i)
        if (std::fabs(sound.left[i]) >= silenceLevel || std::fabs(sound.right[i]) >= silenceLevel)
            lastLoud = static_cast<std::int64_t>(i);
    // Frame 2205 is the note-off. With the last loud sample beyond it, the end must be counted
    // from that sample, which is what the final check assumes.
    ASSERT_GT(lastLoud, frames(0.1, rate)) << "the release should ring past the note-off";
    // The 1 turns the index of the last loud frame into a count of frames. If frame 9999 were the
    // last loud one, the sound would have 10000 + 1103 = 11103 frames.
    EXPECT_EQ(static_cast<std::int64_t>(sound.frames()), lastLoud + 1 + frames(0.05, rate));
}

// Division 96; 0.125 s per quarter note until tick 48, then 0.25 s: tick 96 is at
// 48/96 * 0.125 + 48/96 * 0.25 = 0.1875 s and tick 144 at 0.3125 s. The note is on channel
// 16, its note-off a note-on of velocity 0 in running status.
Bytes songWithTempoChange() {
    // The first argument of each call is the distance in ticks from the event before it: tempo
    // changes at 0 and 48, the end at 48 + 96 = 144. Keeping the tempo in a track of its own
    // checks that it governs the notes of the other track too.
    TrackWriter tempo;
    tempo.tempo(0, 125000).tempo(48, 250000).endOfTrack(96);
    TrackWriter notes;
    // The two bytes 64 and 0 carry no status byte and rely on the note-on just before them. An
    // event of another kind placed between the two would change their meaning.
    notes.noteOn(96, 15, 64, 100).event(48, {64, 0}).endOfTrack(0);
    return smfFile(1, 96, {tempo, notes});
}

TEST(RenderTool, PlaysAMidiFileAtTheTimesOfItsTempoMap) {
    ScratchFolder folder;
    writeBytes(folder.file("song.mid"), songWithTempoChange());
    // No --rate is passed below, so this must equal the tool's default rate.
    const double rate = 44100;
    const std::string out = folder.file("song.wav");
    expectSuccess(
        runTool({folder.file("song.mid"), "--tail", "0.05", "--bits", "float", "-o", out}));
    const Sound sound = readSound(out);
    // 0.3125 s is 13781.25 frames and rounds to 13781; with 2205 frames of tail the file has
    // 15986.
    EXPECT_EQ(static_cast<std::int64_t>(sound.frames()), frames(0.3125, rate) + frames(0.05, rate));
    // 0.1875 s is 8268.75 frames, so the note starts at 8269. If the second tempo were ignored,
    // tick 96 would come at 0.125 s, near frame 5513.
    const std::int64_t onset = frames(0.1875, rate);
    EXPECT_EQ(static_cast<std::int64_t>(firstSound(sound)), onset)
        << "the note does not start at its frame";
    EXPECT_GT(peak(sound, onset, onset + frames(pluckOnsetSeconds, rate)), audibleLevel);
}

TEST(RenderTool, RendersTheSameInputToTheSameFile) {
    ScratchFolder folder;
    writeBytes(folder.file("song.mid"), songWithTempoChange());
    // Two separate runs of the tool, so anything that varies from one process to the next, such as
    // a time in the header or an unseeded random source, would show up.
    for (const char* name : {"first.wav", "second.wav"})
        expectSuccess(runTool(
            {folder.file("song.mid"), "--program", "4", "--tail", "0.1", "-o", folder.file(name)}));
    const Bytes first = readBytes(folder.file("first.wav"));
    // Guards the comparison below: two unreadable files would both come back empty and count as
    // equal.
    EXPECT_GT(first.size(), 1000u);
    EXPECT_TRUE(first == readBytes(folder.file("second.wav")));
}

// Starts at phase zero. The angle is computed in double precision and narrowed only at the end, so
// it stays accurate at high sample indexes.
std::vector<float> sine(double frequency, double rate, std::size_t count, float amplitude) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * frequency *
                                                             static_cast<double>(i) / rate));
    return samples;
}

TEST(RenderTool, FeedsAnInputSoundIntoTheStringsMonoToBothInputs) {
    ScratchFolder folder;
    const double inputRate = 22050;
    // At 220 Hz for as long as the note in `common` is held. The tool renders at its default rate
    // here, so the input is also resampled on its way in.
    const std::vector<float> tone = sine(220, inputRate, 4410, 0.5f); // 0.2 s
    writeSound(folder.file("mono.wav"), int(inputRate), {tone});
    writeSound(folder.file("stereo.wav"), int(inputRate), {tone, tone});
    const std::vector<std::string> common{"--notes", "C4@0:0.2", "--tail",
                                          "0.05",    "--bits",   "float"};
    // Fixes the folder and the shared arguments, so the three renders differ in nothing but the
    // input.
    auto render = [&](const std::string& name, const std::vector<std::string>& extra) {
        return renderedSound(folder, name, common, extra);
    };
    const Sound plain = render("plain.wav", {});
    const Sound mono = render("mono-in.wav", {"--input", folder.file("mono.wav")});
    const Sound stereo = render("stereo-in.wav", {"--input", folder.file("stereo.wav")});

    // Input and note both last 0.2 s, so adding the input must not lengthen the render. The sizes
    // must also agree before the loop indexes both sounds.
    ASSERT_EQ(mono.frames(), plain.frames());
    float difference = 0;
    // Takes the largest gap between the two renders; it has to exceed audibleLevel, so a
    // difference from mere rounding does not count as the input being heard.
    for (std::size_t i = 0; i < plain.frames(); ++i)
        difference = std::max(difference, std::fabs(mono.left[i] - plain.left[i]));
    EXPECT_GT(difference, audibleLevel) << "the input did not reach the output";
    ASSERT_EQ(stereo.frames(), mono.frames());
    // Exact equality is meant: a mono sound has to reach both inputs at the same level as two
    // identical channels do. The fatal checks stop at the first differing frame instead of
    // reporting thousands.
    for (std::size_t i = 0; i < mono.frames(); ++i) {
        ASSERT_EQ(mono.left[i], stereo.left[i]) << "left differs at frame " << i;
        ASSERT_EQ(mono.right[i], stereo.right[i]) << "right differs at frame " << i;
    }
}

TEST(RenderTool, WarnsThatAnInputSoundWithoutNotesRendersSilenceForItsLengthResampled) {
    ScratchFolder folder;
    writeSound(folder.file("tone.wav"), 22050, {sine(440, 22050, 4410, 0.5f)});
    const std::string out = folder.file("out.wav");
    const std::vector<std::string> arguments{
        "--input", folder.file("tone.wav"), "--rate", "44100", "--tail", "0.05", "-o", out};
    // Checked by hand and not with expectSuccess, which accepts only the clipping warning.
    const ToolResult result = runTool(arguments);
    EXPECT_EQ(result.exitCode, 0);
    // The whole of stderr is compared, so a second message of any kind would fail as well as a
    // changed wording.
    EXPECT_EQ(result.err, "plinkwell-render: warning: an input sound without notes renders "
                          "silence: the strings sound only while a note plays (add notes, or "
                          "--drone KEY)\n");
    const Sound sound = readSound(out);
    EXPECT_EQ(sound.sampleRate, 44100);
    const long expected = 8820 + 2205; // 0.2 s of input at the new rate, then the tail
    // The ideal length is 11025 frames, so 11023 to 11027 pass. The slack is for the resampled
    // input; the tail itself is a fixed number of frames.
    EXPECT_LE(std::labs(static_cast<long>(sound.frames()) - expected), resamplerSlackFrames)
        << "frames " << sound.frames();
    // Exactly zero, not just quiet: without a note the input must leave no trace, and no dither
    // may be added when the samples are written as integers.
    EXPECT_EQ(peak(sound, 0, static_cast<std::int64_t>(sound.frames())), 0.0f);

    // Runs the same render again into the same file, which has already been read, to show that -q
    // silences this warning.
    std::vector<std::string> quiet = arguments;
    quiet.push_back("-q");
    EXPECT_EQ(runTool(quiet).err, "");
}

TEST(RenderTool, ADroneHoldsAKeyUnderTheWholeInputSound) {
    ScratchFolder folder;
    const double rate = 22050;
    // The input has the render's own rate, so it needs no resampling and its end falls exactly on
    // frame 11025, where the drone must stop.
    writeSound(folder.file("tone.wav"), int(rate), {sine(110, rate, 11025, 0.5f)}); // 0.5 s
    const std::vector<std::string> common{
        "--input", folder.file("tone.wav"), "--rate", "22050", "--tail", "0.05", "--bits", "float"};
    // The drone is the note list's note from the start to the input's end, and nothing else:
    // at its end, as at any note's, it ends before a note that begins there.
    const struct {
        // `what` labels the case in failure messages; the other two hold the argument lists whose
        // renders must come out identical.
        const char* what;
        std::vector<std::string> drone, notes;
    } cases[] = {
        {"alone", {"--drone", "A2v60"}, {"--notes", "A2@0:0.5v60"}},
        {"followed by its key as the input ends",
         {"--drone", "A2v60", "--notes", "A2@0.5:0.2v60"},
         {"--notes", "A2@0:0.5v60 A2@0.5:0.2v60"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both renders carry the same input sound, so a difference between them can come only from
        // how the drone was turned into a note.
        const Sound drone = renderedSound(folder, "drone.wav", common, c.drone);
        const Sound notes = renderedSound(folder, "notes.wav", common, c.notes);
        // The first case ends at 11025 + 1103 = 12128 frames, the second, with its extra 0.2 s
        // note, at 15435 + 1103 = 16538. A drone that ran on under the second note would change
        // the samples compared below.
        ASSERT_EQ(drone.frames(), notes.frames());
        // Two silent renders would be equal too, so the drone has to be heard.
        EXPECT_GT(peak(drone, 0, static_cast<std::int64_t>(drone.frames())), audibleLevel);
        for (std::size_t i = 0; i < drone.frames(); ++i) {
            ASSERT_EQ(drone.left[i], notes.left[i]) << "left at frame " << i;
            ASSERT_EQ(drone.right[i], notes.right[i]) << "right at frame " << i;
        }
    }
}

TEST(RenderTool, ScalesEverySampleByTheGain) {
    ScratchFolder folder;
    const std::vector<std::string> common{
        "--notes", "E2@0:0.1 B3@0.02:0.1", "--tail", "0.05", "--bits", "float"};
    auto render = [&](const std::string& name, const std::vector<std::string>& extra) {
        return renderedSound(folder, name, common, extra);
    };
    const Sound plain = render("plain.wav", {});
    const Sound quieter = render("quieter.wav", {"--gain", "-9.5"});
    // About 0.335. The power is taken in double precision and then narrowed, since the exact
    // comparison below holds only for the very float factor that the tool applies.
    const auto gain = static_cast<float>(std::pow(10.0, -9.5 / 20.0));
    ASSERT_EQ(quieter.frames(), plain.frames());
    EXPECT_GT(peak(plain, 0, static_cast<std::int64_t>(plain.frames())), audibleLevel);
    for (std::size_t i = 0; i < plain.frames(); ++i) {
        // Exact equality requires one float multiplication per sample and a float file that stores
        // the product unchanged; scaling in several steps could round differently.
        ASSERT_EQ(quieter.left[i], plain.left[i] * gain) << "left at frame " << i;
        ASSERT_EQ(quieter.right[i], plain.right[i] * gain) << "right at frame " << i;
    }
}

TEST(RenderTool, OnATerminalNamesTheGainThatKeepsAClippingRenderBelowFullScale) {
    ScratchFolder folder;
    // A full chord struck hard: the factory programs reach about +12 dBFS on chords, so even
    // 3 dB down it clips.
    const std::vector<std::string> chord{
        "--notes", "C3@0:0.4v127 G3@0:0.4v127 C4@0:0.4v127 E4@0:0.4v127 G4@0:0.4v127",
        "--tail",  "0.1",
        "--bits",  "float"};
    // Keeps the chord fixed, so that the gain is the only thing that changes the peak between the
    // runs.
    auto withGain = [&](const std::string& gain, const std::string& name) {
        return argumentsFor(chord, {"--gain", gain}, folder.file(name));
    };
    // Run as if at a terminal, where the message may be worded or laid out differently from the
    // single warning line that a pipe receives; the piped run below checks that one.
    const ToolResult loud = runTool(withGain("-3", "loud.wav"), {}, Messages::toTerminal);
    EXPECT_EQ(loud.exitCode, 0) << loud.err;
    const Sound clipping = readSound(folder.file("loud.wav"));
    const float loudPeak = peak(clipping, 0, static_cast<std::int64_t>(clipping.frames()));
    // The peak is above 1 after the 3 dB cut, which a float file can hold. Without that there
    // would be no message to read a suggestion from.
    ASSERT_GT(loudPeak, 1.0f) << "the fixture must go beyond full scale";

    const std::string marker = "--gain ";
    const std::size_t at = loud.err.find(marker);
    ASSERT_NE(at, std::string::npos) << "no note on the terminal: " << loud.err;
    EXPECT_NE(loud.err.find(" keeps them below"), std::string::npos) << loud.err;
    // Takes the text between the marker and the next space, so "--gain -12 keeps them below"
    // yields "-12", ready to be passed back as an argument.
    const std::string suggested = loud.err.substr(at + marker.size())
                                      .substr(0, loud.err.substr(at + marker.size()).find(' '));

    // The suggestion counts from the gain given: with it, the peak lies within the whole dB
    // the note rounds the excess up to, below full scale.
    const ToolResult quieter = runTool(withGain(suggested, "quieter.wav"));
    // This accepts a clipping warning, so it cannot show by itself that the suggestion worked; the
    // peak is checked separately below.
    expectSuccess(quieter);
    const Sound below = readSound(folder.file("quieter.wav"));
    const float quieterPeak = peak(below, 0, static_cast<std::int64_t>(below.frames()));
    EXPECT_LE(quieterPeak, 1.0f) << "--gain " << suggested << " still clips";
    // If the peak were +8.3 dB at a gain of -3, the excess would round up to 9 and the suggestion
    // would be -12, leaving the peak at -0.7 dB. The bound is 1.01 dB, about 0.890, to leave room
    // for float rounding.
    EXPECT_GT(quieterPeak, std::pow(10.0f, -1.01f / 20.0f))
        << "--gain " << suggested << " leaves more room than a dB";

    // --quiet keeps the terminal free of everything but errors.
    std::vector<std::string> quiet = withGain("-3", "quiet.wav");
    quiet.push_back("--quiet");
    // Uses the same -3 dB as the first run, so the render does clip and the empty stderr shows
    // that the message was suppressed.
    const ToolResult silent = runTool(quiet, {}, Messages::toTerminal);
    EXPECT_EQ(silent.exitCode, 0);
    EXPECT_EQ(silent.err, "");

    // In a script or a log the same warning comes, as one line.
    const ToolResult piped = runTool(withGain("-3", "piped.wav"));
    EXPECT_EQ(piped.exitCode, 0);
    const std::vector<std::string> warnings = lines(piped.err);
    // Fatal, because the checks after it read the first element.
    ASSERT_EQ(warnings.size(), 1u) << piped.err;
    EXPECT_TRUE(isClippingWarning(warnings[0])) << warnings[0];
    // Looks for the very gain that the terminal run suggested, so both forms of the message must
    // reach the same number.
    EXPECT_NE(warnings[0].find("--gain " + suggested + " keeps them below"), std::string::npos)
        << warnings[0];
}

TEST(RenderTool, NormalizesTheWholeRenderToItsPeakInOnePass) {
    ScratchFolder folder;
    const std::vector<std::string> chord{
        "--notes", "C3@0:0.3v127 G3@0:0.3v127 C4@0.1:0.3v127", "--tail", "0.05", "--bits", "float"};
    auto render = [&](const std::string& name, const std::vector<std::string>& extra) {
        return runTool(argumentsFor(chord, extra, folder.file(name)));
    };
    // Clips on purpose, so -q keeps the message out of the way; the float file still holds the
    // samples above 1.
    ASSERT_EQ(render("plain.wav", {"-q"}).exitCode, 0);
    const Sound plain = readSound(folder.file("plain.wav"));
    const float plainPeak = peak(plain, 0, static_cast<std::int64_t>(plain.frames()));
    ASSERT_GT(plainPeak, 1.0f) << "the fixture must go beyond full scale";

    // The levels stand for peaks of about 0.891, 0.501 and exactly 1. The last is the tightest, as
    // a single rounding step upwards would already be beyond full scale.
    for (const double level : {-1.0, -6.0, 0.0}) {
        SCOPED_TRACE(level);
        // Writes over the same file in each round; it is read back before the next one starts.
        const ToolResult result = render("normal.wav", {"--normalize", std::to_string(level)});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "") << "a normalised render does not clip";
        const Sound normal = readSound(folder.file("normal.wav"));
        ASSERT_EQ(normal.frames(), plain.frames());
        // Every sample is the plain one times one gain, which puts the peak at the level
        // (up to a float step below it, never above).
        const float wanted = static_cast<float>(std::pow(10.0, level / 20.0));
        // The upper limit is strict and the distance below it may be a millionth of the level, so
        // the tool may round its gain down but not up.
        const float normalPeak = peak(normal, 0, static_cast<std::int64_t>(normal.frames()));
        EXPECT_LE(normalPeak, wanted);
        EXPECT_NEAR(normalPeak, wanted, wanted * 1e-6f);
        // Derived from the two measured peaks, not from the level asked for, so it includes the
        // rounding of the tool's own factor. The quotient is itself rounded, which is why the
        // samples are compared with a small tolerance.
        const float gain = normalPeak / plainPeak;
        for (std::size_t i = 0; i < plain.frames(); ++i) {
            ASSERT_NEAR(normal.left[i], plain.left[i] * gain, 1e-6f) << "left at frame " << i;
            ASSERT_NEAR(normal.right[i], plain.right[i] * gain, 1e-6f) << "right at frame " << i;
        }
    }

    // A 24-bit file normalised to -1 dBFS holds the sound unclipped.
    ASSERT_EQ(runTool({"--notes", "C3@0:0.3v127 G3@0:0.3v127", "--tail", "0.05", "--normalize",
                       "-o", folder.file("song.wav")})
                  .err,
              "");
    // --normalize was given without a number, directly followed by -o, and the peak must then be
    // at -1 dBFS, about 0.891. A 24-bit step is about 1.2e-7, well within the tolerance of 1e-6.
    const Sound fixed = readSound(folder.file("song.wav"));
    EXPECT_NEAR(peak(fixed, 0, static_cast<std::int64_t>(fixed.frames())),
                std::pow(10.0f, -1.0f / 20.0f), 1e-6f);
}

TEST(RenderTool, WarnsThatASongWithoutNotesRendersSilence) {
    ScratchFolder folder;
    TrackWriter track;
    // A controller and a tempo but no note. The track ends at tick 96, one quarter note of 0.5 s,
    // so the song has a length even though nothing sounds in it.
    track.event(0, {0xB0, 7, 100}).tempo(0, 500000).endOfTrack(96);
    writeBytes(folder.file("empty.mid"), smfFile(0, 96, {track}));
    const ToolResult result =
        runTool({folder.file("empty.mid"), "--tail", "0", "-o", folder.file("out.wav")});
    EXPECT_EQ(result.exitCode, 0);
    // The message names the song by the path given on the command line, and it is the only line on
    // stderr.
    EXPECT_EQ(result.err, "plinkwell-render: warning: " + folder.file("empty.mid") +
                              ": the song has no notes; the render is silence\n");
    EXPECT_TRUE(std::filesystem::exists(folder.file("out.wav")));
    // Writes to a different file, so the check above on out.wav concerns the first run alone.
    const ToolResult quiet =
        runTool({folder.file("empty.mid"), "--tail", "0", "-q", "-o", folder.file("quiet.wav")});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
}

// Splits at runs of white space, so the tests do not depend on column widths. A parameter name
// with a space in it becomes two words, such as "Flt." and "Ord".
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> found;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        found.push_back(word);
    return found;
}

TEST(RenderTool, ListsEachParameterWithItsValueDisplayTextAndLabel) {
    // Values are the floats nearest program 0's numbers, in nine significant digits
    // (0.0671102 is stored as 0.0671102032). Its "Flt. Ord" 0.7449568 gives trunc(29 v + 1) =
    // 22 taps; "Volume" 0.5 is a gain of 0.5^4 = 0.0625, -24.0823 dB; "Noise" at 0.5 is
    // neither quantising nor noisy.
    const ToolResult listing = runTool({"--program", "0", "--set", "Volume=0.5", "--set",
                                        "Noise=0.5", "--set", "Polyphony=1", "--list-params"});
    // No notes and no output file are given: listing the parameters has to succeed without a
    // render.
    expectSuccess(listing);
    const std::vector<std::string> rows = lines(listing.out);
    // One row per parameter and no heading, so a row's position is its parameter's index; fatal
    // because the checks below index up to 37.
    ASSERT_EQ(rows.size(), 38u);
    using Words = std::vector<std::string>;
    EXPECT_EQ(words(rows[1]), (Words{"1", "Attack", "0", "0.0000", "s"}));
    EXPECT_EQ(words(rows[8]), (Words{"8", "Lkg", "A->B", "0.0671102032", "0.0671", "(gain)"}));
    // This parameter has no label, so its row ends with the display text.
    EXPECT_EQ(words(rows[9]), (Words{"9", "Noise", "0.5", "--nq--"}));
    EXPECT_EQ(words(rows[20]), (Words{"20", "Flt.", "Ord", "0.744956791", "22", "taps"}));
    EXPECT_EQ(words(rows[35]), (Words{"35", "Volume", "0.5", "-24.0823", "dB"}));
    // The value stays the raw 1 while the display text gives its meaning, 8 voices.
    EXPECT_EQ(words(rows[36]), (Words{"36", "Polyphony", "1", "8", "voices"}));
    // Neither display text nor label follows here, so the row ends with the value.
    EXPECT_EQ(words(rows[37]), (Words{"37", "Quality", "0"}));
}

// `container` and `samples` are libsndfile's constants for the file type and the sample encoding;
// `options` holds just the arguments in which a case differs from the others.
struct FormatCase {
    const char* file;
    std::vector<std::string> options;
    int container, samples;
};

TEST(RenderTool, WritesWavAndFlacInEachSampleFormat) {
    // Without --bits the samples are 24-bit. The upper-case extension must still select FLAC, and
    // the unfamiliar one needs --format to do so.
    const FormatCase cases[] = {
        {"a.wav", {"--bits", "16"}, SF_FORMAT_WAV, SF_FORMAT_PCM_16},
        {"a.wav", {}, SF_FORMAT_WAV, SF_FORMAT_PCM_24},
        {"a.wav", {"--bits", "float"}, SF_FORMAT_WAV, SF_FORMAT_FLOAT},
        {"a.flac", {"--bits", "16"}, SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
        {"a.FLAC", {}, SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
        {"a.sound", {"--format", "flac"}, SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh folder per case, so that the listing at the end shows nothing but what this run
        // left behind.
        ScratchFolder folder;
        std::vector<std::string> arguments{"--notes", "C4@0:0.05", "--tail", "0.05",
                                           "--rate",  "32000",     "-o",     folder.file(c.file)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        expectSuccess(runTool(arguments));
        const Sound sound = readSound(folder.file(c.file));
        // libsndfile packs the file type and the sample encoding into one integer, so each is
        // masked out before it is compared.
        EXPECT_EQ(sound.format & SF_FORMAT_TYPEMASK, c.container);
        EXPECT_EQ(sound.format & SF_FORMAT_SUBMASK, c.samples);
        EXPECT_EQ(sound.sampleRate, 32000);
        // 0.05 s of note and 0.05 s of tail are 1600 frames each at 32000 Hz.
        EXPECT_EQ(sound.frames(), 3200u);
        EXPECT_EQ(folder.names(), std::vector<std::string>{c.file}) << "a temporary file is left";
    }
}

// Everything sox prints on stderr while it reads the file through and while it describes its
// header; it warns about headers it finds wrong.
std::string soxComplaints(const std::string& path) {
    // The first command decodes the whole file to a null output. In the second the redirections
    // must stay in this order: stderr goes to the pipe first, then the ordinary header listing is
    // thrown away. The path sits in single quotes, so it must not contain one.
    std::string said;
    for (const std::string& command :
         {"sox '" + path + "' -n 2>&1", "sox --info '" + path + "' 2>&1 >/dev/null"}) {
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "cannot run " << command;
            return said;
        }
        // A line longer than the buffer arrives in pieces that are joined again, so no text is
        // lost.
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            said += buffer;
        // This is the status in the form that wait uses, so an exit code of 1 appears as 256.
        // Recording it makes a failure visible even if sox printed nothing, since callers expect
        // an empty result.
        const int status = pclose(pipe);
        if (status != 0)
            said += "(" + command + " failed: " + std::to_string(status) + ")\n";
    }
    return said;
}

TEST(RenderTool, WritesFilesThatLibsndfileAndSoxReadWithoutAWarning) {
    // Checked once up front, so that an absent sox gives one clear failure instead of several
    // about the files.
    ASSERT_EQ(std::system("sox --version >/dev/null 2>&1"), 0)
        << "sox is missing (scripts/setup.sh installs it)";
    const FormatCase cases[] = {
        {"a.wav", {"--bits", "16"}, SF_FORMAT_WAV, SF_FORMAT_PCM_16},
        {"a.wav", {}, SF_FORMAT_WAV, SF_FORMAT_PCM_24},
        {"a.wav", {"--bits", "float"}, SF_FORMAT_WAV, SF_FORMAT_FLOAT},
        {"a.flac", {}, SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
    };
    for (const FormatCase& c : cases) {
        // Options come as a name and its value, so when there are any, index 1 is the value: "16"
        // or "float".
        SCOPED_TRACE(c.file + (c.options.empty() ? std::string() : " " + c.options[1]));
        ScratchFolder folder;
        const std::string path = folder.file(c.file);
        // Far enough below full scale that sox has no clipping to report.
        std::vector<std::string> arguments{
            "--notes", "C4@0:0.1 G4@0.05:0.1", "--tail", "0.05", "--gain", "-24", "-o", path};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        // Stricter than expectSuccess: at this gain not even the clipping warning may appear.
        const ToolResult result = runTool(arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");

        // libsndfile wants this structure zeroed before it opens a file for reading and fills it
        // in from the header.
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        // With no handle to ask, passing null to sf_strerror returns the error of the failed open.
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        char log[4096] = {};
        sf_command(file, SFC_GET_LOG_INFO, log, sizeof log);
        // Two samples per frame, because the tool writes stereo; the read call below counts in
        // frames, not in samples.
        std::vector<float> samples(static_cast<std::size_t>(info.frames) * 2);
        EXPECT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
        sf_close(file);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.container);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, c.samples);
        // The second note ends at 0.15 s, and 0.05 s of tail makes 0.2 s, 8820 frames at the
        // default rate.
        EXPECT_EQ(info.frames, frames(0.2, 44100));
        // Leaving out the first letter lets the search find both "Warning" and "warning" in
        // libsndfile's log of the header.
        EXPECT_EQ(std::string(log).find("arning"), std::string::npos) << log;
        float loudest = 0;
        for (float sample : samples)
            loudest = std::max(loudest, std::fabs(sample));
        EXPECT_GT(loudest, audibleLevel) << "the samples read back";
        EXPECT_LT(loudest, 1.0f);

        EXPECT_EQ(soxComplaints(path), "");
    }
}

TEST(RenderTool, SavesPresetsThatLoadBackToTheSameParameters) {
    ScratchFolder folder;
    const std::string program = folder.file("edited.fxp");
    const std::string bank = folder.file("edited.fxb");
    // BdyType2 at 1 is stored as 12.5 / 12, above 1: the files must carry it back as it is.
    const ToolResult saved =
        runTool({"--program", "Soft Koto", "--set", "Bright=0.25", "--set", "Noise=0.2", "--set",
                 "lkga->b=0.5", "--set", "BdyType1=0.7", "--set", "BdyType2=1", "--list-params",
                 "--save-fxp", program, "--save-fxb", bank});
    expectSuccess(saved);

    const ProgramFile file = readProgramFile(program, plinkwell);
    // The program was asked for as "Soft Koto", so the lookup ignores case, and the file carries
    // the name as the plug-in has it.
    EXPECT_EQ(file.name, "soft koto");
    ASSERT_EQ(file.values.size(), 38u);
    // Bright is parameter 0. The value at index 8 was set as "lkga->b", without the space and
    // capitals of the listed name.
    EXPECT_EQ(file.values[0], 0.25f);
    EXPECT_EQ(file.values[9], 0.2f);
    EXPECT_EQ(file.values[8], 0.5f);
    // 0.7 is body type floor(12 * 0.7) = 8, stored as (8 + 0.5) / 12.
    EXPECT_FLOAT_EQ(file.values[25], 8.5f / 12.0f);
    EXPECT_FLOAT_EQ(file.values[26], 12.5f / 12.0f);

    const ToolResult fromProgram = runTool({"--load-fxp", program, "--list-params"});
    expectSuccess(fromProgram);
    // The listing has nine significant digits, enough to tell any two floats apart, so equal text
    // means equal values and not just values that look alike.
    EXPECT_EQ(fromProgram.out, saved.out);
    const ToolResult fromBank = runTool({"--load-fxb", bank, "--list-params"});
    expectSuccess(fromBank);
    // Loading the bank must also select the program that was current when it was saved; otherwise
    // another program's values would be listed.
    EXPECT_EQ(fromBank.out, saved.out);

    const std::string again = folder.file("again.fxb");
    // Loading and saving without an edit must give the same bytes, which also covers the programs
    // that --list-params does not show.
    expectSuccess(runTool({"--load-fxb", bank, "--save-fxb", again}));
    EXPECT_TRUE(readBytes(again) == readBytes(bank)) << "the bank changed on its way through";
    const BankFile loaded = readBankFile(bank, plinkwell);
    // The current program is saved with the bank: index 3 is the koto chosen by name above.
    // Program 7 was not edited and must still have its factory name.
    EXPECT_EQ(loaded.currentProgram, 3);
    EXPECT_EQ(loaded.programs[7].name, "rubbarb");
}

// A program record as the plug-in's chunks hold it: 38 little-endian floats, then a
// 24-byte zero-terminated name.
Bytes programRecord(const std::vector<float>& values, const std::string& name) {
    // With 38 values the record takes 38 * 4 + 24 = 176 bytes. A bank chunk is 32 of them end to
    // end, so a wrong size would shift every program after the first.
    Bytes record;
    for (float value : values) {
        // Copying the bits is the defined way to view a float as an integer. The shifts then emit
        // the lowest byte first on any host: 1.0, which is 0x3F800000, becomes 00 00 80 3F.
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int byte = 0; byte < 4; ++byte)
            record.push_back(static_cast<unsigned char>(bits >> (8 * byte) & 0xFFu));
    }
    // Filled with zeros beforehand, so the name ends in one as long as it has at most 23
    // characters. A name above 24 would be copied past the end of the field.
    Bytes nameField(24, 0);
    std::copy(name.begin(), name.end(), nameField.begin());
    append(record, nameField);
    return record;
}

// Values that every parameter keeps as they are: none of them a body type (indexes 25, 26),
// which the plug-in snaps.
std::vector<float> chunkValues(int program) {
    // Each value is a multiple of 1/97 strictly between 0 and 1: 97 is prime and both factors are
    // smaller, so the remainder is never 0. Program 3 has 36 * 4 = 144, remainder 47, at index 35.
    // At an index other than 25 and 26 no two of the 32 programs agree, so programs loaded in the
    // wrong order would show.
    std::vector<float> values(38);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>((i + 1) * (program + 1) % 97) / 97.0f;
    // The value the plug-in itself stores for body type 0, (0 + 0.5) / 12, so snapping leaves it
    // unchanged.
    values[25] = values[26] = 0.5f / 12.0f;
    return values;
}

TEST(RenderTool, LoadsProgramAndBankChunksIntoThePlugIn) {
    ScratchFolder folder;
    ProgramFile program;
    // Marks the program as carrying an opaque chunk instead of a list of values, so loading it
    // goes through the plug-in's own chunk format.
    program.isChunk = true;
    program.name = "chunky";
    program.chunk = programRecord(chunkValues(0), "chunky");
    writeBytes(folder.file("chunk.fxp"), encodeProgramFile(program, plinkwell));

    BankFile bank;
    bank.isChunk = true;
    // The records are appended in program order; their position in the chunk is the only thing
    // that says which program they belong to.
    for (int k = 0; k < 32; ++k)
        append(bank.chunk, programRecord(chunkValues(k), "bank " + std::to_string(k)));
    writeBytes(folder.file("chunk.fxb"), encodeBankFile(bank, plinkwell));

    // Program 2 is selected before the load, so the saved file must show that the chunk replaced
    // the contents of a factory program.
    expectSuccess(runTool({"--program", "2", "--load-fxp", folder.file("chunk.fxp"), "--save-fxp",
                           folder.file("out.fxp")}));
    const ProgramFile applied = readProgramFile(folder.file("out.fxp"), plinkwell);
    EXPECT_EQ(applied.name, "chunky");
    // Compared exactly: floats that pass through the chunk, the plug-in and the saved file must
    // keep every bit that matters to their value.
    EXPECT_EQ(applied.values, chunkValues(0));

    expectSuccess(
        runTool({"--load-fxb", folder.file("chunk.fxb"), "--save-fxb", folder.file("out.fxb")}));
    const BankFile all = readBankFile(folder.file("out.fxb"), plinkwell);
    ASSERT_EQ(all.programs.size(), 32u);
    for (int k = 0; k < 32; ++k) {
        // Name and values both depend on k, so a program that was skipped, repeated or swapped
        // fails here under its own number.
        EXPECT_EQ(all.programs[static_cast<std::size_t>(k)].name, "bank " + std::to_string(k));
        EXPECT_EQ(all.programs[static_cast<std::size_t>(k)].values, chunkValues(k))
            << "program " << k;
    }
}

// A preset's values outside their parameters' ranges are brought into them by the plug-in;
// the tool says so once, on stderr, and the render is finite and at the level of the
// values in range. One that holds NaN or an infinity is refused with one error line.
TEST(RenderTool, BringsPresetValuesIntoRangeSayingSoOnceAndRefusesNonFiniteOnes) {
    ScratchFolder folder;
    // Starts from values that are all in range, so the three replaced below are the ones the
    // warning has to count.
    std::vector<float> values = chunkValues(3);
    values[35] = 50.0f; // "Volume": +141.8 dBFS as it was
    values[9] = 1e30f;  // "Noise": NaN samples as it was
    values[25] = -2.0f; // "BdyType1"
    ProgramFile list;
    list.name = "wild";
    list.values = values;
    writeBytes(folder.file("wild.fxp"), encodeProgramFile(list, plinkwell));
    // The same values again, this time as a chunk, because list and chunk take different routes
    // into the plug-in and both must be brought into range.
    ProgramFile chunk;
    chunk.isChunk = true;
    chunk.name = "wild chunk";
    chunk.chunk = programRecord(values, "wild chunk");
    writeBytes(folder.file("wild-chunk.fxp"), encodeProgramFile(chunk, plinkwell));

    for (const std::string name : {"wild.fxp", "wild-chunk.fxp"}) {
        const std::string out = folder.file(name + ".wav");
        const ToolResult result = runTool(
            {"--load-fxp", folder.file(name), "--notes", "C4@0:0.5", "--bits", "float", "-o", out});
        // expectSuccess would reject the range warning that this test is about, so the exit code
        // is checked alone.
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // One line about the values (another may say that the render clips).
        std::vector<std::string> reports;
        // Picks out the range reports by their wording, so a clipping warning in the same run does
        // not disturb the count.
        for (const std::string& line : lines(result.err))
            if (line.find("outside") != std::string::npos)
                reports.push_back(line);
        ASSERT_EQ(reports.size(), 1u) << result.err;
        EXPECT_EQ(reports[0].rfind("plinkwell-render: warning: " + folder.file(name) +
                                       ": 3 values were outside",
                                   0),
                  0u)
            << reports[0];
        // Each part gives the parameter's name, the value in the file and the limit it was moved
        // to: too high becomes 1, too low 0.
        for (const char* part : {"Noise 1e+30 -> 1", "BdyType1 -2 -> 0", "Volume 50 -> 1"})
            EXPECT_NE(reports[0].find(part), std::string::npos) << reports[0];
        const Sound sound = readSound(out);
        const float loudest = peak(sound, 0, static_cast<std::int64_t>(sound.frames()));
        EXPECT_TRUE(std::isfinite(loudest)) << name;
        EXPECT_GT(loudest, 0.0f) << name;
        // 16 is about +24 dBFS, which leaves room for an ordinary loud render but not for the
        // +141.8 dBFS of the unlimited volume.
        EXPECT_LT(loudest, 16.0f) << name;
    }

    // The other two values are still out of range, so these files also show that refusal takes the
    // place of the range warning: one line is all that may appear.
    values[35] = std::numeric_limits<float>::quiet_NaN();
    chunk.chunk = programRecord(values, "nan chunk");
    writeBytes(folder.file("nan-chunk.fxp"), encodeProgramFile(chunk, plinkwell));
    // The list holds its own copy of the values, so the NaN has to be assigned again before this
    // file is encoded.
    list.values = values;
    writeBytes(folder.file("nan.fxp"), encodeProgramFile(list, plinkwell));
    for (const std::string name : {"nan.fxp", "nan-chunk.fxp"}) {
        const ToolResult result = runTool({"--load-fxp", folder.file(name), "--notes", "C4@0:0.5",
                                           "-o", folder.file(name + ".wav")});
        EXPECT_EQ(result.exitCode, 1) << name;
        const std::vector<std::string> messages = lines(result.err);
        ASSERT_EQ(messages.size(), 1u) << result.err;
        // The file name follows the tool's name directly, without "warning: ", which marks the
        // line as an error.
        EXPECT_EQ(messages[0].rfind("plinkwell-render: " + folder.file(name) + ": ", 0), 0u)
            << messages[0];
    }
}

TEST(RenderTool, ListsProgramsAndHelpsWithEveryOption) {
    const ToolResult programs = runTool({"--list-programs"});
    expectSuccess(programs);
    const std::vector<std::string> listed = lines(programs.out);
    // Fatal, since the checks below read up to the last row. Numbers are padded to two places,
    // which is why the single-digit rows begin with a space.
    ASSERT_EQ(listed.size(), 32u);
    EXPECT_EQ(listed[0], " 0  pneumatic koto");
    EXPECT_EQ(listed[7], " 7  rubbarb");
    EXPECT_EQ(listed[31], "31  Init");

    const ToolResult help = runTool({"--help"});
    expectSuccess(help);
    // The last entry is not an option but the list of choices for --bits, which the help has to
    // spell out.
    for (const char* option :
         {"--notes",         "--input",       "--output",   "--format",      "--bits",
          "--rate",          "--tail",        "--block",    "--plugin",      "--program",
          "--set",           "--load-fxb",    "--load-fxp", "--save-fxp",    "--save-fxb",
          "--list-programs", "--list-params", "--demo",     "--quiet",       "--help",
          "--normalize",     "--version",     "--drone",    "16|24|32|float"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_NE(help.out.find("The strings sound only while a note plays"), std::string::npos);

    const ToolResult version = runTool({"--version"});
    expectSuccess(version);
    // Checks the leading name and leaves the number open, so a new release does not break the
    // test.
    EXPECT_EQ(version.out.rfind("plinkwell-render ", 0), 0u) << version.out;
}

TEST(RenderTool, LoadsAPlugInNamedWithoutAFolderFromTheCurrentFolder) {
    // As every other file name on the command line; the system's library folders are not
    // searched for it.
    const char* built = std::getenv("PLINKWELL_LIBRARY");
    // Fatal, because building the link from a null path would crash the test.
    ASSERT_NE(built, nullptr) << "the test runs with PLINKWELL_LIBRARY set to the built module";
    ScratchFolder folder;
    // The link has a name of its own in the scratch folder, so the tool can find it only by
    // looking in the folder it is run from.
    std::filesystem::create_symlink(built, folder.file("Mine.so"));
    // The empty condition, the message mode and the signal list are there just to reach the last
    // argument, the folder in which the tool runs.
    const ToolResult programs = runTool({"--plugin", "Mine.so", "--list-programs"}, {},
                                        Messages::toPipe, {SIGINT}, folder.path().string());
    expectSuccess(programs);
    EXPECT_EQ(lines(programs.out).size(), 32u);
}

TEST(RenderTool, DemoWritesASoundAndASpectrogramForEachFactoryProgram) {
    ScratchFolder folder;
    const std::string demo = folder.file("demo");
    expectSuccess(runTool({"--demo", demo, "--rate", "22050", "--tail", "0.1"}));
    const char* stems[] = {"00-pneumatic-koto", "01-chimar",          "02-little-dissonant-koto",
                           "03-soft-koto",      "04-inner-vibration", "05-rattling-koto-cc105",
                           "06-hybrid-1",       "07-rubbarb"};
    // Built with .png before .wav for each stem, which is already the sorted order that the
    // listing is brought into below.
    std::vector<std::string> expected;
    for (const char* stem : stems) {
        expected.push_back(std::string(stem) + ".png");
        expected.push_back(std::string(stem) + ".wav");
    }
    std::vector<std::string> found;
    // A directory is listed in no particular order, hence the sort. Comparing the full lists means
    // that a surplus file, such as a temporary one, fails as well as an absent one.
    for (const auto& entry : std::filesystem::directory_iterator(demo))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);

    const Sound first = readSound(demo + "/00-pneumatic-koto.wav");
    EXPECT_GT(peak(first, 0, static_cast<std::int64_t>(first.frames())), audibleLevel);
    // cairo returns a surface even when it cannot read the file, with the error in its status, so
    // the status is checked before the size, and the surface is destroyed in either case.
    cairo_surface_t* picture =
        cairo_image_surface_create_from_png((demo + "/07-rubbarb.png").c_str());
    EXPECT_EQ(cairo_surface_status(picture), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(picture), 960);
    EXPECT_EQ(cairo_image_surface_get_height(picture), 480);
    cairo_surface_destroy(picture);
}

TEST(RenderTool, ARenderStoppedByASignalLeavesNoFileAndExitsAsShellsReportIt) {
    // Each exit code is 128 plus the signal's number, as shells report it: 2 gives 130, 1 gives
    // 129, 15 gives 143 and 13 gives 141. The last case repeats SIGINT with normalising, where the
    // gain is not known until the whole sound has been rendered.
    const struct {
        int signal;
        int exitCode;
        std::vector<std::string> extra;
    } cases[] = {
        {SIGINT, 130, {}},  // Ctrl-C
        {SIGHUP, 129, {}},  // the terminal closed
        {SIGTERM, 143, {}}, // kill
        {SIGPIPE, 141, {}}, // the reader of its output gone
        {SIGINT, 130, {"--normalize"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "signal " << c.signal);
        // The folder starts out empty, so the first name to appear in it can only come from the
        // tool; the condition passed to runTool relies on that.
        ScratchFolder folder;
        // An hour of tail at 192 kHz runs for minutes; the signal comes as soon as the
        // temporary file shows that the render has begun.
        std::vector<std::string> arguments{"--notes", "C4@0:1", "--tail",
                                           "3600",    "--rate", "192000",
                                           "-q",      "-o",     folder.file("long.wav")};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        // The condition holds back the signal until a file exists. A signal sent earlier could
        // arrive before there was anything to clean up, and the test would prove nothing.
        const ToolResult result = runTool(arguments, [&] { return !folder.names().empty(); },
                                          Messages::toPipe, {c.signal});
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err, "plinkwell-render: interrupted\n");
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(folder.names().empty()) << folder.names().front();
    }
}

TEST(RenderTool, ASecondSignalEndsTheRenderAtOnceAndStillLeavesNoFile) {
    // A terminal closed under the tool sends SIGHUP, and the shell passes one on as well; a
    // second signal before the first is acted on ends the tool at once.
    for (const bool normalizes : {false, true}) {
        // Both ways of writing are tried, as each has a temporary file that must be gone
        // afterwards.
        SCOPED_TRACE(normalizes ? "normalised" : "at a fixed gain");
        ScratchFolder folder;
        std::vector<std::string> arguments{"--notes", "C4@0:1", "--tail",
                                           "3600",    "--rate", "192000",
                                           "-q",      "-o",     folder.file("long.wav")};
        if (normalizes)
            arguments.push_back("--normalize");
        // Two different signals, one after the other, as soon as the temporary file exists; the
        // second must not wait for the render to wind down.
        const ToolResult result = runTool(arguments, [&] { return !folder.names().empty(); },
                                          Messages::toPipe, {SIGHUP, SIGTERM});
        // Here the tool must die by a signal instead of exiting with a code, unlike in the test
        // above. Which of the two signals it was is left open.
        EXPECT_NE(result.killedBy, 0) << "exit status " << result.exitCode;
        // Ending at once is no excuse for a leftover: the temporary file must be gone even though
        // the tool did not exit in the ordinary way.
        EXPECT_TRUE(folder.names().empty()) << folder.names().front();
    }
}

} // namespace
} // namespace plinkwell::render::testing
