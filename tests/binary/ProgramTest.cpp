// The 32 programs and their chunks as a host sees them: factory presets, names, selection,
// editing, copying, and the bank and program chunks with their round trips.

#include "tests/binary/ModuleFixture.h"

#include <array>
#include <cmath>
#include <cstring>

namespace plinkwell::testing {
namespace {

// Checks how the live parameter values, the 32 stored records and the chunks depend on each other.
// Selecting a program copies its record into the live values and writes the snapped body types
// back; editing a parameter changes the live value and the current record together. Loading a
// chunk replaces records at once but leaves the live values alone until a program is selected. The
// expected values come from the preset table through storedValue, for records not yet selected,
// and appliedValue, for selected ones. The chunk tests read and patch raw bytes at the offsets
// defined here.
constexpr std::size_t recordSize = 176;
// 32 records of 176 bytes, with no header before or between them.
constexpr std::size_t bankSize = 5632;
// The name follows the 38 four-byte floats: 38 × 4 = 152, and 152 + 24 gives the record size of
// 176.
constexpr std::size_t nameOffset = 152;
constexpr std::size_t nameSize = 24;
// One less than the name field, which leaves a byte for the terminator.
constexpr std::size_t maxNameLength = 23;
constexpr float bodyTypeStep = 0.0833333358f; // the float nearest 1/12
constexpr int factoryCount = 8;
constexpr char sentinelChar = '#';

// Column 0: the value of a new record ("Init"); columns 1..8: factory programs 0..7.
// clang-format off
constexpr float presetTable[parameterCount][1 + factoryCount] = {
    {0.335581f, 0.03357036f, 0.07382427f, 0.08053835f, 0.12750633f, 0.335581f, 0.0671102f, 0.026856288f, 0.040253915f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.4295175f, 0.0f, 0.26847133f, 0.0f},
    {0.8f, 0.37583545f, 0.50001526f, 0.19461654f, 0.23490097f, 0.34229562f, 0.12079226f, 0.28858304f, 0.25504318f},
    {0.96f, 0.55705434f, 0.9f, 0.5838801f, 0.26175725f, 0.50001526f, 0.8724937f, 0.6979888f, 0.67113256f},
    {0.99f, 1.0f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f, 0.99f},
    {0.009155f, 0.0f, 0.009155f, 0.006714072f, 0.009155f, 0.33558154f, 0.006714072f, 0.3221534f, 0.40269172f},
    {0.09999f, 0.09999f, 0.09999f, 0.040253915f, 0.09999f, 0.41611987f, 0.09999f, 0.020142216f, 0.09999f},
    {0.011719f, 0.011719f, 0.011719f, 0.008758812f, 0.011719f, 0.006714072f, 0.011719f, 0.011719f, 0.011719f},
    {0.059207f, 0.0671102f, 0.059207f, 0.30201116f, 0.059207f, 0.259207f, 0.059207f, 0.059207f, 0.30201116f},
    {0.98f, 1.0f, 0.98f, 0.5033418f, 0.98f, 0.006714072f, 0.0f, 1.0f, 0.0f},
    {0.00003f, 0.37583545f, 0.53019804f, 0.087252416f, 0.80538344f, 0.42283395f, 0.53691214f, 0.53019804f, 0.05368206f},
    {1.0f, 0.046967987f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.25504318f, 1.0f},
    {0.003f, 1.0f, 0.003f, 0.0f, 0.003f, 0.00469985f, 0.003f, 0.0f, 0.006714072f},
    {0.281f, 0.76509905f, 0.28100002f, 0.5771661f, 0.5973083f, 0.48323008f, 0.6308786f, 0.75838494f, 0.67113256f},
    {0.98f, 0.98f, 0.98f, 0.98f, 0.98f, 0.98f, 0.98f, 0.98f, 0.98f},
    {0.01144f, 0.07382427f, 0.01144f, 0.013428144f, 0.01144f, 0.20804468f, 0.01144f, 0.38254952f, 0.37583545f},
    {0.161f, 0.161f, 0.161f, 0.013428144f, 0.161f, 0.22147283f, 0.161f, 0.006714072f, 0.161f},
    {0.019196f, 0.019196f, 0.019196f, 0.009430219f, 0.019196f, 0.7315287f, 0.019196f, 0.019196f, 0.019196f},
    {0.01f, 0.087252416f, 0.01f, 0.07382427f, 0.01f, 0.25039613f, 0.01f, 0.06039613f, 0.21475875f},
    {0.0f, 0.67113256f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.26175725f, 1.0f},
    {1.0f, 0.7449568f, 0.2751549f, 0.6308786f, 0.6308786f, 1.0f, 0.020142216f, 0.3154393f, 0.39597765f},
    {0.91f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.91f, 1.0f, 1.0f},
    {0.8f, 0.7919553f, 0.26847133f, 0.48994416f, 0.8f, 1.0f, 0.78524125f, 0.53691214f, 0.93960387f},
    {0.001f, 0.001f, 0.001f, 0.07382427f, 0.001f, 0.43623158f, 0.001f, 0.001f, 0.001f},
    {0.05f, 0.05f, 0.05f, 0.12079226f, 0.05f, 0.5436262f, 0.05f, 0.20804468f, 0.05f},
    {0.2f, 0.83892334f, 0.21475875f, 0.55705434f, 0.3624073f, 0.946318f, 0.013428144f, 0.34229562f, 0.83892334f},
    {0.6f, 0.36912137f, 0.8657796f, 0.91274756f, 0.476516f, 0.40269172f, 0.0f, 0.523484f, 0.8724937f},
    {0.27f, 0.27f, 0.14093448f, 0.87920773f, 0.27f, 0.69127476f, 0.27f, 0.5503403f, 0.2013306f},
    {0.125f, 0.125f, 0.19461654f, 0.89260536f, 0.125f, 0.87920773f, 0.125f, 0.75838494f, 0.3221534f},
    {0.44f, 1.0f, 0.9328898f, 0.44f, 0.44f, 0.44f, 0.62992126f, 0.6375927f, 0.44f},
    {0.04f, 0.09396649f, 0.6241646f, 0.6979888f, 0.04f, 0.96642965f, 0.04f, 0.5436262f, 0.5973083f},
    {0.5f, 0.83892334f, 0.5f, 0.5f, 0.5f, 0.5f, 0.114108704f, 0.107394636f, 0.026856288f},
    {0.5f, 0.5f, 0.1342204f, 0.5f, 0.5f, 0.5f, 0.087252416f, 0.5f, 0.5f},
    {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.8322092f, 0.1812189f, 0.8523514f},
    {0.0f, 1.0f, 1.0f, 0.9f, 0.9f, 1.0f, 0.91946167f, 1.0f, 0.9328898f},
    {0.3f, 0.90000004f, 0.90000004f, 0.88858306f, 0.90000004f, 0.90000004f, 0.90000004f, 0.90000004f, 0.84450483f},
    {0.5f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 0.5f, 0.5f, 0.5f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};
// clang-format on

const char* const factoryNames[factoryCount] = {
    "pneumatic koto", "chimar",          "little dissonant koto",
    "soft koto",      "inner vibration", "rattling koto cc105",
    "hybrid 1",       "rubbarb"};

// Must stay in float and in this order of operations, because its results are compared exactly.
// Program 0's first body type shows the steps: 12 × 0.83892334 is about 10.07, the floor is 10,
// and 10.5 steps give 0.875.
float snapBodyType(float value) {
    return (std::floor(12.0f * value) + 0.5f) * bodyTypeStep;
}

// The value a program's record holds before it was ever selected.
float storedValue(int program, int index) {
    // Programs 0 to 7 take columns 1 to 8, so program 5 reads column 6; programs 8 to 31 share the
    // "Init" values of column 0.
    return presetTable[index][program < factoryCount ? 1 + program : 0];
}

// The value the plug-in uses once the program is selected: body types come back snapped.
float appliedValue(int program, int index) {
    // Suits a program that has been selected; a bank record that was not selected still holds the
    // raw table value and needs storedValue.
    float value = storedValue(program, index);
    if (index == param::bodyType1 || index == param::bodyType2)
        value = snapBodyType(value);
    return value;
}

std::string expectedName(int program) {
    return program < factoryCount ? factoryNames[program] : "Init";
}

float floatAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    // The records are little-endian, as is every target we build for.
    float value;
    // Copying the bytes avoids reading a float through a pointer to bytes, which the language does
    // not allow. The offset is not checked, so callers first assert the size of the chunk.
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// Overwrites four bytes in place and never grows the vector, so the offset must leave room for
// them.
void putFloat(std::vector<std::uint8_t>& bytes, std::size_t offset, float value) {
    std::memcpy(bytes.data() + offset, &value, sizeof(value));
}

std::string nameAt(const std::vector<std::uint8_t>& bytes, std::size_t recordOffset) {
    const char* name = reinterpret_cast<const char*>(bytes.data() + recordOffset + nameOffset);
    // The length is bounded by the field, so a name that fills its 24 bytes without a terminator
    // does not run on into the next record.
    return std::string(name, strnlen(name, nameSize));
}

class Programs : public PluginTest {
protected:
    // The flag chooses between the whole bank (false) and the current program's record (true).
    // Tests keep the returned bytes as a snapshot and compare them with a later one.
    std::vector<std::uint8_t> bank() { return plugin->chunk(false); }
    std::vector<std::uint8_t> currentRecord() { return plugin->chunk(true); }
};

TEST_F(Programs, AfterLoadingProgramZeroIsCurrentAndNamedPneumaticKoto) {
    EXPECT_EQ(plugin->program(), 0);
    EXPECT_EQ(plugin->programName(), "pneumatic koto");
}

TEST_F(Programs, IndexedNamesListTheFactoryPresetsThenInit) {
    for (int program = 0; program < programCount; ++program) {
        std::string name;
        // Stops the test on a refusal, since the name would not have been filled in.
        ASSERT_TRUE(plugin->programNameIndexed(program, name)) << "program " << program;
        EXPECT_EQ(name, expectedName(program)) << "program " << program;
    }
}

TEST_F(Programs, IndexedNamesOutOfRangeAreRefusedWithoutWriting) {
    // -1 and 32 are the nearest indexes outside the valid 0 to 31.
    for (int program : {-1, 32, 33, 1000}) {
        char buffer[64];
        std::memset(buffer, sentinelChar, sizeof(buffer));
        EXPECT_EQ(plugin->dispatch(effGetProgramNameIndexed, program, -1, buffer), 0)
            << "program " << program;
        for (char c : buffer)
            ASSERT_EQ(c, sentinelChar) << "program " << program << " wrote into the buffer";
    }
}

TEST_F(Programs, TheBankChunkHoldsThePresetsWithProgramZeroApplied) {
    const auto bytes = bank();
    // The size has to be settled first, because floatAt and nameAt read at computed offsets
    // without checking them.
    ASSERT_EQ(bytes.size(), bankSize);
    for (int program = 0; program < programCount; ++program) {
        // Start of this program's record, for example 528 for program 3; parameter i lies 4i bytes
        // further on.
        const std::size_t record = recordSize * static_cast<std::size_t>(program);
        for (int index = 0; index < parameterCount; ++index) {
            // Only program 0 has been selected, so only its body types are snapped.
            const float expected =
                program == 0 ? appliedValue(program, index) : storedValue(program, index);
            // The comparison is exact, so it tells raw from snapped: program 0's first body type
            // must read 0.875 instead of 0.83892334, while program 1 keeps its raw 0.21475875.
            ASSERT_EQ(floatAt(bytes, record + 4 * static_cast<std::size_t>(index)), expected)
                << "program " << program << " parameter " << index;
        }
        EXPECT_EQ(nameAt(bytes, record), expectedName(program)) << "program " << program;
    }
}

TEST_F(Programs, SelectingAProgramAppliesEveryValueAndSnapsTheBodyTypes) {
    for (int program = 0; program < programCount; ++program) {
        plugin->setProgram(program);
        ASSERT_EQ(plugin->program(), program);
        EXPECT_EQ(plugin->programName(), expectedName(program));
        for (int index = 0; index < parameterCount; ++index)
            ASSERT_EQ(plugin->parameter(index), appliedValue(program, index))
                << "program " << program << " parameter " << index;
        // The snapped body types are written back into the record.
        const auto record = currentRecord();
        ASSERT_EQ(record.size(), recordSize);
        // Read from the chunk rather than from the live parameter, to show that selection changed
        // the stored record as well.
        EXPECT_EQ(floatAt(record, 4 * param::bodyType1), appliedValue(program, param::bodyType1));
        EXPECT_EQ(floatAt(record, 4 * param::bodyType2), appliedValue(program, param::bodyType2));
    }
    // Selecting program 0 again must not move the value further: 12 × 0.875 = 10.5 falls into step
    // 10 once more and snaps back to 0.875.
    plugin->setProgram(0);
    EXPECT_EQ(plugin->parameter(param::bodyType1), 0.875f);
}

TEST_F(Programs, EditingAParameterEditsTheCurrentProgramAndSurvivesSwitching) {
    plugin->setProgram(5);
    // There is no separate store step: the edit goes straight into program 5's record, which is
    // why it is still there after the detour through program 6.
    plugin->setParameter(param::volume, 0.123f);
    plugin->setParameter(param::bodyType2, 0.7f);
    plugin->setProgram(6);
    EXPECT_EQ(plugin->parameter(param::volume), storedValue(6, param::volume));
    plugin->setProgram(5);
    EXPECT_EQ(plugin->parameter(param::volume), 0.123f);
    // 12 × 0.7 is 8.4, so the value that comes back is 8.5 steps, about 0.7083.
    EXPECT_EQ(plugin->parameter(param::bodyType2), snapBodyType(0.7f));
    const auto bytes = bank();
    ASSERT_EQ(bytes.size(), bankSize);
    EXPECT_EQ(floatAt(bytes, 5 * recordSize + 4 * param::volume), 0.123f);
    // The neighbouring record must still hold its preset, so the edit did not spill over or follow
    // the selection.
    EXPECT_EQ(floatAt(bytes, 6 * recordSize + 4 * param::volume), storedValue(6, param::volume));
}

TEST_F(Programs, ProgramNamesAreCutTo23Characters) {
    // The first 23 of these 30 characters end with "w".
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    plugin->setProgramName(thirty);
    EXPECT_EQ(plugin->programName(), thirty.substr(0, maxNameLength));
    const std::string exact = thirty.substr(0, maxNameLength);
    // A name of exactly 23 characters is the longest that must survive whole. It goes to another
    // program so that program 0 keeps its shortened name for the last check.
    plugin->setProgram(9);
    plugin->setProgramName(exact);
    EXPECT_EQ(plugin->programName(), exact);
    std::string indexed;
    ASSERT_TRUE(plugin->programNameIndexed(9, indexed));
    EXPECT_EQ(indexed, exact);
    ASSERT_TRUE(plugin->programNameIndexed(0, indexed));
    EXPECT_EQ(indexed, thirty.substr(0, maxNameLength));
}

TEST_F(Programs, CopyProgramCopiesValuesAndNameAndKeepsTheCurrentProgram) {
    plugin->setProgram(2);
    // Editing first makes the source differ from its factory preset, so the copy is shown to come
    // from the current record and not from the preset table.
    plugin->setParameter(param::volume, 0.4f);
    ASSERT_TRUE(plugin->copyProgram(31));
    // The destination receives the data but does not become the current program.
    EXPECT_EQ(plugin->program(), 2);
    const auto bytes = bank();
    ASSERT_EQ(bytes.size(), bankSize);
    for (int index = 0; index < parameterCount; ++index)
        EXPECT_EQ(floatAt(bytes, 31 * recordSize + 4 * static_cast<std::size_t>(index)),
                  floatAt(bytes, 2 * recordSize + 4 * static_cast<std::size_t>(index)))
            << "parameter " << index;
    EXPECT_EQ(nameAt(bytes, 31 * recordSize), "little dissonant koto");
    EXPECT_EQ(floatAt(bytes, 31 * recordSize + 4 * param::volume), 0.4f);
}

TEST_F(Programs, CopyProgramOutOfRangeIsRefusedAndChangesNothing) {
    const auto before = bank();
    for (int destination : {-1, 32, 1000})
        EXPECT_FALSE(plugin->copyProgram(destination)) << "destination " << destination;
    // Comparing the whole bank also catches a write into some other valid record, such as one
    // reached by wrapping the index.
    EXPECT_EQ(bank(), before);
}

TEST_F(Programs, ChunkSizesAreOneRecordAndThirtyTwo) {
    void* data = nullptr;
    // Index 1 asks for the current program and index 0 for the bank; the call returns the size in
    // bytes and stores the address of the data through the pointer.
    EXPECT_EQ(plugin->dispatch(effGetChunk, 1, 0, &data), static_cast<VstIntPtr>(recordSize));
    EXPECT_NE(data, nullptr);
    // Cleared so that the second check cannot pass on the address left by the first call.
    data = nullptr;
    EXPECT_EQ(plugin->dispatch(effGetChunk, 0, 0, &data), static_cast<VstIntPtr>(bankSize));
    EXPECT_NE(data, nullptr);
}

TEST_F(Programs, TheProgramChunkIsTheCurrentRecord) {
    plugin->setProgram(3);
    const auto record = currentRecord();
    const auto bytes = bank();
    ASSERT_EQ(record.size(), recordSize);
    ASSERT_EQ(bytes.size(), bankSize);
    // Compares the 152 parameter bytes one by one; the name is checked separately up to its
    // terminator, so bytes behind the terminator do not matter here.
    for (std::size_t i = 0; i < nameOffset; ++i)
        ASSERT_EQ(record[i], bytes[3 * recordSize + i]) << "byte " << i;
    EXPECT_EQ(nameAt(record, 0), "soft koto");
}

TEST_F(Programs, ABankRoundTripRestoresEveryByte) {
    const auto original = bank();
    ASSERT_EQ(original.size(), bankSize);
    // Changes two records: number 4 through the selection, the edit and the new name, and number
    // 20 through the copy.
    plugin->setProgram(4);
    plugin->setParameter(param::volume, 0.2f);
    plugin->setProgramName("changed");
    plugin->copyProgram(20);
    // Without a real difference the final comparison would prove nothing.
    ASSERT_NE(bank(), original);
    EXPECT_EQ(plugin->setChunk(original.data(), bankSize, false), 1);
    // Program 4 is still current, yet its record must return to the raw body type 0.946318 that
    // the snapshot holds. Applying the values while loading would snap it to about 0.9583 and
    // break the equality.
    EXPECT_EQ(bank(), original);
}

TEST_F(Programs, AProgramRoundTripRestoresTheCurrentRecord) {
    // Selection comes before the snapshot because it snaps the body types in the record; taken
    // earlier, the snapshot would hold another program's record.
    plugin->setProgram(7);
    const auto original = currentRecord();
    ASSERT_EQ(original.size(), recordSize);
    plugin->setParameter(param::bright, 0.9f);
    plugin->setProgramName("changed");
    EXPECT_EQ(plugin->setChunk(original.data(), recordSize, true), 1);
    EXPECT_EQ(currentRecord(), original);
    // The name from the chunk is visible at once, whereas parameter values wait for a selection.
    EXPECT_EQ(plugin->programName(), "rubbarb");
}

TEST_F(Programs, ChunksOfTheWrongSizeAreRefusedAndChangeNothing) {
    const auto before = bank();
    // One byte longer than the bank, so that even the largest size passed below is backed by real
    // memory.
    std::vector<std::uint8_t> large(bankSize + 1, 0);
    const struct {
        std::size_t size;
        // A size is right only for its own kind: 176 bytes are refused as a bank and 5632 as a
        // program.
        bool onlyCurrentProgram;
    } cases[] = {{bankSize - 1, false},  {bankSize + 1, false},  {recordSize, false}, {0, false},
                 {recordSize - 1, true}, {recordSize + 1, true}, {bankSize, true},    {0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(
            plugin->setChunk(large.data(), static_cast<VstIntPtr>(c.size), c.onlyCurrentProgram), 0)
            << "size " << c.size << (c.onlyCurrentProgram ? " as a program" : " as a bank");
    // The buffer is filled with zeros, so even a partly loaded chunk would show up as a change.
    EXPECT_EQ(bank(), before);
}

TEST_F(Programs, AcceptedChunkValuesWaitForTheNextProgramSelection) {
    auto record = currentRecord();
    ASSERT_EQ(record.size(), recordSize);
    // Volume 0 makes the moment of application audible: the sound stays until the selection and is
    // gone after it.
    putFloat(record, 4 * param::volume, 0.0f);
    putFloat(record, 4 * param::bright, 0.75f);
    ASSERT_EQ(plugin->setChunk(record.data(), recordSize, true), 1);
    // The live values keep program 0's until a program is selected...
    EXPECT_EQ(plugin->parameter(param::volume), storedValue(0, param::volume));
    EXPECT_EQ(plugin->parameter(param::bright), storedValue(0, param::bright));
    settle();
    // Must still sound, because the live Volume is program 0's preset of 1.0 although the record
    // already holds 0.
    const auto audible = render({noteOnEvent(0, 60, 100)}, 4096);
    EXPECT_GT(peakLevel(audible), 0.0f) << "the chunk's Volume 0 was applied before selection";
    // ...and take the chunk's values once it is.
    plugin->setProgram(0);
    EXPECT_EQ(plugin->parameter(param::volume), 0.0f);
    EXPECT_EQ(plugin->parameter(param::bright), 0.75f);
    const auto silent = render({noteOnEvent(0, 64, 100)}, 4096);
    // Demands that no sample differs from zero, which is stricter than a low peak.
    EXPECT_EQ(firstNonZero(silent), std::nullopt);
}

TEST_F(Programs, ABankChunkReplacesEveryProgramWhenSelected) {
    auto bytes = bank();
    ASSERT_EQ(bytes.size(), bankSize);
    for (int program = 0; program < programCount; ++program) {
        const std::size_t record = recordSize * static_cast<std::size_t>(program);
        // Each program gets a value of its own, and a multiple of 1/64 is exact in float: program
        // 31 gets 0.484375. The check below can therefore demand equality.
        putFloat(bytes, record + 4 * param::mix, static_cast<float>(program) / 64.0f);
        // Clearing the field removes the tail of a longer old name and supplies the terminator,
        // which the copy below does not write.
        std::memset(bytes.data() + record + nameOffset, 0, nameSize);
        const std::string name = "bank " + std::to_string(program);
        std::memcpy(bytes.data() + record + nameOffset, name.data(), name.size());
    }
    ASSERT_EQ(plugin->setChunk(bytes.data(), bankSize, false), 1);
    // Takes both ends of the bank and both sides of the border between the factory presets and the
    // "Init" programs.
    for (int program : {0, 7, 8, 31}) {
        plugin->setProgram(program);
        EXPECT_EQ(plugin->parameter(param::mix), static_cast<float>(program) / 64.0f);
        EXPECT_EQ(plugin->programName(), "bank " + std::to_string(program));
    }
}

TEST_F(Programs, ANameWithoutATerminatorIsReadAs23Characters) {
    auto record = currentRecord();
    ASSERT_EQ(record.size(), recordSize);
    // Fills the whole field, including the byte where the terminator normally stands.
    std::memset(record.data() + nameOffset, 'x', nameSize);
    ASSERT_EQ(plugin->setChunk(record.data(), recordSize, true), 1);
    EXPECT_EQ(plugin->programName(), std::string(maxNameLength, 'x'));
    std::string indexed;
    // The indexed query reads the name by another call and must stop at the same 23 characters.
    ASSERT_TRUE(plugin->programNameIndexed(0, indexed));
    EXPECT_EQ(indexed, std::string(maxNameLength, 'x'));
}

} // namespace
} // namespace plinkwell::testing
