#include "dsp/BodyLanes.h"

#include "dsp/BodyLanesKernel.h"

#include <algorithm>

namespace plinkwell {

#if defined(__SSE2__)
void tickBodyLanesSse2(BodyLaneBank& bank, BodyLaneJob& job);
#endif
#if defined(__x86_64__)
void tickBodyLanesAvx2(BodyLaneBank& bank, BodyLaneJob& job);
#endif

namespace {

using OneLaneKernel = bodylane::Kernel<bodylane::OneLane>;

// The kernel one lane at a time, for processors without SSE2 and as the plainest form.
void tickBodyLanesOneLane(BodyLaneBank& bank, BodyLaneJob& job) {
    OneLaneKernel::tickLanes(bank, job);
}

// The one place where the instruction set is chosen.
LaneInstructions available() {
#if defined(__x86_64__)
    // Needed before the query below if this runs ahead of the runtime's own constructors, as for
    // an object with static storage.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return LaneInstructions::avx2;
#endif
#if defined(__SSE2__)
    return LaneInstructions::sse2;
#else
    return LaneInstructions::oneLane;
#endif
}

} // namespace

LaneInstructions BodyLanes::best() {
    return available();
}

BodyLanes::BodyLanes(BodyLaneBank& bank) : BodyLanes(bank, available()) {}

BodyLanes::BodyLanes(BodyLaneBank& lanesBank, LaneInstructions instructions) : bank(&lanesBank) {
    // A set the build or the processor lacks falls back to the next lower one.
    const LaneInstructions best = available();
    if (instructions == LaneInstructions::avx2 && best != LaneInstructions::avx2)
        instructions = best;
    if (instructions == LaneInstructions::sse2 && best == LaneInstructions::oneLane)
        instructions = best;
    chosen = instructions;
    kernel = &tickBodyLanesOneLane;
#if defined(__SSE2__)
    if (chosen == LaneInstructions::sse2)
        kernel = &tickBodyLanesSse2;
#endif
#if defined(__x86_64__)
    if (chosen == LaneInstructions::avx2)
        kernel = &tickBodyLanesAvx2;
#endif
}

void BodyLanes::run() {
    if (added == 0)
        return;
    if (added == 1) {
        // One voice: the lane alone, one lane wide (what BodyFilter::tick runs).
        const int l = lastLane;
        OneLaneKernel::tickGroup(*bank, l,
                                 {job.input + l, job.warp + l, job.morph + l, job.output + l},
                                 job.ticking + l, job.refreshDue + l);
    } else {
        kernel(*bank, job);
    }
    std::fill(std::begin(job.ticking), std::end(job.ticking), false);
    added = 0;
    bank->phase ^= 1;
}

} // namespace plinkwell
