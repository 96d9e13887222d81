// The VST 2 preset files: program (.fxp) and bank (.fxb) files built by hand byte by byte and
// decoded, round trips through the writers, the opaque-chunk forms, and every file the
// readers must refuse before anything reaches the plug-in.

#include "tools/render/core/PresetFile.h"
#include "tests/render/ScratchFolder.h"
#include "tools/render/core/RenderError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace plinkwell::render::testing {
namespace {

using Bytes = std::vector<unsigned char>;

// The expected messages further down spell out numbers that follow from this count (38 parameters,
// 152 bytes of values, 200 bytes after the size field), so a new count means new texts there.
// sampleValues writes indices 33 to 37 directly and needs at least 38 entries.
constexpr int kParameters = 38;
constexpr int kPrograms = 32;
constexpr std::int32_t kPluginVersion = 1000;
// No display name is passed here, yet the expected messages call the plug-in Plinkwell; the disk
// test at the end passes "Other" as a fifth member.
const PluginIdentity kPlinkwell{fourCharacterCode("PLWN"), kPluginVersion, kParameters, kPrograms};

// Offsets of the fields a test corrupts.
constexpr std::size_t kSizeField = 4;
// The fields from here to kCountField sit at the same offsets in program and bank files, so both
// rejection tables use them.
constexpr std::size_t kKindField = 8;
constexpr std::size_t kVersionField = 12;
constexpr std::size_t kIdField = 16;
// Holds the number of parameters in a program file and the number of programs in a bank file.
constexpr std::size_t kCountField = 24;
constexpr std::size_t kNameField = 28;
// The name takes 28 bytes from offset 28, so the values start at 56. In an opaque program file the
// chunk's size stands here instead, and its data starts at 60.
constexpr std::size_t kValuesField = 56;
// Same offset as kNameField: a bank has its current program where a program file has its name.
constexpr std::size_t kCurrentProgramField = 28;
// Four bytes of current program at 28 and 124 zero bytes from 32 put the first record at 156.
constexpr std::size_t kBankProgramsField = 156;
// 56 header bytes and 38 floats of 4 bytes make 208. A bank holds whole program files back to
// back, so this is also the distance from one record to the next.
constexpr std::size_t kProgramRecordBytes = 56 + 4 * kParameters;

// Appends big-endian fields, written out independently of the code under test.
struct Builder {
    Bytes bytes;
    // Appends the characters with no length and no closing zero, which is what the four-character
    // tags need.
    Builder& text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Builder& u32(std::uint32_t v) {
        // Shifts of 24, 16, 8 and 0 put the highest byte first, and the cast keeps the low eight
        // bits of each: 0x3F800000 becomes 3F 80 00 00.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(v >> shift));
        return *this;
    }
    Builder& name(const std::string& s) {
        text(s);
        // Pads to the fixed 28-byte field. The text must be at most 28 bytes long, because the
        // count is an unsigned subtraction.
        bytes.insert(bytes.end(), 28 - s.size(), 0);
        return *this;
    }
    Builder& zeros(std::size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    Builder& raw(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// Overwrites four bytes in place, highest byte first, and does not grow the vector, so at + 4 must
// lie within the file.
void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// Makes the size field agree with the length again after a test shortened or grew a file.
void fixSizeField(Bytes& bytes) {
    // The size field leaves out the tag and itself, 8 bytes in all: a 208-byte program file stores
    // 200. The file must still hold those 8 bytes when this runs, and any resize has to come
    // first.
    putU32(bytes, kSizeField, static_cast<std::uint32_t>(bytes.size() - 8));
}

// Values whose bits must survive exactly: i/32 for i = 0..32 (0 to 1 in steps), subnormals,
// the float just below 1, a factory value and 1 again.
std::vector<float> sampleValues() {
    std::vector<float> values;
    values.reserve(kParameters);
    // The remainder starts again at 0 for index 33, so indices 33 to 37 first get 0/32 to 4/32;
    // the assignments below replace all five.
    for (int i = 0; i < kParameters; ++i)
        values.push_back(static_cast<float>(i % 33) / 32.0f);
    // The smallest positive float, bit pattern 0x00000001. Code that flushed subnormals to zero
    // would change it.
    values[33] = std::numeric_limits<float>::denorm_min();
    values[34] = std::nextafter(1.0f, 0.0f);
    // The step up from 0 is the smallest subnormal, so three times that has bit pattern
    // 0x00000003.
    values[35] = std::nextafter(0.0f, 1.0f) * 3.0f;
    values[36] = 0.335581f;
    values[37] = 1.0f;
    return values;
}

// rotation moves the values along, so the programs of a bank differ from one another.
ProgramFile sampleProgram(const std::string& name, int rotation = 0) {
    ProgramFile program;
    program.name = name;
    program.values = sampleValues();
    // Moves values to the left: with rotation 1 the first value becomes 1/32 and the old first
    // value, 0, goes to the end. The rotation must lie between 0 and the number of values.
    std::rotate(program.values.begin(), program.values.begin() + rotation, program.values.end());
    return program;
}

// Compares bit patterns, not float values, so 0.0 and -0.0 count as different and a last-bit
// change shows. A failed ASSERT leaves this helper but not the test that called it.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected,
                    const std::string& where) {
    // Has to come before the loop, which indexes both vectors up to the expected size.
    ASSERT_EQ(actual.size(), expected.size()) << where;
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(actual[i]),
                  std::bit_cast<std::uint32_t>(expected[i]))
            << where << " value " << i << ": expected " << expected[i] << ", got " << actual[i];
}

// A program record as a host lays it out, from the table of fields.
Bytes handBuiltProgram(const std::string& name, const std::vector<float>& values) {
    Builder b;
    // The 48 covers what lies between the size field and the values: five 4-byte fields (kind,
    // format version, id, plug-in version, count) and the 28-byte name. With 38 values the field
    // says 200.
    b.text("CcnK").u32(static_cast<std::uint32_t>(48 + 4 * values.size())).text("FxCk").u32(1);
    b.text("PLWN").u32(kPluginVersion).u32(static_cast<std::uint32_t>(values.size())).name(name);
    for (float v : values)
        b.u32(std::bit_cast<std::uint32_t>(v));
    return b.bytes;
}

// The version changes just its own field; the layout stays the same, and current is written even
// for version 1. The records go in as given, so the caller is responsible for their being complete
// program files.
Bytes handBuiltBank(int version, int current, const std::vector<Bytes>& records) {
    std::size_t recordBytes = 0;
    for (const Bytes& r : records)
        recordBytes += r.size();
    Builder b;
    // The 148 is five 4-byte fields, the current program and 124 zero bytes. With 32 records of
    // 208 bytes the field says 6804 and the file is 6812 bytes long.
    b.text("CcnK").u32(static_cast<std::uint32_t>(148 + recordBytes)).text("FxBk");
    b.u32(static_cast<std::uint32_t>(version)).text("PLWN").u32(kPluginVersion);
    b.u32(static_cast<std::uint32_t>(records.size())).u32(static_cast<std::uint32_t>(current));
    b.zeros(124);
    for (const Bytes& r : records)
        b.raw(r);
    return b.bytes;
}

TEST(PresetFiles, DecodeAHandBuiltProgramFileToItsFloats) {
    // 1.0, 0.5, 0.25 and 0.1f by their IEEE bit patterns, big-endian in the file.
    const std::uint32_t patterns[] = {0x3F800000, 0x3F000000, 0x3E800000, 0x3DCCCCCD};
    const float expected[] = {1.0f, 0.5f, 0.25f, 0.1f};
    Builder b;
    // The header is written out here rather than through handBuiltProgram, and the values come
    // from literal bit patterns, so the expected bytes do not rest on any float conversion in the
    // test.
    b.text("CcnK").u32(48 + 4 * kParameters).text("FxCk").u32(1).text("PLWN").u32(kPluginVersion);
    b.u32(kParameters).name("soft koto");
    for (int i = 0; i < kParameters; ++i)
        b.u32(patterns[i % 4]);

    const ProgramFile program = decodeProgramFile(b.bytes, kPlinkwell, "koto.fxp");
    EXPECT_EQ(program.name, "soft koto");
    EXPECT_FALSE(program.isChunk);
    std::vector<float> want;
    want.reserve(kParameters);
    for (int i = 0; i < kParameters; ++i)
        want.push_back(expected[i % 4]);
    expectSameBits(program.values, want, "decoded");
    // And the writer lays out exactly those bytes.
    EXPECT_EQ(encodeProgramFile(program, kPlinkwell), b.bytes);
}

TEST(PresetFiles, RoundTripAProgramBitForBit) {
    const ProgramFile program = sampleProgram("pneumatic koto");
    const Bytes file = encodeProgramFile(program, kPlinkwell);
    EXPECT_EQ(file.size(), kProgramRecordBytes);
    // Checked against the hand-built bytes before decoding, because a mistake shared by writer and
    // reader would cancel out in the round trip alone.
    EXPECT_EQ(file, handBuiltProgram("pneumatic koto", program.values));
    const ProgramFile back = decodeProgramFile(file, kPlinkwell, "p.fxp");
    EXPECT_EQ(back.name, program.name);
    expectSameBits(back.values, program.values, "round trip");
}

TEST(PresetFiles, KeepNamesUpTo27CharactersAndCutLongerOnes) {
    // Each case pairs the name given to the writer with the name the reader must return; they
    // differ in the last one, where 30 characters come back as 27.
    const struct {
        std::string written, read;
    } cases[] = {{"", ""},
                 {"little dissonant koto", "little dissonant koto"},
                 {std::string(27, 'k'), std::string(27, 'k')},
                 {std::string(30, 'x'), std::string(27, 'x')}};
    for (const auto& c : cases) {
        const Bytes file = encodeProgramFile(sampleProgram(c.written), kPlinkwell);
        // The file length must not depend on the name, otherwise the values would move away from
        // offset 56.
        ASSERT_EQ(file.size(), kProgramRecordBytes) << c.written;
        // Offset 28 + 27 = 55 is the last byte of the name field, directly before the first value.
        EXPECT_EQ(file[kNameField + 27], 0) << "the name field ends with a zero: " << c.written;
        EXPECT_EQ(decodeProgramFile(file, kPlinkwell, "p.fxp").name, c.read);
    }
    // A foreign file whose name fills all 28 bytes without a zero still reads as 27 characters.
    Bytes full = handBuiltProgram("", sampleValues());
    // Fills offsets 28 to 55 and stops short of the values, so the rest of the file stays valid
    // and just the missing zero is tested.
    std::fill(full.begin() + kNameField, full.begin() + kNameField + 28, 'n');
    EXPECT_EQ(decodeProgramFile(full, kPlinkwell, "p.fxp").name, std::string(27, 'n'));
}

TEST(PresetFiles, RoundTripABankWithItsCurrentProgram) {
    BankFile bank;
    // Program i is rotated by i, so its first value is i/32. Records that were swapped or repeated
    // would then differ in their values as well as their names.
    for (int i = 0; i < kPrograms; ++i)
        bank.programs.push_back(sampleProgram("program " + std::to_string(i), i));
    bank.currentProgram = 5;
    const Bytes file = encodeBankFile(bank, kPlinkwell);

    std::vector<Bytes> records;
    for (const ProgramFile& p : bank.programs)
        records.push_back(handBuiltProgram(p.name, p.values));
    // The writer must produce format version 2, which carries the current program.
    EXPECT_EQ(file, handBuiltBank(2, 5, records));

    const BankFile back = decodeBankFile(file, kPlinkwell, "b.fxb");
    EXPECT_FALSE(back.isChunk);
    EXPECT_EQ(back.currentProgram, 5);
    // Stops the test here on a wrong count, since the loop below indexes both lists.
    ASSERT_EQ(back.programs.size(), bank.programs.size());
    for (std::size_t i = 0; i < bank.programs.size(); ++i) {
        EXPECT_EQ(back.programs[i].name, bank.programs[i].name);
        expectSameBits(back.programs[i].values, bank.programs[i].values,
                       "program " + std::to_string(i));
    }
}

TEST(PresetFiles, ReadAVersion1BankWithoutACurrentProgramAndWriteNoneAsProgram0) {
    std::vector<Bytes> records(kPrograms, handBuiltProgram("Init", sampleValues()));
    // Zero stands in the current-program position, so a reader that took it at face value would
    // return 0 and not the -1 expected below.
    const Bytes version1 = handBuiltBank(1, 0, records);
    const BankFile bank = decodeBankFile(version1, kPlinkwell, "old.fxb");
    // -1 means the file named no current program. The writer accepts it and stores 0, whereas a
    // version 2 file that itself holds -1 is refused.
    EXPECT_EQ(bank.currentProgram, -1);
    ASSERT_EQ(bank.programs.size(), static_cast<std::size_t>(kPrograms));
    EXPECT_EQ(bank.programs[31].name, "Init");

    const Bytes rewritten = encodeBankFile(bank, kPlinkwell);
    // Compared with the source file, just the version field changes, from 1 to 2.
    EXPECT_EQ(rewritten, handBuiltBank(2, 0, records));
}

TEST(PresetFiles, ReadTheOpaqueChunkForms) {
    // Multiplying by 7 gives 176 bytes that all differ, so a chunk that was shifted or cut cannot
    // compare equal.
    Bytes chunk(176);
    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<unsigned char>(i * 7 + 3);
    Builder program;
    // 52 is the usual 48 header bytes plus the chunk's own 4-byte size. With 176 bytes of chunk
    // the field says 228 and the file is 236 bytes long.
    program.text("CcnK").u32(static_cast<std::uint32_t>(52 + chunk.size())).text("FPCh").u32(1);
    program.text("PLWN").u32(kPluginVersion).u32(kParameters).name("chimar");
    program.u32(static_cast<std::uint32_t>(chunk.size())).raw(chunk);
    const ProgramFile p = decodeProgramFile(program.bytes, kPlinkwell, "c.fxp");
    EXPECT_TRUE(p.isChunk);
    EXPECT_EQ(p.name, "chimar");
    EXPECT_EQ(p.chunk, chunk);
    // A chunk file fills chunk and leaves values empty; isChunk tells callers which of the two to
    // use.
    EXPECT_TRUE(p.values.empty());
    EXPECT_EQ(encodeProgramFile(p, kPlinkwell), program.bytes);

    // The pattern repeats every 251 bytes, so blocks of 256 bytes differ from their neighbours and
    // a misplaced block would show.
    Bytes bankChunk(5632);
    for (std::size_t i = 0; i < bankChunk.size(); ++i)
        bankChunk[i] = static_cast<unsigned char>(i % 251);
    Builder bank;
    // 152 is the 148 bytes of bank header after the size field plus the chunk's 4-byte size, so
    // the chunk's data starts at offset 160.
    bank.text("CcnK").u32(static_cast<std::uint32_t>(152 + bankChunk.size())).text("FBCh").u32(2);
    bank.text("PLWN").u32(kPluginVersion).u32(kPrograms).u32(7).zeros(124);
    bank.u32(static_cast<std::uint32_t>(bankChunk.size())).raw(bankChunk);
    const BankFile b = decodeBankFile(bank.bytes, kPlinkwell, "c.fxb");
    EXPECT_TRUE(b.isChunk);
    EXPECT_EQ(b.currentProgram, 7);
    EXPECT_EQ(b.chunk, bankChunk);
    EXPECT_TRUE(b.programs.empty());
    EXPECT_EQ(encodeBankFile(b, kPlinkwell), bank.bytes);
}

// A valid file, one change, and the part of the message that must name the problem.
struct Rejection {
    // Label printed with a failure, to tell which row of the table went wrong.
    const char* what;
    // Edits a copy of the valid file in place and may change its length.
    std::function<void(Bytes&)> corrupt;
    // Matched as a substring, so a row can give just the part of the message that matters.
    std::string expectedMessage;
};

void expectRejections(const Bytes& valid, const std::vector<Rejection>& rejections,
                      const std::function<void(const Bytes&)>& decode) {
    // Without this check a base file that was already broken could make rows pass for the wrong
    // reason.
    ASSERT_NO_THROW(decode(valid));
    for (const Rejection& r : rejections) {
        // A fresh copy for each row keeps one change from leaking into the next.
        Bytes file = valid;
        r.corrupt(file);
        try {
            decode(file);
            // Reached when decode returned without throwing. An exception of another type is not
            // caught here and fails the test through the framework.
            ADD_FAILURE() << r.what << ": accepted";
        } catch (const RenderError& error) {
            const std::string message = error.what();
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix. The callers' decode functions must therefore pass "preset" as the file name.
            EXPECT_EQ(message.rfind("preset: ", 0), 0u) << r.what << ": " << message;
            EXPECT_NE(message.find(r.expectedMessage), std::string::npos)
                << r.what << ": expected \"" << r.expectedMessage << "\" in \"" << message << "\"";
            EXPECT_EQ(message.find('\n'), std::string::npos) << r.what;
        }
    }
}

void putFloat(Bytes& file, std::size_t at, float value) {
    putU32(file, at, std::bit_cast<std::uint32_t>(value));
}

TEST(PresetFiles, RefuseBrokenOrForeignProgramFiles) {
    const Bytes valid = encodeProgramFile(sampleProgram("hybrid 1"), kPlinkwell);
    // The valid file has 208 bytes and a size field of 200. Rows that change the length and call
    // fixSizeField get past the size comparison and reach a later check; rows that leave the field
    // alone test the comparison itself.
    const std::vector<Rejection> rejections = {
        {"empty", [](Bytes& f) { f.clear(); }, "empty file"},
        {"wrong magic", [](Bytes& f) { f[0] = 'X'; }, "not a VST program file (no CcnK header)"},
        {"three bytes", [](Bytes& f) { f.resize(3); }, "no CcnK header"},
        {"cut inside the size field", [](Bytes& f) { f.resize(6); }, "truncated"},
        {"size field one too many",
         [](Bytes& f) { putU32(f, kSizeField, static_cast<std::uint32_t>(f.size() - 7)); },
         "byte-size field says 201 bytes follow it, but 200 do"},
        {"size field one too few",
         [](Bytes& f) { putU32(f, kSizeField, static_cast<std::uint32_t>(f.size() - 9)); },
         "byte-size field says 199 bytes"},
        {"file cut, size field left", [](Bytes& f) { f.resize(f.size() - 4); },
         "byte-size field says 200 bytes follow it, but 196 do"},
        {"values cut, size field agreeing",
         [](Bytes& f) {
             // Leaves 204 bytes, 148 of them after the header, where 38 values need 152.
             f.resize(f.size() - 4);
             fixSizeField(f);
         },
         "truncated: 38 parameter values need 152 bytes, 148 remain"},
        {"cut inside the header, size field agreeing",
         [](Bytes& f) {
             // Cuts two bytes into the name, which starts at 28.
             f.resize(30);
             fixSizeField(f);
         },
         "truncated"},
        {"bytes after the values",
         [](Bytes& f) {
             f.push_back(0);
             fixSizeField(f);
         },
         "1 unexpected bytes after the parameter values"},
        {"another plug-in", [](Bytes& f) { std::copy_n("ABCD", 4, f.begin() + kIdField); },
         "made for plug-in 'ABCD', not 'PLWN'"},
        {"an unprintable id", [](Bytes& f) { putU32(f, kIdField, 0x01020304); },
         "made for plug-in 0x01020304, not 'PLWN'"},
        {"12 parameters",
         [](Bytes& f) {
             // Count, length and size field all agree on 12 parameters, so the file is consistent
             // in itself and just does not match the plug-in.
             putU32(f, kCountField, 12);
             f.resize(kValuesField + 4 * 12);
             fixSizeField(f);
         },
         "has 12 parameters, Plinkwell has 38"},
        {"39 parameters, size field agreeing",
         [](Bytes& f) {
             putU32(f, kCountField, 39);
             // Four zero bytes are one more value, 0.0, which makes the file complete for 39
             // parameters.
             f.insert(f.end(), 4, 0);
             fixSizeField(f);
         },
         "has 39 parameters, Plinkwell has 38"},
        {"unknown kind", [](Bytes& f) { std::copy_n("FxZz", 4, f.begin() + kKindField); },
         "unknown program kind 'FxZz'"},
        {"a bank's kind", [](Bytes& f) { std::copy_n("FxBk", 4, f.begin() + kKindField); },
         "is a bank file (.fxb), not a program file (.fxp)"},
        {"format version 3", [](Bytes& f) { putU32(f, kVersionField, 3); },
         "program format version 3 is not supported"},
        {"not a number",
         [](Bytes& f) {
             // Parameter 37 is the last one, at offset 56 + 148 = 204, so the check has to reach
             // the end of the list.
             putFloat(f, kValuesField + 4 * 37, std::numeric_limits<float>::quiet_NaN());
         },
         "parameter 37 has value nan, not a number"},
        {"infinity",
         [](Bytes& f) { putFloat(f, kValuesField + 4, std::numeric_limits<float>::infinity()); },
         "parameter 1 has value inf, not a number"},
    };
    // The decoded result is dropped; what counts is whether the call throws and with what message.
    expectRejections(valid, rejections,
                     [](const Bytes& f) { decodeProgramFile(f, kPlinkwell, "preset"); });
}

TEST(PresetFiles, PassValuesOutside0To1ThroughAsTheyAre) {
    // The plug-in itself stores a body type of 1 as 12.5 / 12, and a host hands back what it
    // saved; any finite value reaches the plug-in unchanged, as a host's restore would.
    std::vector<float> values = sampleValues();
    // About 1.0417, just past the top of the range; the next two lie below 0 and far above 1. The
    // reader must neither clamp nor refuse them, unlike NaN and infinity.
    values[25] = 12.5f / 12.0f;
    values[26] = -0.25f;
    values[3] = 7.0f;
    const ProgramFile program =
        decodeProgramFile(handBuiltProgram("n-Random", values), kPlinkwell, "p.fxp");
    expectSameBits(program.values, values, "outside 0..1");
}

TEST(PresetFiles, RefuseBrokenOrForeignProgramChunks) {
    // A 70-byte file: 56 header bytes, the chunk size and 10 bytes of chunk, so the size field
    // says 62.
    Builder b;
    b.text("CcnK").u32(52 + 10).text("FPCh").u32(1).text("PLWN").u32(kPluginVersion);
    b.u32(kParameters).name("chunky").u32(10).zeros(10);
    const std::size_t chunkSizeField = kValuesField;
    // The chunk's contents are not interpreted, but its size, the plug-in id and the parameter
    // count are still checked. The chunk size must match exactly: too small is refused as well as
    // too large.
    const std::vector<Rejection> rejections = {
        {"chunk size past the end", [=](Bytes& f) { putU32(f, chunkSizeField, 11); },
         "chunk size says 11 bytes, 10 follow"},
        {"chunk size short of the end", [=](Bytes& f) { putU32(f, chunkSizeField, 9); },
         "chunk size says 9 bytes, 10 follow"},
        {"chunk size field cut",
         [](Bytes& f) {
             // Keeps two of the four bytes of the chunk size.
             f.resize(kValuesField + 2);
             fixSizeField(f);
         },
         "truncated"},
        {"another plug-in", [](Bytes& f) { std::copy_n("ABCD", 4, f.begin() + kIdField); },
         "made for plug-in 'ABCD', not 'PLWN'"},
        {"12 parameters", [](Bytes& f) { putU32(f, kCountField, 12); },
         "has 12 parameters, Plinkwell has 38"},
    };
    expectRejections(b.bytes, rejections,
                     [](const Bytes& f) { decodeProgramFile(f, kPlinkwell, "preset"); });
}

TEST(PresetFiles, RefuseBrokenOrForeignBankFiles) {
    BankFile bank;
    for (int i = 0; i < kPrograms; ++i)
        bank.programs.push_back(sampleProgram(std::to_string(i) + " p"));
    bank.currentProgram = 3;
    const Bytes valid = encodeBankFile(bank, kPlinkwell);
    const std::size_t validFollowing = valid.size() - 8;
    // Offset of record i in the bank: record(1) is 156 + 208 = 364. Adding a program field's
    // offset to it reaches that field inside the record.
    auto record = [](int i) {
        return kBankProgramsField + kProgramRecordBytes * static_cast<std::size_t>(i);
    };
    // Errors inside a record carry "program N: " with N counted from 0, ahead of the message a
    // single program file would give.
    const std::vector<Rejection> rejections = {
        {"empty", [](Bytes& f) { f.clear(); }, "empty file"},
        {"wrong magic", [](Bytes& f) { f[3] = 'k'; }, "not a VST bank file (no CcnK header)"},
        {"size field off by one",
         [](Bytes& f) { putU32(f, kSizeField, static_cast<std::uint32_t>(f.size() - 7)); },
         "byte-size field says " + std::to_string(validFollowing + 1)},
        {"file cut, size field left", [](Bytes& f) { f.resize(f.size() - 1); },
         "byte-size field says"},
        {"another plug-in", [](Bytes& f) { std::copy_n("ABCD", 4, f.begin() + kIdField); },
         "made for plug-in 'ABCD', not 'PLWN'"},
        {"31 programs",
         [](Bytes& f) {
             putU32(f, kCountField, 31);
             // Removes one whole record, so count and length agree and the mismatch with the
             // plug-in's 32 programs is what gets reported.
             f.resize(f.size() - kProgramRecordBytes);
             fixSizeField(f);
         },
         "has 31 programs, Plinkwell has 32"},
        {"33 programs, one record short", [](Bytes& f) { putU32(f, kCountField, 33); },
         "has 33 programs, Plinkwell has 32"},
        {"a program's kind", [](Bytes& f) { std::copy_n("FxCk", 4, f.begin() + kKindField); },
         "is a program file (.fxp), not a bank file (.fxb)"},
        {"unknown kind", [](Bytes& f) { std::copy_n("FxQQ", 4, f.begin() + kKindField); },
         "unknown bank kind 'FxQQ'"},
        {"format version 0", [](Bytes& f) { putU32(f, kVersionField, 0); },
         "bank format version 0 is not supported"},
        {"current program 32", [](Bytes& f) { putU32(f, kCurrentProgramField, 32); },
         "current program 32 is outside 0..31"},
        {"current program -1", [](Bytes& f) { putU32(f, kCurrentProgramField, 0xFFFFFFFF); },
         "current program -1 is outside 0..31"},
        {"last record cut, size field agreeing",
         [](Bytes& f) {
             f.resize(f.size() - 4);
             fixSizeField(f);
         },
         "truncated or padded"},
        {"header cut, size field agreeing",
         [](Bytes& f) {
             // Falls inside the 124 zero bytes, after the current program and before the first
             // record.
             f.resize(100);
             fixSizeField(f);
         },
         "truncated"},
        {"a record with the wrong magic", [=](Bytes& f) { f[record(7)] = 'Q'; },
         "program 7: not a VST program file"},
        {"a record with a wrong size field",
         [=](Bytes& f) { putU32(f, record(2) + kSizeField, 1); },
         "program 2: byte-size field says 1 bytes"},
        {"a record for another plug-in",
         [=](Bytes& f) { std::copy_n("ABCD", 4, f.begin() + record(31) + kIdField); },
         "program 31: made for plug-in 'ABCD', not 'PLWN'"},
        {"a record with 12 parameters", [=](Bytes& f) { putU32(f, record(0) + kCountField, 12); },
         "program 0: has 12 parameters, Plinkwell has 38"},
        {"a record with a value that is not a number",
         [=](Bytes& f) {
             // Value 2 lies 8 bytes after the start of the record's values, which is why the
             // message names parameter 2.
             putFloat(f, record(4) + kValuesField + 8, std::numeric_limits<float>::quiet_NaN());
         },
         "program 4: parameter 2 has value nan"},
        {"an opaque chunk as a record",
         [=](Bytes& f) { std::copy_n("FPCh", 4, f.begin() + record(1) + kKindField); },
         "program 1: chunk size says"},
        {"a well-formed opaque chunk as a record",
         [=](Bytes& f) {
             // Changing the kind alone, as in the row above, makes the first value's bits be read
             // as a chunk size of 0, and the size check refuses that first.
             std::copy_n("FPCh", 4, f.begin() + record(1) + kKindField);
             // A record has 208 - 60 = 148 bytes after the chunk size, and 4 * 38 - 4 is 148. The
             // chunk now fits exactly, so the refusal must come from the rule against mixing
             // chunks and values.
             putU32(f, record(1) + kValuesField, static_cast<std::uint32_t>(4 * kParameters - 4));
         },
         "program 1: an opaque chunk inside a bank of values"},
    };
    expectRejections(valid, rejections,
                     [](const Bytes& f) { decodeBankFile(f, kPlinkwell, "preset"); });
}

TEST(PresetFiles, RefuseToWriteFilesWhoseCountsDoNotMatchThePlugIn) {
    ProgramFile shortProgram = sampleProgram("short");
    // 37 values, one fewer than the identity asks for.
    shortProgram.values.pop_back();
    EXPECT_THROW(encodeProgramFile(shortProgram, kPlinkwell), RenderError);

    BankFile smallBank;
    smallBank.programs.assign(kPrograms - 1, sampleProgram("p"));
    EXPECT_THROW(encodeBankFile(smallBank, kPlinkwell), RenderError);

    BankFile bankWithShortProgram;
    bankWithShortProgram.programs.assign(kPrograms, sampleProgram("p"));
    // The bank has the right number of programs, so the writer has to check each program's values
    // to notice this one.
    bankWithShortProgram.programs[9] = shortProgram;
    EXPECT_THROW(encodeBankFile(bankWithShortProgram, kPlinkwell), RenderError);

    BankFile bankWithChunkProgram;
    bankWithChunkProgram.programs.assign(kPrograms, sampleProgram("p"));
    // Just the flag changes; all 38 values are still there, so a check of the counts alone would
    // let this bank through.
    bankWithChunkProgram.programs[0].isChunk = true;
    EXPECT_THROW(encodeBankFile(bankWithChunkProgram, kPlinkwell), RenderError);

    BankFile pastTheEnd;
    pastTheEnd.programs.assign(kPrograms, sampleProgram("p"));
    // 32 is the first index past the valid range 0..31.
    pastTheEnd.currentProgram = kPrograms;
    EXPECT_THROW(encodeBankFile(pastTheEnd, kPlinkwell), RenderError);
}

TEST(PresetFiles, ReadFilesFromDiskNamingTheFileInEveryError) {
    ScratchFolder folder;
    const std::string programPath = folder.file("koto.fxp");
    const ProgramFile program = sampleProgram("rubbarb");
    writeFileAtomically(programPath, encodeProgramFile(program, kPlinkwell));
    const ProgramFile back = readProgramFile(programPath, kPlinkwell);
    EXPECT_EQ(back.name, "rubbarb");
    expectSameBits(back.values, program.values, "from disk");

    BankFile bank;
    bank.programs.assign(kPrograms, program);
    // The highest valid index, next to the value 32 refused in the tests above.
    bank.currentProgram = 31;
    const std::string bankPath = folder.file("all.fxb");
    writeFileAtomically(bankPath, encodeBankFile(bank, kPlinkwell));
    EXPECT_EQ(readBankFile(bankPath, kPlinkwell).currentProgram, 31);

    // The counts equal those of kPlinkwell, so the differing id is the reason the file is refused.
    const PluginIdentity other{fourCharacterCode("ABCD"), 1, kParameters, kPrograms, "Other"};
    const struct {
        // The functions capture by reference and run in the loop below, while folder and the paths
        // still exist.
        std::function<void()> read;
        std::string message;
    } failures[] = {
        {[&] { readProgramFile(folder.file("none.fxp"), kPlinkwell); },
         folder.file("none.fxp") + ": cannot open: No such file or directory"},
        {[&] { readProgramFile(programPath, other); },
         programPath + ": made for plug-in 'PLWN', not 'ABCD'"},
        {[&] { readBankFile(programPath, kPlinkwell); },
         programPath + ": is a program file (.fxp), not a bank file (.fxb)"},
        {[&] { readProgramFile(bankPath, kPlinkwell); },
         bankPath + ": is a bank file (.fxb), not a program file (.fxp)"},
    };
    for (const auto& failure : failures) {
        try {
            failure.read();
            ADD_FAILURE() << "accepted; expected " << failure.message;
        } catch (const RenderError& error) {
            // Compares the whole message, unlike the substring match in expectRejections, so the
            // path must come first and nothing may follow the reason.
            EXPECT_EQ(std::string(error.what()), failure.message);
        }
    }
}

} // namespace
} // namespace plinkwell::render::testing
