#pragma once
// The state of up to eight voices' body filters side by side: the only place a body filter
// keeps its state. A BodyFilter is a view of one lane (every filter is: one built without a
// bank owns a bank of its own and views its lane 0), and BodyLanes ticks several lanes at
// once in vector lanes. Section arrays are laid out section-major, the eight lanes of one
// section next to each other, and each per-lane value is an array of eight, so that one
// vector load reads one section, or one value, of four (AVX2) or two (SSE2) voices.
//
// Also the per-sample record of which lanes tick with which inputs (BodyLaneJob). Both are
// plain data: the lane kernels, compiled for different instruction sets, read and write the
// arrays and call nothing of theirs. A lane's values are set by the filter built on it (its
// constructor starts the lane afresh); a lane no filter views holds zeros.
// Threads: the audio thread, except refreshInterval, which the parameter thread writes.

#include "common/RelaxedAtomic.h"

#include <cstdint>

namespace plinkwell {

struct BodyLaneBank {
    static constexpr int lanes = 8;
    static constexpr int capacity = 30;

    // Per section: the two coefficient sets, the working coefficients (morphed and scaled)
    // and the two state slots. Each filter maps its two state buffers onto the slots (buffer
    // b is in slot b ^ slotFlip, see BodyFilter::reset).
    alignas(64) double setA[capacity][lanes] = {};
    alignas(64) double setB[capacity][lanes] = {};
    alignas(64) double coefficients[capacity][lanes] = {};
    alignas(64) double state[2][capacity][lanes] = {};

    // Per lane, as the latest refresh left them: the gain of the coefficients, sigma =
    // 1 - warp^2, the warp itself (which the ticks use until the next refresh) and the loop
    // normaliser 1 / (1 - S).
    alignas(64) double gain[lanes] = {};
    alignas(64) double sigma[lanes] = {};
    alignas(64) double warp[lanes] = {};
    alignas(64) double norm[lanes] = {};
    // The latest tick's state pass, held back until the next tick (or settle) runs it: its
    // output and warp, and whether one is pending.
    alignas(64) double pendingOutput[lanes] = {};
    alignas(64) double pendingWarp[lanes] = {};
    bool statePending[lanes] = {};
    // Sections in use, 1..capacity.
    int order[lanes] = {};
    // Which state buffer the next tick writes (it reads the other one); flips every tick.
    int parity[lanes] = {};
    int slotFlip[lanes] = {};
    // Ticks since the filter was built, never reset; wraps after 2^32 ticks.
    std::uint32_t ticks[lanes] = {};
    // Set by refreshAtNextTick, cleared by the next tick.
    bool refreshForced[lanes] = {};
    // Ticks between coefficient refreshes ("Quality"): written by the parameter thread,
    // read once per tick by the audio thread.
    RelaxedAtomic<std::int32_t> refreshInterval[lanes];

    // The slot that holds the older state of every lane aligned to the bank, at its next
    // tick: a filter's reset aligns it, and BodyLanes flips this once per sample in which
    // bodies tick, as every sounding voice's body ticks once in such a sample.
    int phase = 0;
};

// One sample's tick of several lanes: which lanes tick, their inputs, whether each refreshes
// its coefficients first (BodyFilter::refreshDue), and their outputs. The bank's lanes that
// do not tick are left untouched; only a ticking lane's output means anything.
struct BodyLaneJob {
    static constexpr int lanes = BodyLaneBank::lanes;
    alignas(32) double input[lanes] = {};
    alignas(32) double warp[lanes] = {};
    alignas(32) double morph[lanes] = {};
    alignas(32) double output[lanes] = {};
    bool ticking[lanes] = {};
    bool refreshDue[lanes] = {};
};

} // namespace plinkwell
