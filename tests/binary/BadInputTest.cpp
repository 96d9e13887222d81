// What a careless or hostile host may send: null pointers, indexes out of range, events of
// other types, malformed MIDI, odd block sizes and sample rates, and parameter values
// outside 0..1. The instrument must not crash or read and write out of bounds (the
// sanitizer build checks the latter), and must give the answers it documents.

#include "tests/binary/ModuleFixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace plinkwell::testing {
namespace {

constexpr char sentinelChar = '#';
constexpr float sentinelSample = 0.75f;
constexpr std::size_t recordSize = 176;
constexpr std::size_t bankSize = 5632;

class BadInput : public PluginTest {
protected:
    std::vector<float> allParameters() {
        std::vector<float> values;
        values.reserve(parameterCount);
        for (int index = 0; index < parameterCount; ++index)
            values.push_back(plugin->parameter(index));
        return values;
    }

    // A chord from the bottom of the keyboard up to the highest note whose period is at
    // least minimumPeriod samples at the current rate, then its release half way: enough
    // to start every voice and run every stage. The answer to the events is checked.
    StereoBuffer playChord(std::int64_t frames = 16384, double minimumPeriod = 0.0) {
        EventList chord;
        for (int key : {0, 24, 48, 60, 72, 84, 96, 108, 120, 127}) {
            const double hz = 440.0 * std::pow(2.0, (key - 69) / 12.0);
            if (plugin->sampleRate() / hz >= minimumPeriod)
                chord.add(noteOnEvent(0, key, 127 - key / 2).midi, key / 16);
        }
        EXPECT_EQ(plugin->processEvents(chord.get()), 1);
        return render({noteOffEvent(frames / 2, 60), noteOffEvent(frames / 2, 0)}, frames);
    }
};

TEST_F(BadInput, TextOpcodesWithANullPointerDoNotCrash) {
    for (int index : {0, 9, 37, 38, 100})
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay})
            plugin->dispatch(opcode, index, 0, nullptr);
    for (VstInt32 opcode : {effGetProgramName, effSetProgramName, effGetEffectName,
                            effGetVendorString, effGetProductString, effCanDo})
        plugin->dispatch(opcode, 0, 0, nullptr);
    plugin->dispatch(effGetProgramNameIndexed, 3, -1, nullptr);
    plugin->dispatch(effGetOutputProperties, 0, 0, nullptr);
    plugin->dispatch(effGetInputProperties, 0, 0, nullptr);
    EXPECT_EQ(plugin->programName(), "pneumatic koto");
}

TEST_F(BadInput, NullChunkPointersAreRefused) {
    const auto before = plugin->chunk(false);
    plugin->dispatch(effGetChunk, 0, 0, nullptr);
    plugin->dispatch(effGetChunk, 1, 0, nullptr);
    EXPECT_EQ(plugin->setChunk(nullptr, bankSize, false), 0);
    EXPECT_EQ(plugin->setChunk(nullptr, recordSize, true), 0);
    EXPECT_EQ(plugin->chunk(false), before);
}

TEST_F(BadInput, ProcessEventsAnswersOneToNullAndEmptyLists) {
    EXPECT_EQ(plugin->processEvents(nullptr), 1);
    VstEvents empty{};
    empty.numEvents = 0;
    EXPECT_EQ(plugin->processEvents(&empty), 1);
    EXPECT_EQ(firstNonZero(render({}, 2048)), std::nullopt);
}

TEST_F(BadInput, ParameterIndexesOutOfRangeChangeNothing) {
    const auto before = allParameters();
    const auto bank = plugin->chunk(false);
    for (int index : {-1, 38, 39, 1000, std::numeric_limits<int>::min()}) {
        plugin->setParameter(index, 0.5f);
        EXPECT_EQ(plugin->parameter(index), 0.0f) << "parameter " << index;
    }
    EXPECT_EQ(allParameters(), before);
    EXPECT_EQ(plugin->chunk(false), bank);
}

TEST_F(BadInput, TextsForOddParameterIndexesStayInsideTheBuffer) {
    for (int index : {-1, 39, -1000, std::numeric_limits<int>::max()}) {
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            char buffer[64];
            std::memset(buffer, sentinelChar, sizeof(buffer));
            plugin->dispatch(opcode, index, 0, buffer);
            // Either nothing was written or a text that ends inside the buffer.
            bool untouched = true, terminated = false;
            for (char c : buffer) {
                untouched = untouched && c == sentinelChar;
                terminated = terminated || c == '\0';
            }
            EXPECT_TRUE(untouched || terminated) << "opcode " << opcode << " index " << index;
        }
    }
}

TEST_F(BadInput, ProgramIndexesOutOfRangeChangeNothing) {
    plugin->setProgram(3);
    const auto before = allParameters();
    const auto bank = plugin->chunk(false);
    for (VstIntPtr program :
         {VstIntPtr{-1}, VstIntPtr{32}, VstIntPtr{33}, VstIntPtr{1000}, VstIntPtr{-100000}}) {
        plugin->setProgram(program);
        EXPECT_EQ(plugin->program(), 3) << "program " << program;
    }
    EXPECT_EQ(allParameters(), before);
    EXPECT_EQ(plugin->chunk(false), bank);
}

TEST_F(BadInput, EventsOfOtherTypesAreSkipped) {
    // A SysEx-typed record whose bytes at the MIDI data offset read as a note-on: only the
    // type decides, so nothing may sound.
    struct SysExRecord {
        VstInt32 type;
        VstInt32 byteSize;
        VstInt32 deltaFrames;
        VstInt32 flags;
        VstInt32 dumpBytes;
        VstInt32 padding;
        char lookalike[8];
        char* dump;
        VstIntPtr reserved;
    };
    char dump[] = {static_cast<char>(0xF0), 0x7E, 0x7F, 0x09, 0x01, static_cast<char>(0xF7)};
    SysExRecord sysex{};
    sysex.type = kVstSysExType;
    sysex.byteSize = sizeof(SysExRecord) - 8;
    sysex.dumpBytes = sizeof(dump);
    sysex.dump = dump;
    sysex.lookalike[0] = static_cast<char>(0x90);
    sysex.lookalike[1] = 60;
    sysex.lookalike[2] = 100;
    // A generic record of a deprecated type with the same bytes.
    VstEvent other{};
    other.type = 3;
    other.byteSize = sizeof(VstEvent) - 8;
    other.data[8] = static_cast<char>(0x90);
    other.data[9] = 64;
    other.data[10] = 100;

    EventList list;
    list.addRaw(reinterpret_cast<VstEvent*>(&sysex));
    list.addRaw(&other);
    EXPECT_EQ(plugin->processEvents(list.get()), 1);
    EXPECT_EQ(firstNonZero(render({}, 4096)), std::nullopt);

    // A MIDI event after them in the same list still plays.
    list.add({0x90, 60, 100}, 0);
    EXPECT_EQ(plugin->processEvents(list.get()), 1);
    EXPECT_NE(firstNonZero(render({}, 4096)), std::nullopt);
}

TEST_F(BadInput, MalformedMidiIsPlayedOrIgnoredWithoutHarm) {
    std::vector<TimedEvent> events = {
        rawMidiEvent(0, 0x90, 200, 100), // key with the high bit set
        rawMidiEvent(0, 0x90, 60, 255),  // velocity with the high bit set
        rawMidiEvent(0, 0x80, 255, 255),
        rawMidiEvent(0, 0xB0, 200, 64), // controller number with the high bit set
        rawMidiEvent(0, 0xB0, 255, 255),
        rawMidiEvent(0, 0xB0, 129, 127),
        rawMidiEvent(0, 0xE0, 255, 255), // bend data with the high bits set
        rawMidiEvent(0, 0x3C, 0x40, 0),  // a data byte where the status belongs
        rawMidiEvent(0, 0xA0, 60, 100),  // aftertouch, program change, channel pressure
        rawMidiEvent(0, 0xC0, 5, 0),
        rawMidiEvent(0, 0xD0, 100, 0),
    };
    for (int status = 0xF0; status <= 0xFF; ++status)
        events.push_back(rawMidiEvent(0, static_cast<std::uint8_t>(status), 0xFF, 0x80));
    TimedEvent detuned = noteOnEvent(100, 64, 100);
    detuned.detune = -128;
    events.push_back(detuned);
    detuned.detune = 127;
    detuned.midi[1] = 65;
    events.push_back(detuned);

    EventList list;
    for (const TimedEvent& event : events)
        list.add(event.midi, static_cast<VstInt32>(event.frame), event.detune);
    EXPECT_EQ(plugin->processEvents(list.get()), 1);
    const auto out = render({}, 16384);
    EXPECT_EQ(firstNonFinite(out), std::nullopt);
}

TEST_F(BadInput, FrameOffsetsOutsideTheBlockDoNotHarm) {
    EventList list;
    list.add({0x90, 60, 100}, -1);
    list.add({0x90, 64, 100}, -100000);
    list.add({0x90, 67, 100}, 100000);
    list.add({0x90, 72, 100}, std::numeric_limits<VstInt32>::max());
    EXPECT_EQ(plugin->processEvents(list.get()), 1);
    EXPECT_EQ(firstNonFinite(render({}, 8192)), std::nullopt);
    // The instrument still plays afterwards.
    EXPECT_NE(firstNonZero(render({noteOnEvent(0, 48, 100)}, 2048)), std::nullopt);
}

TEST_F(BadInput, BlocksOfZeroOrNegativeFramesWriteNothing) {
    render({noteOnEvent(0, 60, 100)}, 1024); // a note sounding
    StereoBuffer buffer(16, sentinelSample);
    float* outputs[2] = {buffer.left.data(), buffer.right.data()};
    StereoBuffer silence(16);
    float* inputs[2] = {silence.left.data(), silence.right.data()};
    for (VstInt32 frames : {0, -1, -512}) {
        plugin->processReplacing(inputs, outputs, frames);
        plugin->processAccumulating(inputs, outputs, frames);
    }
    for (std::size_t i = 0; i < buffer.frames(); ++i)
        ASSERT_TRUE(buffer.left[i] == sentinelSample && buffer.right[i] == sentinelSample)
            << "frame " << i;
}

TEST_F(BadInput, BlocksLargerThanAnnouncedMatchSmallOnes) {
    const std::vector<TimedEvent> events = {noteOnEvent(0, 48, 100), noteOnEvent(1000, 60, 90),
                                            noteOnEvent(3000, 67, 110)};
    plugin->setBlockSize(64);
    apply(blockSizeNeutral());
    settle();
    player->setBlockSize(8192);
    const auto large = render(events, 8192);

    plugin = loadInstance();
    ASSERT_NE(plugin, nullptr);
    plugin->start(defaultSampleRate, 64);
    apply(blockSizeNeutral());
    settle();
    player = std::make_unique<EventListPlayer>(*plugin, 64);
    const auto small = render(events, 8192);
    ASSERT_GT(peakLevel(small), 0.0f);
    for (std::size_t i = 0; i < small.frames(); ++i)
        ASSERT_TRUE(large.left[i] == small.left[i] && large.right[i] == small.right[i])
            << "frame " << i << ": " << large.left[i] << " against " << small.left[i];
}

// A string loop shorter than about two samples is unstable with a loop gain near 1 (the
// four-point read then reaches past the newest sample), so finite output is asked only of
// notes whose period is at least this many samples; the notes above still must not crash.
constexpr double stablePeriod = 4.0;

TEST_F(BadInput, EverySampleRateFrom8kTo384kPlaysFiniteAudio) {
    for (float rate : {8000.0f, 11025.0f, 22050.0f, 32000.0f, 48000.0f, 88200.0f, 96000.0f,
                       176400.0f, 192000.0f, 384000.0f}) {
        for (int program : {0, 4, firstInitProgram}) {
            plugin = loadInstance();
            ASSERT_NE(plugin, nullptr);
            plugin->start(rate, defaultBlockSize);
            player = std::make_unique<EventListPlayer>(*plugin, defaultBlockSize);
            plugin->setProgram(program);
            const auto out = playChord(16384, stablePeriod);
            EXPECT_EQ(firstNonFinite(out), std::nullopt) << rate << " Hz, program " << program;
            EXPECT_GT(peakLevel(out), 0.0f) << rate << " Hz, program " << program;
            // Every note, up to 127, at this rate: loops too short to be stable are
            // silenced by their voices before they can run away.
            const auto all = playChord(4096);
            EXPECT_EQ(firstNonFinite(all), std::nullopt) << rate << " Hz, program " << program;
            EXPECT_LT(peakLevel(all), 100.0f) << rate << " Hz, program " << program;
        }
    }
}

TEST_F(BadInput, ASampleRateChangeWhileNotesSoundDoesNotHarm) {
    render({noteOnEvent(0, 60, 100), noteOnEvent(0, 67, 100)}, 2048);
    plugin->setSampleRate(8000.0f);
    auto out = playChord(4096, stablePeriod);
    EXPECT_EQ(firstNonFinite(out), std::nullopt);
    plugin->setSampleRate(384000.0f);
    out = playChord(4096, stablePeriod);
    EXPECT_EQ(firstNonFinite(out), std::nullopt);
}

const float strangeValues[] = {std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), -5.0f, 7.0f};

// Out-of-range values are the host's fault and their sound is open; what is checked is
// that nothing crashes and (in the sanitizer build) nothing is reached out of bounds.
TEST_F(BadInput, StrangeValuesForOneParameterAtATimeDoNotHarm) {
    for (int index = 0; index < parameterCount; ++index) {
        for (float value : strangeValues) {
            plugin = loadInstance();
            ASSERT_NE(plugin, nullptr);
            plugin->start(defaultSampleRate, defaultBlockSize);
            player = std::make_unique<EventListPlayer>(*plugin, defaultBlockSize);
            plugin->setParameter(index, value);
            plugin->parameterDisplay(index);
            plugin->parameterName(index);
            playChord(4096);
        }
    }
    SUCCEED();
}

TEST_F(BadInput, StrangeValuesForEveryParameterAtOnceDoNotHarm) {
    for (float value : strangeValues) {
        plugin = loadInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->start(defaultSampleRate, defaultBlockSize);
        player = std::make_unique<EventListPlayer>(*plugin, defaultBlockSize);
        for (int index = 0; index < parameterCount; ++index)
            plugin->setParameter(index, value);
        for (int index = 0; index < parameterCount; ++index)
            plugin->parameterDisplay(index);
        playChord();
    }
    SUCCEED();
}

TEST_F(BadInput, StrangeValuesArrivingInAChunkDoNotHarmWhenSelected) {
    for (float value : strangeValues) {
        plugin = loadInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->start(defaultSampleRate, defaultBlockSize);
        player = std::make_unique<EventListPlayer>(*plugin, defaultBlockSize);
        // One program with every value strange, and a bank in which program k has only
        // parameter k strange.
        std::vector<std::uint8_t> record(recordSize, 0);
        for (int index = 0; index < parameterCount; ++index)
            std::memcpy(record.data() + 4 * index, &value, sizeof(value));
        std::memset(record.data() + 4 * parameterCount, 'z', recordSize - 4 * parameterCount);
        // A chunk holding NaN or an infinity is refused whole; finite values are taken.
        const VstIntPtr expectedAnswer = std::isfinite(value) ? 1 : 0;
        ASSERT_EQ(plugin->setChunk(record.data(), recordSize, true), expectedAnswer);
        plugin->setProgram(0);
        plugin->programName();
        playChord(4096);

        auto bank = plugin->chunk(false);
        ASSERT_EQ(bank.size(), bankSize);
        for (int program = 0; program < programCount; ++program)
            if (program < parameterCount)
                std::memcpy(bank.data() + recordSize * program + 4 * program, &value,
                            sizeof(value));
        ASSERT_EQ(plugin->setChunk(bank.data(), bankSize, false), expectedAnswer);
        for (int program = 0; program < programCount; ++program) {
            plugin->setProgram(program);
            playChord(2048);
        }
    }
    SUCCEED();
}

} // namespace
} // namespace plinkwell::testing
