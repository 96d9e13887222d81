// Values that no musician means but hosts, automation lanes and damaged files send: NaN,
// infinities, huge and negative numbers, values just past 1, subnormals, and chunks of
// random or all-ones bytes. Whatever comes in, the output stays finite while it is live,
// and once a valid program is selected again the instrument plays exactly as one that never
// saw the bad value: a non-finite value is refused (the parameter keeps its value) and a
// finite one is brought into the parameter's stored range (0..1, the body types up to the
// 1.0416667 they store for 1).

#include "tests/binary/ModuleFixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>

namespace plinkwell::testing {
namespace {

constexpr std::size_t recordSize = 176;
constexpr std::size_t bankSize = 5632;
constexpr float bodyTypeStep = 0.0833333358f; // the float nearest 1/12
// What the instrument stores for a body type of 1: the middle of a thirteenth step.
constexpr float bodyTypeHighest = 12.5f * bodyTypeStep;
constexpr int otherProgram = 1;
constexpr std::int64_t chordFrames = 2048;
constexpr std::int64_t noteFrames = 4096;
// The widest text the display formats write for values in range: "%0.4f Hz" of a slow LFO
// rate, "0.0050 Hz".
constexpr std::size_t widestDisplay = 9;

const float hostileValues[] = {
    std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(),
    -std::numeric_limits<float>::infinity(),
    1e30f,
    -1.0f,
    2.0f,
    std::numeric_limits<float>::denorm_min() * 3.0f,
};

// What the instrument should make of a value, worked out here from the rule itself: nothing
// (refused) for NaN and infinities, else the value held inside the parameter's range.
std::optional<float> expectedStoredValue(int index, float value) {
    if (std::isnan(value) || std::isinf(value))
        return std::nullopt;
    const bool bodyType = index == param::bodyType1 || index == param::bodyType2;
    return std::min(std::max(value, 0.0f), bodyType ? bodyTypeHighest : 1.0f);
}

// One run of the story every case tells: a value arrives in program 1 while a chord plays,
// then program 0 is selected again and a normal two-note phrase plays, optionally after
// the host suspended and resumed the instrument.
struct Story {
    StereoBuffer during;
    StereoBuffer after;
};

class Session {
public:
    Session() : plugin(loadInstance()) {
        plugin->start(defaultSampleRate, defaultBlockSize);
        player = std::make_unique<EventListPlayer>(*plugin, defaultBlockSize);
    }

    StereoBuffer play(const std::vector<TimedEvent>& events, std::int64_t frames) {
        StereoBuffer out;
        player->render(events, frames, out);
        return out;
    }

    // Four notes at velocity 101 held through the render.
    StereoBuffer chord() {
        return play({noteOnEvent(0, 48, 101), noteOnEvent(0, 55, 101), noteOnEvent(3, 60, 101),
                     noteOnEvent(7, 64, 101)},
                    chordFrames);
    }

    // Program 0, then two notes, one of them delayed into the block.
    StereoBuffer phrase(bool suspendFirst) {
        plugin->setProgram(0);
        if (suspendFirst) {
            plugin->suspend();
            plugin->resume();
        }
        return play({noteOnEvent(0, 60, 100), noteOnEvent(300, 67, 90), noteOffEvent(3000, 60)},
                    noteFrames);
    }

    std::unique_ptr<PluginInstance> plugin;
    std::unique_ptr<EventListPlayer> player;
};

// The story with `value` sent to `index` through setParameter, or (when the value is not
// set) without it.
Story tellWithParameter(int index, std::optional<float> value, bool suspendFirst) {
    Session session;
    session.plugin->setProgram(otherProgram);
    if (value)
        session.plugin->setParameter(index, *value);
    Story story;
    story.during = session.chord();
    story.after = session.phrase(suspendFirst);
    return story;
}

void expectSameSamples(const StereoBuffer& actual, const StereoBuffer& expected,
                       const std::string& what) {
    ASSERT_EQ(actual.frames(), expected.frames()) << what;
    for (std::size_t i = 0; i < actual.frames(); ++i) {
        if (actual.left[i] != expected.left[i] || actual.right[i] != expected.right[i]) {
            ADD_FAILURE() << what << ": first difference at frame " << i << ": " << actual.left[i]
                          << ", " << actual.right[i] << " instead of " << expected.left[i] << ", "
                          << expected.right[i];
            return;
        }
    }
}

class HostileParameterValues : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error(); }
};

TEST_P(HostileParameterValues, AreRefusedOrBroughtIntoRangeAndLeaveNoTrace) {
    const int index = GetParam();
    for (bool suspendFirst : {false, true}) {
        for (float value : hostileValues) {
            const std::string what = "parameter " + std::to_string(index) + " set to " +
                                     std::to_string(value) +
                                     (suspendFirst ? ", suspended and resumed" : "");
            // The value as the parameter must store it, seen through getParameter.
            {
                Session session;
                session.plugin->setProgram(otherProgram);
                const float before = session.plugin->parameter(index);
                session.plugin->setParameter(index, value);
                const std::optional<float> expected = expectedStoredValue(index, value);
                const float stored = session.plugin->parameter(index);
                if (!expected) {
                    EXPECT_EQ(stored, before) << what;
                } else if (index == param::bodyType1 || index == param::bodyType2) {
                    EXPECT_EQ(stored, (std::floor(12.0f * *expected) + 0.5f) * bodyTypeStep)
                        << what;
                } else {
                    EXPECT_EQ(stored, *expected) << what;
                }
                // The display shows what a value in range shows.
                Session control;
                control.plugin->setProgram(otherProgram);
                if (expected)
                    control.plugin->setParameter(index, *expected);
                EXPECT_EQ(session.plugin->parameterDisplay(index),
                          control.plugin->parameterDisplay(index))
                    << what;
            }
            const Story story = tellWithParameter(index, value, suspendFirst);
            EXPECT_EQ(firstNonFinite(story.during), std::nullopt) << what;
            const Story control =
                tellWithParameter(index, expectedStoredValue(index, value), suspendFirst);
            expectSameSamples(story.during, control.during, what + ", while it is live");
            expectSameSamples(story.after, control.after, what + ", program 0 afterwards");
            EXPECT_GT(peakLevel(story.after), 0.01f) << what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryParameter, HostileParameterValues,
                         ::testing::Range(0, parameterCount));

// ---- In-range calls

// Program 0's chord, program 4 selected while quiet notes wait, a block in which the
// smoothed warp glides all the way to program 4's 1.0, and program 0 again, whose 0.79 the
// next block glides back to while the chord sounds. With "Quality" off the body once ran
// the samples between refreshes with the sigma and normaliser of an older warp, and a far
// move like this one (then made by a 0-frame block, which now moves no glide) peaked at
// 358 where the same notes on a fresh instance reach 1.4 and without the program switches
// 3.2. The warp's move itself is heard; a growth is not.
TEST(InRangeCalls, AProgramSwitchThatMovesTheWarpFarInOneBlockStaysNearTheNotesOwnLevel) {
    ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error();
    constexpr VstInt32 block = 512;
    const std::vector<TimedEvent> loud = {noteOnEvent(0, 48, 101), noteOnEvent(0, 55, 101),
                                          noteOnEvent(0, 60, 101), noteOnEvent(0, 64, 101)};
    const std::vector<TimedEvent> quiet = {noteOnEvent(20, 50, 11), noteOnEvent(20, 57, 11),
                                           noteOnEvent(20, 62, 11), noteOnEvent(20, 66, 11)};
    std::vector<float> left(block), right(block);
    auto blockPeak = [&] {
        float peak = 0.0f;
        for (VstInt32 i = 0; i < block; ++i)
            peak = std::max({peak, std::fabs(left[static_cast<std::size_t>(i)]),
                             std::fabs(right[static_cast<std::size_t>(i)])});
        return peak;
    };
    float peaks[2];
    for (bool switchPrograms : {true, false}) {
        Session session;
        session.plugin->setProgram(0);
        session.player->renderBlock(loud, 58, left.data(), right.data());
        session.player->renderBlock(quiet, 0, left.data(), right.data());
        if (switchPrograms) {
            session.plugin->setProgram(4);
            session.player->renderBlock({}, block, left.data(), right.data());
            session.plugin->setProgram(0);
        } else {
            session.player->renderBlock({}, block, left.data(), right.data());
        }
        session.player->renderBlock({}, block, left.data(), right.data());
        peaks[switchPrograms ? 0 : 1] = blockPeak();
    }
    EXPECT_GT(peaks[1], 1.0f);
    EXPECT_LT(peaks[0], 5.0f * peaks[1])
        << "with the switches " << peaks[0] << ", without " << peaks[1];
}

// ---- The input sound

// The strings ring with the host's input; a NaN or an infinity in it counts as silence and
// a huge sample is held at four times full scale. The host gets finite samples throughout,
// and the next notes play.
TEST(HostileInput, NonFiniteInputSamplesNeverReachTheOutputAndTheNextNotesPlay) {
    ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(), -3e38f}) {
        Session session;
        StereoBuffer input(chordFrames, 0.01f);
        input.left[700] = bad;
        input.right[900] = bad;
        session.player->setInput(&input);
        const StereoBuffer during = session.chord();
        session.player->setInput(nullptr);
        EXPECT_EQ(firstNonFinite(during), std::nullopt) << "input " << bad;
        const StereoBuffer after = session.phrase(false);
        EXPECT_EQ(firstNonFinite(after), std::nullopt) << "input " << bad;
        EXPECT_GT(peakLevel(after), 0.01f) << "input " << bad;
    }
}

// ---- Chunks

enum class ChunkFill { randomBytes, nanFloats, infinities, negativeInfinities, allOnes, oneNaN };

struct ChunkCase {
    const char* name;
    ChunkFill fill;
    bool refused; // holds a NaN or an infinity
};

const ChunkCase chunkCases[] = {
    {"random bytes", ChunkFill::randomBytes, false},
    {"NaN floats", ChunkFill::nanFloats, true},
    {"infinities", ChunkFill::infinities, true},
    {"negative infinities", ChunkFill::negativeInfinities, true},
    {"0xFF bytes", ChunkFill::allOnes, true},
    {"one NaN among valid values", ChunkFill::oneNaN, true},
};

// "The same level": within 3 dB of root-mean-square level. The LFOs' phases, the noise
// tables' positions and the body filters' refresh counts survive suspend and differ between
// the two instances; they move the level by less than this, where a voice left with NaN in
// it gives silence or NaN.
constexpr double sameLevelLow = 0.7079;  // -3 dB
constexpr double sameLevelHigh = 1.4125; // +3 dB
// Longer than the glide of "Warp" to a new value (512 frames at 44.1 kHz).
constexpr std::int64_t glideFrames = 1024;

double rmsLevel(const StereoBuffer& buffer) {
    double sum = 0.0;
    for (std::size_t i = 0; i < buffer.frames(); ++i)
        sum += double{buffer.left[i]} * buffer.left[i] + double{buffer.right[i]} * buffer.right[i];
    return std::sqrt(sum / (2.0 * static_cast<double>(buffer.frames())));
}

void writeFloat(std::vector<std::uint8_t>& bytes, std::size_t offset, float value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

float readFloat(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    float value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A chunk of `size` bytes filled as the case says; `valid` is a chunk the instrument gave out.
std::vector<std::uint8_t> hostileChunk(const ChunkCase& c, const std::vector<std::uint8_t>& valid,
                                       std::mt19937& random) {
    std::vector<std::uint8_t> bytes(valid.size());
    const std::size_t records = valid.size() / recordSize;
    switch (c.fill) {
    case ChunkFill::randomBytes: {
        // Random bytes, but finite: a random float is NaN or infinite one time in 256, and
        // those are the other cases'.
        for (std::uint8_t& b : bytes)
            b = static_cast<std::uint8_t>(random());
        for (std::size_t r = 0; r < records; ++r)
            for (int i = 0; i < parameterCount; ++i) {
                const std::size_t offset = r * recordSize + 4 * static_cast<std::size_t>(i);
                if (!std::isfinite(readFloat(bytes, offset)))
                    bytes[offset + 3] ^= 0x40; // clears one exponent bit
            }
        break;
    }
    case ChunkFill::allOnes:
        std::fill(bytes.begin(), bytes.end(), 0xFF);
        break;
    case ChunkFill::oneNaN:
        bytes = valid;
        writeFloat(bytes, (records - 1) * recordSize + 4 * param::volume,
                   std::numeric_limits<float>::quiet_NaN());
        break;
    default: {
        const float value = c.fill == ChunkFill::nanFloats ? std::numeric_limits<float>::quiet_NaN()
                            : c.fill == ChunkFill::infinities
                                ? std::numeric_limits<float>::infinity()
                                : -std::numeric_limits<float>::infinity();
        bytes = valid;
        for (std::size_t r = 0; r < records; ++r)
            for (int i = 0; i < parameterCount; ++i)
                writeFloat(bytes, r * recordSize + 4 * static_cast<std::size_t>(i), value);
        break;
    }
    }
    return bytes;
}

class HostileChunks : public PluginTest {};

TEST_F(HostileChunks, AreRefusedWholeWhenAValueIsNotFiniteAndOtherwiseBroughtIntoRange) {
    std::mt19937 random(12);
    for (bool bank : {false, true}) {
        for (const ChunkCase& c : chunkCases) {
            for (int repeat = 0; repeat < (c.fill == ChunkFill::randomBytes ? 4 : 1); ++repeat) {
                const std::string what =
                    std::string(c.name) + (bank ? " in a bank" : " in a program");
                Session session;
                session.plugin->setProgram(otherProgram);
                const auto before = session.plugin->chunk(false);
                const auto chunk = hostileChunk(c, session.plugin->chunk(!bank), random);
                const VstIntPtr answer = session.plugin->setChunk(
                    chunk.data(), static_cast<VstIntPtr>(chunk.size()), !bank);
                const auto stored = session.plugin->chunk(false);
                if (c.refused) {
                    EXPECT_EQ(answer, 0) << what;
                    EXPECT_EQ(stored, before) << what << ": a refused chunk changed the programs";
                } else {
                    EXPECT_EQ(answer, 1) << what;
                }
                for (int p = 0; p < programCount; ++p) {
                    for (int i = 0; i < parameterCount; ++i) {
                        const float v = readFloat(stored, recordSize * static_cast<std::size_t>(p) +
                                                              4 * static_cast<std::size_t>(i));
                        const bool bodyType = i == param::bodyType1 || i == param::bodyType2;
                        EXPECT_TRUE(v >= 0.0f && v <= (bodyType ? bodyTypeHighest : 1.0f))
                            << what << ": program " << p << " parameter " << i << " holds " << v;
                    }
                }
                session.plugin->setProgram(otherProgram);
                for (int i = 0; i < parameterCount; ++i)
                    EXPECT_LE(session.plugin->parameterDisplay(i).size(), widestDisplay)
                        << what << ": parameter " << i;
                EXPECT_EQ(firstNonFinite(session.chord()), std::nullopt) << what;

                // The factory bank back, and program 0 plays at the level it has on an
                // instance that never saw the chunk (after as many frames, so that its notes
                // get the same pans and clock-seeded bodies). The instances differ in what
                // the chord left behind that suspend does not clear: LFO phases, the noise
                // tables' positions, the body filters' refresh counts. Program 0 is given a
                // silent glideFrames first, so that the phrase does not begin with the warp's
                // glide from the chunk's value.
                const auto factory = loadInstance()->chunk(false);
                ASSERT_EQ(session.plugin->setChunk(factory.data(), bankSize, false), 1);
                session.plugin->setProgram(0);
                session.play({}, glideFrames);
                const StereoBuffer after = session.phrase(true);
                Session control;
                control.play({}, chordFrames + glideFrames);
                const StereoBuffer expected = control.phrase(true);
                EXPECT_EQ(firstNonFinite(after), std::nullopt) << what;
                const double level = rmsLevel(after);
                const double expectedLevel = rmsLevel(expected);
                EXPECT_GT(level, sameLevelLow * expectedLevel) << what;
                EXPECT_LT(level, sameLevelHigh * expectedLevel) << what;
            }
        }
    }
}

TEST_F(HostileChunks, WhatTheInstrumentSavedLoadsBackExactly) {
    // Every body type at 1 (stored as 1.0416667), every other value at its ends.
    for (int p = 0; p < programCount; ++p) {
        plugin->setProgram(p);
        for (int i = 0; i < parameterCount; ++i)
            plugin->setParameter(i, (p + i) % 2 == 0 ? 1.0f : 0.0f);
    }
    const auto bank = plugin->chunk(false);
    const auto program = plugin->chunk(true);
    auto other = loadInstance();
    ASSERT_EQ(other->setChunk(bank.data(), bankSize, false), 1);
    EXPECT_EQ(other->chunk(false), bank);
    other->setProgram(5);
    ASSERT_EQ(other->setChunk(program.data(), recordSize, true), 1);
    EXPECT_EQ(other->chunk(true), program);
    other->setProgram(5);
    EXPECT_EQ(other->chunk(true), program);
    for (int i = 0; i < parameterCount; ++i)
        EXPECT_EQ(other->parameter(i), plugin->parameter(i)) << "parameter " << i;
}

} // namespace
} // namespace plinkwell::testing
