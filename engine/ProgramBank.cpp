// The program records, their copies and the chunks that carry them.

#include "engine/ProgramBank.h"

#include "engine/ParameterFormulas.h"

#include <cstring>

namespace plinkwell {

namespace {

// A record copied value by value, each read as the atomic word it is: a MIDI controller on
// the audio thread may be writing the current program's values meanwhile.
void copyRecord(const Program& source, Program& destination) {
    for (int i = 0; i < param::count; ++i)
        destination.setValue(i, source.value(i));
    std::memcpy(destination.name, source.name, programNameSize);
}

// Value i of a record in a chunk's bytes (which need not be aligned for floats).
float chunkValue(const unsigned char* record, int i) {
    float value;
    std::memcpy(&value, record + facts::programValuesOffset + i * sizeof(float), sizeof(float));
    return value;
}

// True when every value of `count` records passes formula::acceptedValue.
bool chunkAcceptable(const unsigned char* bytes, int count) {
    for (int p = 0; p < count; ++p)
        for (int i = 0; i < param::count; ++i)
            if (!formula::acceptedValue(i, chunkValue(bytes + p * facts::programRecordSize, i)))
                return false;
    return true;
}

// A record taken from a chunk's bytes, each value brought into its range and stored as an
// atomic word, for the same reason as above.
void storeRecord(const unsigned char* bytes, Program& record) {
    for (int i = 0; i < param::count; ++i)
        record.setValue(i, formula::acceptedValue(i, chunkValue(bytes, i)).value_or(0.0f));
    std::memcpy(record.name, bytes + facts::programNameOffset, programNameSize);
}

} // namespace

ProgramBank::ProgramBank() {
    for (Program& record : records) {
        for (int i = 0; i < param::count; ++i)
            record.setValue(i, defaultProgramValues[i]);
        std::memset(record.name, 0, programNameSize);
        std::strcpy(record.name, "Init");
    }
}

bool ProgramBank::select(int index) {
    if (!validIndex(index))
        return false;
    currentIndex = index;
    return true;
}

void ProgramBank::renameCurrent(const char* name) {
    Program& record = records[current()];
    std::memset(record.name, 0, programNameSize);
    std::strncpy(record.name, name, programNameSize - 1);
}

void ProgramBank::copyName(int index, char* text) const {
    const char* name = records[index].name;
    const std::size_t length = strnlen(name, programNameSize - 1);
    std::memcpy(text, name, length);
    text[length] = '\0';
}

bool ProgramBank::copyCurrentTo(int destination) {
    if (!validIndex(destination))
        return false;
    if (destination != current())
        copyRecord(records[current()], records[destination]);
    return true;
}

std::size_t ProgramBank::chunk(bool preset, void** data) {
    *data = chunkCopy;
    if (preset) {
        copyRecord(records[current()], chunkCopy[0]);
        return facts::programRecordSize;
    }
    for (int p = 0; p < programCount; ++p)
        copyRecord(records[p], chunkCopy[p]);
    return facts::bankChunkSize;
}

bool ProgramBank::restoreChunk(const void* data, std::size_t byteSize, bool preset) {
    if (data == nullptr)
        return false;
    if (byteSize != (preset ? facts::programRecordSize : facts::bankChunkSize))
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (!chunkAcceptable(bytes, preset ? 1 : programCount))
        return false;
    if (preset) {
        storeRecord(bytes, records[current()]);
        return true;
    }
    for (int p = 0; p < programCount; ++p)
        storeRecord(bytes + p * facts::programRecordSize, records[p]);
    return true;
}

} // namespace plinkwell
