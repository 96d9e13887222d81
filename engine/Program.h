#pragma once
// One stored program: the 38 parameter values in index order and a zero-terminated name.
// The same 176 bytes are a program chunk, and the 32 records back to back a bank chunk, so
// the layout is the one the instrument publishes (common/InstrumentFacts.h): little-endian
// floats, then 24 name bytes.

#include "common/InstrumentFacts.h"
#include "engine/ParameterIndex.h"

#include <atomic>
#include <bit>
#include <cstddef>

namespace plinkwell {

constexpr int programNameSize = facts::programNameSize; // at most 23 characters and a zero
constexpr int programCount = facts::programCount;

struct Program {
    float values[param::count];
    char name[programNameSize];

    // A value of the current program may be written by a MIDI controller on the audio
    // thread while another thread reads the record, so values are accessed as relaxed
    // atomic words.
    float value(int index) const {
        return std::atomic_ref<const float>(values[index]).load(std::memory_order_relaxed);
    }
    void setValue(int index, float v) {
        std::atomic_ref<float>(values[index]).store(v, std::memory_order_relaxed);
    }
};

static_assert(std::endian::native == std::endian::little, "chunks are little-endian records");
static_assert(sizeof(Program) == facts::programRecordSize);
static_assert(offsetof(Program, values) == facts::programValuesOffset);
static_assert(offsetof(Program, name) == facts::programNameOffset);
static_assert(std::atomic_ref<float>::is_always_lock_free);

// The values of a new record ("Init").
extern const float defaultProgramValues[param::count];

} // namespace plinkwell
