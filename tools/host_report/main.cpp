// plinkwell-host-report: everything a host can read from a plug-in without playing it,
// printed as text in a fixed order: the record's fields, the identity strings, the canDo
// answers, the pins, every program's name, values (as bit patterns), display texts and
// chunk, and the display text of every parameter over a grid of values. Two builds of the
// plug-in that hosts cannot tell apart print the same bytes; the Windows tests compare the
// DLL's report (under wine) with the Linux module's.
//   plinkwell-host-report PLUGIN-FILE

#include "hosting/PluginInstance.h"
#include "hosting/PluginLibrary.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using plinkwell::PluginInstance;
using plinkwell::PluginLibrary;

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// 64-bit FNV-1a over a byte sequence.
std::uint64_t fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint8_t byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// Text between quotes with every byte outside printable ASCII shown as \xNN, so that
// stray bytes after a terminator or in a name cannot hide.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        }
    }
    return out + "\"";
}

void printChunk(const char* what, int program, const std::vector<std::uint8_t>& bytes) {
    std::printf("chunk %s %d: %zu bytes, fnv1a %016" PRIx64 "\n", what, program, bytes.size(),
                fnv1a(bytes));
}

void printParameters(PluginInstance& plugin) {
    for (VstInt32 index = 0; index < plugin.parameterCount(); ++index)
        std::printf("  parameter %2d %s value %08" PRIx32 " display %s label %s\n", index,
                    quoted(plugin.parameterName(index)).c_str(), bitsOf(plugin.parameter(index)),
                    quoted(plugin.parameterDisplay(index)).c_str(),
                    quoted(plugin.parameterLabel(index)).c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: plinkwell-host-report PLUGIN-FILE\n");
        return 2;
    }
    PluginLibrary library(argv[1]);
    if (!library.loaded()) {
        std::fprintf(stderr, "plinkwell-host-report: %s\n", library.error().c_str());
        return 1;
    }
    plinkwell::LoadReport load;
    std::unique_ptr<PluginInstance> plugin = PluginInstance::create(library, {}, &load);
    if (plugin == nullptr) {
        std::fprintf(stderr, "plinkwell-host-report: %s\n", load.error.c_str());
        return 1;
    }
    plugin->start(44100.0f, 512);

    const AEffect& record = *plugin->effect();
    std::printf("record: magic %08" PRIx32 " flags without the editor's %" PRId32
                " programs %" PRId32 " parameters %" PRId32 " inputs %" PRId32 " outputs %" PRId32
                " id %08" PRIx32 " version %" PRId32 " delay %" PRId32 " ioRatio %08" PRIx32 "\n",
                static_cast<std::uint32_t>(record.magic), record.flags & ~effFlagsHasEditor,
                record.numPrograms, record.numParams, record.numInputs, record.numOutputs,
                static_cast<std::uint32_t>(record.uniqueID), record.version, record.initialDelay,
                bitsOf(record.ioRatio));
    // On a line of its own, so that a comparison with a build without its editor can
    // leave it out.
    std::printf("editor: %d\n", (record.flags & effFlagsHasEditor) != 0 ? 1 : 0);
    std::printf("identity: effect %s vendor %s product %s vendor version %ld vst version %ld "
                "category %ld\n",
                quoted(plugin->effectName()).c_str(), quoted(plugin->vendorString()).c_str(),
                quoted(plugin->productString()).c_str(), static_cast<long>(plugin->vendorVersion()),
                static_cast<long>(plugin->vstVersion()), static_cast<long>(plugin->category()));
    for (const char* question :
         {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent",
          "receiveVstTimeInfo", "plugAsChannelInsert", "plugAsSend", "mixDryWet", "noRealTime",
          "1in2out", "2in2out", "bypass", "midiProgramNames", "hasCockosExtensions", ""})
        std::printf("canDo %s: %ld\n", quoted(question).c_str(),
                    static_cast<long>(plugin->canDo(question)));
    for (VstInt32 pin = 0; pin < 3; ++pin) {
        VstPinProperties in{}, out{};
        const long inAnswer = static_cast<long>(plugin->inputProperties(pin, in));
        const long outAnswer = static_cast<long>(plugin->outputProperties(pin, out));
        std::printf("pin %d: input %ld %s flags %d, output %ld %s flags %d\n", pin, inAnswer,
                    quoted(in.label).c_str(), in.flags, outAnswer, quoted(out.label).c_str(),
                    out.flags);
    }

    printChunk("bank", -1, plugin->chunk(false));
    for (VstInt32 program = 0; program < plugin->programCount(); ++program) {
        std::string indexedName;
        const bool named = plugin->programNameIndexed(program, indexedName);
        plugin->setProgram(program);
        std::printf("program %d: %s, indexed %d %s\n", program,
                    quoted(plugin->programName()).c_str(), named ? 1 : 0,
                    quoted(indexedName).c_str());
        printParameters(*plugin);
        printChunk("program", program, plugin->chunk(true));
    }

    // Display texts over a grid of values, on an "Init" program, each parameter put back
    // before the next one moves, plus a few values outside 0..1.
    constexpr int gridSteps = 1000;
    plugin->setProgram(8);
    for (VstInt32 index = 0; index < plugin->parameterCount(); ++index) {
        const float original = plugin->parameter(index);
        std::printf("grid %d %s:", index, quoted(plugin->parameterName(index)).c_str());
        for (int step = 0; step <= gridSteps; ++step) {
            plugin->setParameter(index, static_cast<float>(step) / static_cast<float>(gridSteps));
            std::printf(" %s", quoted(plugin->parameterDisplay(index)).c_str());
        }
        for (float outside : {-0.25f, 1.5f, 1e-7f, 0.99999994f}) {
            plugin->setParameter(index, outside);
            std::printf(" %s", quoted(plugin->parameterDisplay(index)).c_str());
        }
        std::printf("\n");
        plugin->setParameter(index, original);
    }
    return 0;
}
