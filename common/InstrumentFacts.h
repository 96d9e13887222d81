#pragma once
// What the instrument publishes about itself to every adapter and tool, whatever the plug-in
// format: how many parameters and programs it has, the range each stored value lies in, and
// the byte layout of its program and bank chunks. A host-side tool (the renderer) reads these
// facts instead of the engine's formulas; the engine's own definitions are held to them by
// static asserts (engine/ParameterIndex.h, engine/Program.h).

#include <cstddef>

namespace plinkwell::facts {

constexpr int parameterCount = 38;
constexpr int programCount = 32;

// The two body-type parameters ("BdyType1", "BdyType2"), stored snapped to the middle of
// their twelfth steps.
constexpr int bodyTypeParameters[] = {25, 26};
// The stored value of a body type set to 1: the middle of a thirteenth step, 12.5 times the
// float nearest 1/12.
constexpr float bodyTypeHighest = 12.5f * 0.0833333358f;

// The range the instrument stores a parameter's value in. Every value it hands out
// (parameter reads, chunks, saved programs) lies inside, so anything it saved loads back
// exactly; a finite value from outside is brought into it.
struct StoredRange {
    float lowest;
    float highest;
};

constexpr StoredRange storedRange(int index) {
    for (int bodyType : bodyTypeParameters)
        if (index == bodyType)
            return {0.0f, bodyTypeHighest};
    return {0.0f, 1.0f};
}

// A program chunk is one record; a bank chunk is programCount records back to back. A record
// holds the parameterCount values as little-endian 32-bit floats in parameter order, then a
// zero-terminated name of at most programNameSize - 1 bytes (a chunk from outside may lack
// the zero).
constexpr int programNameSize = 24;
constexpr std::size_t programValuesOffset = 0;
constexpr std::size_t programNameOffset = parameterCount * sizeof(float);
constexpr std::size_t programRecordSize = programNameOffset + programNameSize;
constexpr std::size_t bankChunkSize = programRecordSize * programCount;

static_assert(programRecordSize == 176);

} // namespace plinkwell::facts
