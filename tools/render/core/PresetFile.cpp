/*
 * Turns .fxp and .fxb bytes into ProgramFile and BankFile values and back. Decoding runs a
 * ByteReader forward through the fields in file order, so the sequence of read calls is the file
 * layout, and a field nobody needs still has to be read to get past it. Encoding appends the same
 * fields to a ByteWriter and goes back to fill in the byte size once a record is whole. A bank of
 * values contains complete program records, so readProgramRecord and writeProgramRecord serve both
 * kinds of file. A decode or encode that fails throws RenderError and returns nothing partial.
 */
#include "tools/render/core/PresetFile.h"

#include "tools/render/core/RenderError.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>

namespace plinkwell::render {
namespace {

constexpr std::int32_t kFileMagic = fourCharacterCode("CcnK");
// The kind field alone tells the four layouts apart: program or bank, values or chunk.
constexpr std::int32_t kProgramValues = fourCharacterCode("FxCk");
constexpr std::int32_t kProgramChunk = fourCharacterCode("FPCh");
constexpr std::int32_t kBankValues = fourCharacterCode("FxBk");
constexpr std::int32_t kBankChunk = fourCharacterCode("FBCh");

constexpr std::int32_t kProgramFormatVersion = 1;
// The header has the same length in both bank versions; the current-program field is present in
// either, but its content counts only in version 2.
constexpr std::int32_t kBankVersionWithoutCurrent = 1;
constexpr std::int32_t kBankVersionWithCurrent = 2;

constexpr std::size_t kMagicAndSizeBytes = 8;   // "CcnK" and the byte-size field
constexpr std::size_t kNameFieldBytes = 28;     // 27 characters and the zero
// 8 + 5 * 4 + 28 = 56. A chunk's own 4-byte length comes after the header and is not included,
// here or in the bank's 156.
constexpr std::size_t kProgramHeaderBytes = 56; // everything before the values or chunk
constexpr std::size_t kBankReservedBytes = 124;
constexpr std::size_t kBankHeaderBytes = 156; // everything before the programs or chunk
// The fixed fields between the size field and the name or the reserved bytes: kind, version,
// id, plug-in version and a count (and, in a bank, the current program).
static_assert(kMagicAndSizeBytes + 5 * 4 + kNameFieldBytes == kProgramHeaderBytes);
static_assert(kMagicAndSizeBytes + 6 * 4 + kBankReservedBytes == kBankHeaderBytes);

// A four-character code for messages: its characters when printable, else its hex value.
std::string codeText(std::int32_t code) {
    const auto bits = static_cast<std::uint32_t>(code);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>(bits >> shift & 0xFFu);
        // A byte of 0x80 or more fails this test whether char is signed (negative, so below 0x20)
        // or unsigned (above 0x7E). One such byte turns the whole code into hex: the bytes 41 42
        // 00 43 give 0x41420043, without quotes.
        if (c < 0x20 || c > 0x7E) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08X", bits);
            return hex;
        }
        text += c;
    }
    return "'" + text + "'";
}

// Bounds-checked big-endian reads over a whole file; every overrun is a truncated file.
class ByteReader {
public:
    // Keeps references, not copies: the byte vector and the name must outlive the reader.
    ByteReader(const std::vector<unsigned char>& bytes, const std::string& name)
        : bytes(bytes), name(name) {}

    [[noreturn]] void fail(const std::string& problem) const {
        throw RenderError(name + ": " + problem);
    }

    std::size_t position() const { return at; }
    // Cannot wrap below zero, because the position moves only after require has confirmed that the
    // bytes are there.
    std::size_t remaining() const { return bytes.size() - at; }

    // Compares count with what remains instead of adding it to the position, so a huge count
    // cannot overflow the sum and slip through.
    void require(std::size_t count, const char* what) const {
        if (count > remaining())
            fail("truncated: " + std::string(what) + " needs " + std::to_string(count) +
                 " bytes at byte " + std::to_string(at) + ", only " + std::to_string(remaining()) +
                 " remain");
    }

    // The first byte ends up highest: 00 00 00 26 becomes 0x26, or 38. The value is built unsigned
    // so that shifting into the top bit is well defined.
    std::int32_t int32(const char* what) {
        require(4, what);
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | bytes[at++];
        return static_cast<std::int32_t>(value);
    }

    // Going through int32 settles the byte order first; the bits are then taken as a float
    // unchanged, so 3F 80 00 00 gives 1.0.
    float float32(const char* what) { return std::bit_cast<float>(int32(what)); }

    // Also serves to skip bytes: the position advances even when the caller drops the returned
    // copy.
    std::vector<unsigned char> take(std::size_t count, const char* what) {
        require(count, what);
        std::vector<unsigned char> out(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(at + count));
        at += count;
        return out;
    }

    // A zero-terminated name in a fixed field; a field with no zero gives its first
    // kMaxProgramNameLength characters.
    std::string name28(const char* what) {
        // All 28 bytes are consumed whatever the name's length, so the next read starts at the
        // following field.
        const std::vector<unsigned char> field = take(kNameFieldBytes, what);
        const auto zero = std::find(field.begin(), field.end(), 0);
        const std::size_t length = std::min<std::size_t>(
            static_cast<std::size_t>(zero - field.begin()), kMaxProgramNameLength);
        return std::string(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(length));
    }

private:
    const std::vector<unsigned char>& bytes;
    const std::string& name;
    std::size_t at = 0;
};

// The counterpart of ByteReader, growing one buffer field by field. The bytes member is public so
// that the encoders can move the finished buffer out.
class ByteWriter {
public:
    void int32(std::int32_t value) {
        const auto bits = static_cast<std::uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(bits >> shift & 0xFFu));
    }
    void float32(float value) { int32(std::bit_cast<std::int32_t>(value)); }
    void append(const std::vector<unsigned char>& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
    }
    void name28(const std::string& name) {
        // At most 27 characters are copied, so the padding holds at least one zero: a 4-character
        // name gets 24 zeros, a 40-character one is cut to 27 and gets 1.
        const std::size_t length = std::min(name.size(), kMaxProgramNameLength);
        bytes.insert(bytes.end(), name.begin(), name.begin() + static_cast<std::ptrdiff_t>(length));
        bytes.insert(bytes.end(), kNameFieldBytes - length, 0);
    }
    void zeros(std::size_t count) { bytes.insert(bytes.end(), count, 0); }
    // Writes the byte-size field of the record that starts at recordStart, once it is whole.
    void patchSize(std::size_t recordStart) {
        // The field counts what follows it, neither the magic value nor itself. A program of 38
        // values is 56 + 4 * 38 = 208 bytes long and stores 200, the number readRecordStart
        // compares with remaining() right after reading the field.
        const std::size_t size = bytes.size() - recordStart - kMagicAndSizeBytes;
        const auto bits = static_cast<std::uint32_t>(size);
        // Overwrites the placeholder zero in place, high byte at recordStart + 4, in the same
        // order int32 uses.
        for (int i = 0; i < 4; ++i)
            bytes[recordStart + 4 + static_cast<std::size_t>(i)] =
                static_cast<unsigned char>(bits >> (24 - 8 * i) & 0xFFu);
    }
    std::size_t size() const { return bytes.size(); }
    std::vector<unsigned char> bytes;
};

// Size fields are signed 32-bit numbers, so 2147483647 is the largest length one can hold; a
// bigger one would change in the cast.
std::int32_t checkedSize(std::size_t size, const std::string& what) {
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw RenderError(what + " is too large for a preset file");
    return static_cast<std::int32_t>(size);
}

// Reads "CcnK" and the byte-size field of the record starting here; the record must fill the
// rest of the reader exactly (the whole file, or the bytes a bank's layout gives the record).
void readRecordStart(ByteReader& reader, const std::string& context, const char* kindOfFile) {
    // The length test comes first so that a file of under 4 bytes is reported as not being a
    // preset rather than as truncated.
    if (reader.remaining() < 4 || reader.int32("the file's magic value") != kFileMagic)
        reader.fail(context + "not a VST " + kindOfFile + " file (no CcnK header)");
    const std::int32_t size = reader.int32("the byte-size field");
    // The sign is tested before the cast, since -1 as a size_t would be an enormous length.
    if (size < 0 || static_cast<std::size_t>(size) != reader.remaining())
        reader.fail(context + "byte-size field says " + std::to_string(size) +
                    " bytes follow it, but " + std::to_string(reader.remaining()) + " do");
}

// Consumes two fields, the id and the plug-in version, which leaves the reader at the count that
// both callers read next.
void checkIdentity(ByteReader& reader, const PluginIdentity& expected, const std::string& context) {
    const std::int32_t id = reader.int32("the plug-in id");
    if (id != expected.uniqueId)
        reader.fail(context + "made for plug-in " + codeText(id) + ", not " +
                    codeText(expected.uniqueId));
    reader.int32("the plug-in version"); // any version of the plug-in reads its own presets
}

// One program record ("CcnK" ... values or chunk) that fills the reader up to its end.
ProgramFile readProgramRecord(ByteReader& reader, const PluginIdentity& expected,
                              const std::string& context) {
    // context goes in front of the messages built here: empty for a single file, "program N: " for
    // a record inside a bank. A bank file passes this first check, because its start has the same
    // shape, and is recognised by its kind below.
    readRecordStart(reader, context, "program");
    const std::int32_t kind = reader.int32("the program kind");
    if (kind == kBankValues || kind == kBankChunk)
        reader.fail(context + "is a bank file (.fxb), not a program file (.fxp)");
    if (kind != kProgramValues && kind != kProgramChunk)
        reader.fail(context + "unknown program kind " + codeText(kind) +
                    ", expected 'FxCk' or 'FPCh'");
    const std::int32_t version = reader.int32("the format version");
    if (version != kProgramFormatVersion)
        reader.fail(context + "program format version " + std::to_string(version) +
                    " is not supported, only 1");
    checkIdentity(reader, expected, context);
    const std::int32_t count = reader.int32("the parameter count");
    // From here on count equals the plug-in's own parameter count, so the sizes computed from it
    // below do not depend on a number chosen by the file.
    if (count != expected.parameterCount)
        reader.fail(context + "has " + std::to_string(count) + " parameters, " +
                    expected.pluginName + " has " + std::to_string(expected.parameterCount));

    ProgramFile program;
    program.name = reader.name28("the program name");
    if (kind == kProgramChunk) {
        program.isChunk = true;
        const std::int32_t chunkSize = reader.int32("the chunk size");
        // The chunk must end exactly where the record does. A length of 0 with nothing after it
        // passes and gives an empty chunk.
        if (chunkSize < 0 || static_cast<std::size_t>(chunkSize) != reader.remaining())
            reader.fail(context + "chunk size says " + std::to_string(chunkSize) + " bytes, " +
                        std::to_string(reader.remaining()) + " follow");
        program.chunk = reader.take(static_cast<std::size_t>(chunkSize), "the chunk");
        return program;
    }
    // 4 * 38 = 152 bytes for 38 parameters. Too few and too many bytes get separate messages; once
    // both tests pass, the float reads below cannot run out.
    const std::size_t valueBytes = 4 * static_cast<std::size_t>(count);
    if (reader.remaining() < valueBytes)
        reader.fail(context + "truncated: " + std::to_string(count) + " parameter values need " +
                    std::to_string(valueBytes) + " bytes, " + std::to_string(reader.remaining()) +
                    " remain");
    if (reader.remaining() > valueBytes)
        reader.fail(context + std::to_string(reader.remaining() - valueBytes) +
                    " unexpected bytes after the parameter values");
    program.values.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const float value = reader.float32("a parameter value");
        // Values outside 0..1 pass: the plug-in stores some there itself (a body type of 1
        // as 12.5 / 12) and takes back what it saved, as a host's restore would hand it over.
        // A value that is no number at all cannot have come from a plug-in's getParameter.
        if (!std::isfinite(value))
            reader.fail(context + "parameter " + std::to_string(i) + " has value " +
                        std::to_string(value) + ", not a number");
        program.values.push_back(value);
    }
    return program;
}

void checkProgramForWriting(const ProgramFile& program, const PluginIdentity& identity) {
    // A chunk has no value count to compare, so only programs of values are checked.
    if (!program.isChunk &&
        program.values.size() != static_cast<std::size_t>(identity.parameterCount))
        throw RenderError("program '" + program.name + "' has " +
                          std::to_string(program.values.size()) + " values, " +
                          identity.pluginName + " has " + std::to_string(identity.parameterCount));
}

void writeProgramRecord(ByteWriter& writer, const ProgramFile& program,
                        const PluginIdentity& identity) {
    checkProgramForWriting(program, identity);
    // Remembered because a record inside a bank does not begin at offset 0, and patchSize needs to
    // find its size field.
    const std::size_t start = writer.size();
    writer.int32(kFileMagic);
    writer.int32(0); // byte size, patched below
    writer.int32(program.isChunk ? kProgramChunk : kProgramValues);
    writer.int32(kProgramFormatVersion);
    writer.int32(identity.uniqueId);
    writer.int32(identity.version);
    // Written for chunks too: the reader compares this count before it looks at what the record
    // carries.
    writer.int32(identity.parameterCount);
    writer.name28(program.name);
    if (program.isChunk) {
        writer.int32(checkedSize(program.chunk.size(), "the program's chunk"));
        writer.append(program.chunk);
    } else {
        for (float value : program.values)
            writer.float32(value);
    }
    writer.patchSize(start);
}

} // namespace

ProgramFile decodeProgramFile(const std::vector<unsigned char>& bytes,
                              const PluginIdentity& expected, const std::string& nameForErrors) {
    ByteReader reader(bytes, nameForErrors);
    if (bytes.empty())
        reader.fail("empty file, not a preset file");
    return readProgramRecord(reader, expected, "");
}

BankFile decodeBankFile(const std::vector<unsigned char>& bytes, const PluginIdentity& expected,
                        const std::string& nameForErrors) {
    ByteReader reader(bytes, nameForErrors);
    if (bytes.empty())
        reader.fail("empty file, not a preset file");
    readRecordStart(reader, "", "bank");
    const std::int32_t kind = reader.int32("the bank kind");
    if (kind == kProgramValues || kind == kProgramChunk)
        reader.fail("is a program file (.fxp), not a bank file (.fxb)");
    if (kind != kBankValues && kind != kBankChunk)
        reader.fail("unknown bank kind " + codeText(kind) + ", expected 'FxBk' or 'FBCh'");
    const std::int32_t version = reader.int32("the format version");
    if (version != kBankVersionWithoutCurrent && version != kBankVersionWithCurrent)
        reader.fail("bank format version " + std::to_string(version) +
                    " is not supported, only 1 and 2");
    checkIdentity(reader, expected, "");
    const std::int32_t count = reader.int32("the program count");
    if (count != expected.programCount)
        reader.fail("has " + std::to_string(count) + " programs, " + expected.pluginName + " has " +
                    std::to_string(expected.programCount));

    BankFile bank;
    // Read in both versions to keep the position right. For version 1 the number is dropped and
    // currentProgram stays -1, which tells the caller that the bank names no current program.
    const std::int32_t current = reader.int32("the current program");
    if (version == kBankVersionWithCurrent) {
        if (current < 0 || current >= count)
            reader.fail("current program " + std::to_string(current) + " is outside 0.." +
                        std::to_string(count - 1));
        bank.currentProgram = current;
    }
    reader.take(kBankReservedBytes, "the reserved header bytes");

    if (kind == kBankChunk) {
        bank.isChunk = true;
        const std::int32_t chunkSize = reader.int32("the chunk size");
        if (chunkSize < 0 || static_cast<std::size_t>(chunkSize) != reader.remaining())
            reader.fail("chunk size says " + std::to_string(chunkSize) + " bytes, " +
                        std::to_string(reader.remaining()) + " follow");
        bank.chunk = reader.take(static_cast<std::size_t>(chunkSize), "the chunk");
        return bank;
    }

    // Every program record of this plug-in has the same length, so the bank's length is known
    // before any record is read.
    const std::size_t recordBytes =
        kProgramHeaderBytes + 4 * static_cast<std::size_t>(expected.parameterCount);
    // With 38 parameters a record takes 208 bytes, so 16 programs, for example, would need 3328.
    const std::size_t programBytes = recordBytes * static_cast<std::size_t>(count);
    // This equality also guards the iterator arithmetic in the loop, which has no bounds check of
    // its own: start + recordBytes cannot pass the end of bytes.
    if (reader.remaining() != programBytes)
        reader.fail("truncated or padded: " + std::to_string(count) + " programs of " +
                    std::to_string(expected.parameterCount) + " parameters need " +
                    std::to_string(programBytes) + " bytes after the bank header, " +
                    std::to_string(reader.remaining()) + " follow");
    bank.programs.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::size_t start = reader.position();
        // A copy of just this record gives readProgramRecord a reader that ends where the record
        // ends, as its size checks demand. Byte positions in its messages therefore count from the
        // record's start, not the file's.
        const std::vector<unsigned char> record(
            bytes.begin() + static_cast<std::ptrdiff_t>(start),
            bytes.begin() + static_cast<std::ptrdiff_t>(start + recordBytes));
        reader.take(recordBytes, "a program record");
        ByteReader recordReader(record, nameForErrors);
        ProgramFile program =
            readProgramRecord(recordReader, expected, "program " + std::to_string(i) + ": ");
        // A chunk record can get this far if it happens to fit the fixed length: with 38
        // parameters, 208 - 56 - 4 = 148 chunk bytes fill it exactly.
        if (program.isChunk)
            reader.fail("program " + std::to_string(i) +
                        ": an opaque chunk inside a bank of values");
        bank.programs.push_back(std::move(program));
    }
    return bank;
}

ProgramFile readProgramFile(const std::string& path, const PluginIdentity& expected) {
    // The path doubles as the name put in front of decoding errors.
    return decodeProgramFile(readWholeFile(path, kMaxPresetFileBytes), expected, path);
}

BankFile readBankFile(const std::string& path, const PluginIdentity& expected) {
    return decodeBankFile(readWholeFile(path, kMaxPresetFileBytes), expected, path);
}

std::vector<unsigned char> encodeProgramFile(const ProgramFile& program,
                                             const PluginIdentity& identity) {
    ByteWriter writer;
    writeProgramRecord(writer, program, identity);
    // bytes is a member of the local writer, so a plain return would copy it; std::move hands the
    // buffer over.
    return std::move(writer.bytes);
}

std::vector<unsigned char> encodeBankFile(const BankFile& bank, const PluginIdentity& identity) {
    // For a chunk bank the programs vector is not looked at, here or below.
    if (!bank.isChunk && bank.programs.size() != static_cast<std::size_t>(identity.programCount))
        throw RenderError("bank has " + std::to_string(bank.programs.size()) + " programs, " +
                          identity.pluginName + " has " + std::to_string(identity.programCount));
    // decodeBankFile refuses a version-2 bank whose current program is negative, so any negative
    // value becomes 0.
    const int current = bank.currentProgram < 0 ? 0 : bank.currentProgram;
    if (current >= identity.programCount)
        throw RenderError("bank's current program " + std::to_string(current) + " is outside 0.." +
                          std::to_string(identity.programCount - 1));
    ByteWriter writer;
    writer.int32(kFileMagic);
    writer.int32(0); // byte size, patched below
    writer.int32(bank.isChunk ? kBankChunk : kBankValues);
    writer.int32(kBankVersionWithCurrent);
    writer.int32(identity.uniqueId);
    writer.int32(identity.version);
    writer.int32(identity.programCount);
    writer.int32(current);
    writer.zeros(kBankReservedBytes);
    if (bank.isChunk) {
        writer.int32(checkedSize(bank.chunk.size(), "the bank's chunk"));
        writer.append(bank.chunk);
    } else {
        for (const ProgramFile& program : bank.programs) {
            // The reader cuts a bank of values into records of equal length, which a chunk would
            // not keep to. Throwing midway is harmless to the caller, as the half-filled writer is
            // local.
            if (program.isChunk)
                throw RenderError("bank program '" + program.name +
                                  "' is an opaque chunk; a bank of values needs values");
            writeProgramRecord(writer, program, identity);
        }
    }
    // Each program record has patched its own size by now; this call covers the bank, which starts
    // at offset 0.
    writer.patchSize(0);
    // Called for its exception, not its result: patchSize cuts the length to 32 bits, and this
    // stops an oversized bank before it is returned.
    checkedSize(writer.size(), "the bank");
    return std::move(writer.bytes);
}

} // namespace plinkwell::render
