#pragma once
// The VST 2 preset files hosts exchange: .fxp holds one program, .fxb a bank of them. Each
// comes as a list of parameter values ("FxCk" / "FxBk") or as the plug-in's opaque chunk
// ("FPCh" / "FBCh"). Every field is big-endian, floats included. Readers accept all four forms
// and check the magic values, the byte-size field against the file's length, the plug-in id
// and the parameter and program counts before returning anything; writers produce the
// parameter-list forms (a bank as version 2, carrying the current program). Every failure is
// a RenderError naming the file and the problem.

#include "tools/render/core/AtomicOutput.h"

#include <cstdint>
#include <string>
#include <vector>

namespace plinkwell::render {

struct ProgramFile {                  // one .fxp
    std::string name;                 // at most 27 characters
    std::vector<float> values;        // "FxCk": parameter values in index order
    std::vector<unsigned char> chunk; // "FPCh": the opaque chunk
    bool isChunk = false;
};

struct BankFile {                      // one .fxb
    std::vector<ProgramFile> programs; // "FxBk"
    std::vector<unsigned char> chunk;  // "FBCh"
    bool isChunk = false;
    int currentProgram = -1; // from a version-2 bank, else -1
};

// What a file must match: the plug-in's id, version and counts as its record reports them.
struct PluginIdentity {
    std::int32_t uniqueId;
    std::int32_t version;
    int parameterCount;
    int programCount;
    std::string pluginName = "Plinkwell"; // for messages: "has 12 parameters, Plinkwell has 38"
};

// A four-character code as the interface stores it: the first character in the high byte.
constexpr std::int32_t fourCharacterCode(const char (&text)[5]) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}

inline constexpr std::size_t kMaxProgramNameLength = 27; // the name field is 28 bytes with its zero
inline constexpr std::size_t kMaxPresetFileBytes = 64u << 20; // refuse anything larger unread

// Readers: RenderError for a missing or unreadable file, a wrong magic value, a byte-size
// field that disagrees with the length, a file made for another plug-in ("preset.fxp: made
// for plug-in 'ABCD', not 'PLWN'"), a wrong count ("preset.fxp: has 12 parameters, Plinkwell
// has 38"), a parameter value that is not a finite number, or a truncated file. Finite values
// outside 0..1 are passed on as they are.
ProgramFile readProgramFile(const std::string& path, const PluginIdentity& expected);
BankFile readBankFile(const std::string& path, const PluginIdentity& expected);
ProgramFile decodeProgramFile(const std::vector<unsigned char>& bytes,
                              const PluginIdentity& expected, const std::string& nameForErrors);
BankFile decodeBankFile(const std::vector<unsigned char>& bytes, const PluginIdentity& expected,
                        const std::string& nameForErrors);

// Writers: "FxCk" for a program of values, "FPCh" for a program with isChunk set; "FxBk"
// version 2 for a bank of value programs (currentProgram -1 is written as 0), "FBCh" for a
// bank with isChunk set. Names longer than 27 characters are cut to 27. RenderError when the
// counts do not match the identity (a program's values, a bank's programs).
std::vector<unsigned char> encodeProgramFile(const ProgramFile& program,
                                             const PluginIdentity& identity);
std::vector<unsigned char> encodeBankFile(const BankFile& bank, const PluginIdentity& identity);

// writeFileAtomically(path, bytes) (AtomicOutput.h) puts encoded files on disk.

} // namespace plinkwell::render
