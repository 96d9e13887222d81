#pragma once
// The instrument's 32 programs, whatever the plug-in format: the records, which one is
// current, the factory presets, copy and rename, and the program and bank chunks in the
// published layout (common/InstrumentFacts.h). Selecting a program here only makes it the
// current one; applying its values to the sound is the owner's job, in applyOrder, through
// its own parameter path (which stores each value back, snapped, into the current record).
//
// Threads: any thread the host uses for programs and chunks. A value of the current record
// may be written meanwhile by the audio thread (a MIDI controller), so values are read and
// written as atomic words; nothing locks.

#include "common/RelaxedAtomic.h"
#include "engine/Program.h"

#include <cstddef>

namespace plinkwell {

class ProgramBank {
public:
    // The order in which a program's values are applied when it is selected.
    static constexpr int applyOrder[param::count] = {
        3,  4,  5,  15, 8,  13, 14, 12, 34, 9,  0,  25, 26, 22, 21, 20, 1,  2,  19,
        27, 28, 29, 30, 35, 6,  7,  16, 17, 23, 24, 10, 18, 11, 31, 32, 33, 36, 37};

    // Every record "Init", with the default values; program 0 current.
    ProgramBank();

    static bool validIndex(int index) { return index >= 0 && index < programCount; }

    // The eight factory presets into programs 0..7 (values 0..36 and names; "Quality"
    // keeps what the record has).
    void loadFactoryPresets();

    int current() const { return currentIndex.load(); }
    // Makes `index` the current program; false (and no change) outside 0..31.
    bool select(int index);
    // Selects `index` and applies its values in applyOrder through `setParameter(index,
    // value)`, the caller's own parameter path. Each value is read just before it is
    // applied: that path stores the value back into the current program, which brings the
    // body types back snapped.
    template <typename SetParameter> bool selectAndApply(int index, SetParameter&& setParameter) {
        if (!select(index))
            return false;
        for (int parameter : applyOrder)
            setParameter(parameter, value(index, parameter));
        return true;
    }
    const Program& program(int index) const { return records[index]; }
    float value(int program, int index) const { return records[program].value(index); }
    // Stores a value of the current record (the value the instrument stored, snapped).
    void storeCurrentValue(int index, float stored) { records[current()].setValue(index, stored); }

    // The current record's new name, cut to 23 characters.
    void renameCurrent(const char* name);
    // The name of program `index`, zero-terminated (a chunk may have left it without its
    // zero); `text` takes programNameSize bytes.
    void copyName(int index, char* text) const;
    // Copies the current record over `destination`; false outside 0..31.
    bool copyCurrentTo(int destination);

    // A copy of the current record (preset) or of all 32 (bank), made now, so that the
    // caller reads bytes that no other thread writes while it does. The copy stays valid
    // until the next call. Returns its size in bytes.
    std::size_t chunk(bool preset, void** data);
    // Takes a chunk of exactly the size chunk() gives: into the current record (preset) or
    // all 32. Finite values outside their range are brought into it and names are taken as
    // they are; a chunk of the wrong size, or holding a NaN or an infinity, is refused whole
    // (false, nothing changes): such a chunk is damaged, and a host told so keeps its project
    // rather than one silently patched from the programs it replaced. The records are not
    // applied to the sound.
    bool restoreChunk(const void* data, std::size_t byteSize, bool preset);

private:
    Program records[programCount];
    // What chunk() hands out. Written by chunk and read by its caller, on the host's thread;
    // the audio thread never touches it.
    Program chunkCopy[programCount];
    RelaxedAtomic<int> currentIndex{0};
};

} // namespace plinkwell
