// PlinkwellPlugin's programs: selecting one applies its values, names, copies, and the
// chunks that hand the records to the host and take them back.

#include "plugin/PlinkwellPlugin.h"

#include <cstddef>
#include <cstring>
#include <optional>

namespace plinkwell {

namespace {

// The order in which a program's values are applied.
constexpr int applyOrder[param::count] = {3,  4,  5,  15, 8,  13, 14, 12, 34, 9,  0,  25, 26,
                                          22, 21, 20, 1,  2,  19, 27, 28, 29, 30, 35, 6,  7,
                                          16, 17, 23, 24, 10, 18, 11, 31, 32, 33, 36, 37};

constexpr VstInt32 programChunkSize = sizeof(Program);
constexpr VstInt32 bankChunkSize = sizeof(Program) * programCount;

bool validProgram(VstInt32 index) {
    return index >= 0 && index < programCount;
}

// Copies a stored name, which a chunk may have left without its terminating zero.
void copyName(const char* name, char* text) {
    const std::size_t length = strnlen(name, programNameSize - 1);
    std::memcpy(text, name, length);
    text[length] = '\0';
}

// A record copied value by value, each read as the atomic word it is: a MIDI controller on
// the audio thread may be writing the current program's values meanwhile.
void copyRecord(const Program& source, Program& destination) {
    for (int i = 0; i < param::count; ++i)
        destination.values[i] = source.value(i);
    std::memcpy(destination.name, source.name, programNameSize);
}

// Value i of a record in a chunk's bytes (which need not be aligned for floats).
float chunkValue(const unsigned char* record, int i) {
    float value;
    std::memcpy(&value, record + i * sizeof(float), sizeof(float));
    return value;
}

// True when every value of `count` records passes formula::acceptedValue.
bool chunkAcceptable(const unsigned char* bytes, int count) {
    for (int p = 0; p < count; ++p)
        for (int i = 0; i < param::count; ++i)
            if (!formula::acceptedValue(i, chunkValue(bytes + p * sizeof(Program), i)))
                return false;
    return true;
}

// A record taken from a chunk's bytes, each value brought into its range and stored as an
// atomic word, for the same reason as above.
void storeRecord(const unsigned char* bytes, Program& record) {
    for (int i = 0; i < param::count; ++i)
        record.setValue(i, formula::acceptedValue(i, chunkValue(bytes, i)).value_or(0.0f));
    std::memcpy(record.name, bytes + offsetof(Program, name), programNameSize);
}

} // namespace

void PlinkwellPlugin::setProgram(VstInt32 program) {
    if (!validProgram(program))
        return;
    curProgram = program;
    // Each value is read just before it is applied: setParameter writes the current
    // program too, which brings the body types back snapped.
    for (int index : applyOrder)
        setParameter(index, programs[program].value(index));
}

void PlinkwellPlugin::setProgramName(char* name) {
    Program& current = programs[curProgram];
    std::memset(current.name, 0, programNameSize);
    std::strncpy(current.name, name, programNameSize - 1);
}

void PlinkwellPlugin::getProgramName(char* name) {
    copyName(programs[curProgram].name, name);
}

bool PlinkwellPlugin::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    if (!validProgram(index))
        return false;
    copyName(programs[index].name, text);
    return true;
}

bool PlinkwellPlugin::copyProgram(VstInt32 destination) {
    if (!validProgram(destination))
        return false;
    if (destination != curProgram) {
        const Program& source = programs[curProgram];
        for (int i = 0; i < param::count; ++i)
            programs[destination].setValue(i, source.value(i));
        std::memcpy(programs[destination].name, source.name, programNameSize);
    }
    return true;
}

// The host gets a copy made now, not the records themselves, so that it reads bytes that no
// other thread writes while it does.
VstInt32 PlinkwellPlugin::getChunk(void** data, bool isPreset) {
    if (isPreset) {
        copyRecord(programs[curProgram], chunkCopy[0]);
        *data = chunkCopy;
        return programChunkSize;
    }
    for (int p = 0; p < programCount; ++p)
        copyRecord(programs[p], chunkCopy[p]);
    *data = chunkCopy;
    return bankChunkSize;
}

// A chunk passes the same rule as every value (formula::acceptedValue), and is refused
// whole (0, no program changes) when any of its values is NaN or infinite: such a chunk is
// damaged, and a host told so keeps its project rather than one silently patched from the
// programs it replaced. Finite values outside their range are brought into it; names are
// taken as they are. The records are not applied: the live values change only when a
// program is selected or a parameter is set.
VstInt32 PlinkwellPlugin::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
    if (data == nullptr)
        return 0;
    if (byteSize != (isPreset ? programChunkSize : bankChunkSize))
        return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!chunkAcceptable(bytes, isPreset ? 1 : programCount))
        return 0;
    if (isPreset) {
        storeRecord(bytes, programs[curProgram]);
        return 1;
    }
    for (int p = 0; p < programCount; ++p)
        storeRecord(bytes + p * sizeof(Program), programs[p]);
    return 1;
}

} // namespace plinkwell
