#pragma once
// Storage for the body filters of up to eight voices side by side, so that their ticks can
// run together in vector lanes (BodyLanes): every array is laid out section-major, the eight
// lanes of one section next to each other, so one vector load reads one section of four
// (AVX2) or two (SSE2) voices. A BodyFilter built on a lane of a bank keeps its coefficient
// sets, coefficients and both state buffers here, with a stride of `lanes`; everything else
// stays in the filter.
//
// Also the per-tick record the lane kernels work on (BodyLaneJob). Both are plain data with
// no inline functions, because the kernels are compiled for different instruction sets.
// Audio thread only.

namespace plinkwell {

struct BodyLaneBank {
    static constexpr int lanes = 8;
    static constexpr int capacity = 30;

    alignas(64) double setA[capacity][lanes] = {};
    alignas(64) double setB[capacity][lanes] = {};
    alignas(64) double coefficients[capacity][lanes] = {};
    // The two state slots of every lane. Each filter maps its two state buffers onto them
    // (which buffer in which slot is its own affair, see BodyFilter::reset).
    alignas(64) double state[2][capacity][lanes] = {};
    // The slot that holds the older state of every lane aligned to the bank, at its next
    // tick: a filter's reset aligns it, and BodyLanes flips this once per sample in which
    // bodies tick, as every sounding voice's body ticks once in such a sample.
    int phase = 0;
};

// One tick of several lanes. Masks are doubles whose bits are all set (yes) or all clear
// (no), ready for the vector selects; the flags below say the same for the kernel's choice
// of masks per register. Lanes that do not tick are left untouched.
struct BodyLaneJob {
    static constexpr int lanes = BodyLaneBank::lanes;
    BodyLaneBank* bank = nullptr;
    alignas(32) double input[lanes];
    alignas(32) double warp[lanes];
    alignas(32) double morph[lanes];
    alignas(32) double gain[lanes];
    alignas(32) double sigma[lanes]; // in: as the last refresh left it; out: after this tick
    alignas(32) double norm[lanes];  // likewise
    alignas(32) double pendingOutput[lanes]; // the held-back state pass of the last tick
    alignas(32) double pendingWarp[lanes];
    alignas(32) double order[lanes];         // as a double, for vector compares
    alignas(32) double refresh[lanes];       // mask: ticks, and its refresh is due
    alignas(32) double pending[lanes];       // mask: ticks, with a held-back state pass
    alignas(32) double olderIsSecond[lanes]; // mask: the older state is in slot 1
    alignas(32) double output[lanes];
    int sections[lanes];           // the order as an integer
    bool ticking[lanes];           // flags: ticks,
    bool refreshDue[lanes];        // refresh,
    bool statePending[lanes];      // pending,
    bool olderInSecondSlot[lanes]; // olderIsSecond
};

} // namespace plinkwell
