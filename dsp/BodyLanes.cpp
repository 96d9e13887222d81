/*
 * Gathers the state of up to eight filters into one BodyLaneJob of parallel arrays, hands it to a
 * kernel picked at construction, then scatters the results back. For each sample the caller makes
 * its add calls, then one run, then reads outputs. The list empties on every run, so a voice that
 * keeps sounding must be added again. The job persists between runs, so idle lanes still hold old
 * values and depend on cleared masks to leave their bank data unchanged.
 */
#include "dsp/BodyLanes.h"

#include "dsp/BodyLanesKernel.h"

#include <bit>
#include <cstdint>

namespace plinkwell {

#if defined(__SSE2__)
void tickBodyLanesSse2(BodyLaneJob& job);
#endif
#if defined(__x86_64__)
void tickBodyLanesAvx2(BodyLaneJob& job);
#endif

namespace {

// The kernel one lane at a time, for processors without SSE2 and as the plainest form.
struct OneLane {
    using V = double;
    // With one lane per register, a ticking lane with a held-back state pass always counts as
    // full, and its older slot trivially matches.
    static constexpr int width = 1;
    static V load(const double* p) { return *p; }
    static void store(double* p, V v) { *p = v; }
    static V set1(double x) { return x; }
    static V add(V a, V b) { return a + b; }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, V b) { return a * b; }
    static V div(V a, V b) { return a / b; }
    static V neg(V a) { return -a; }
    static V both(V m, V n) {
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(m) &
                                     std::bit_cast<std::uint64_t>(n));
    }
    // The order test relies on strictness: for a lane of order 3, section 2 gives 2 < 3, set, and
    // section 3 gives 3 < 3, clear.
    static V less(V a, V b) { return mask(a < b); }
    static V select(V m, V a, V b) { return std::bit_cast<std::uint64_t>(m) != 0 ? a : b; }
    // All bits set reads as a NaN, so masks may be combined and selected on but never used in
    // arithmetic.
    static V mask(bool yes) { return std::bit_cast<double>(yes ? ~std::uint64_t{0} : 0); }
};

void tickBodyLanesOneLane(BodyLaneJob& job) {
    tickLanes<OneLane>(job);
}

double mask(bool yes) {
    return OneLane::mask(yes);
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

BodyLanes::BodyLanes(BodyLaneBank& bank, LaneInstructions instructions) {
    // A set the build or the processor lacks falls back to the next lower one.
    const LaneInstructions best = available();
    if (instructions == LaneInstructions::avx2 && best != LaneInstructions::avx2)
        instructions = best;
    if (instructions == LaneInstructions::sse2 && best == LaneInstructions::oneLane)
        instructions = best;
    chosen = instructions;
    // Set first so the pointer is valid in every build; the branches below replace it only with
    // kernels this build declares.
    kernel = &tickBodyLanesOneLane;
#if defined(__SSE2__)
    if (chosen == LaneInstructions::sse2)
        kernel = &tickBodyLanesSse2;
#endif
#if defined(__x86_64__)
    if (chosen == LaneInstructions::avx2)
        kernel = &tickBodyLanesAvx2;
#endif
    job.bank = &bank;
    for (int l = 0; l < BodyLaneBank::lanes; ++l) {
        job.input[l] = job.warp[l] = job.morph[l] = job.gain[l] = 0.0;
        // Order 1 keeps a never-used lane out of every later section, since 1 < 1 is already
        // false.
        job.sigma[l] = job.norm[l] = job.order[l] = 1.0;
        job.pendingOutput[l] = job.pendingWarp[l] = job.output[l] = 0.0;
        job.refresh[l] = job.pending[l] = job.olderIsSecond[l] = mask(false);
        job.sections[l] = 1;
        job.ticking[l] = job.refreshDue[l] = job.statePending[l] = false;
        job.olderInSecondSlot[l] = false;
    }
}

// The lane index is not checked, and the filter must stay alive until the next run, which uses the
// stored pointer.
void BodyLanes::add(int lane, BodyFilter& filter, double input, double warp, double morph) {
    filters[lane] = &filter;
    job.input[lane] = input;
    job.warp[lane] = warp;
    job.morph[lane] = morph;
    ++added;
    lastLane = lane;
}

void BodyLanes::run() {
    BodyLaneBank& bank = *job.bank;
    if (added == 0)
        return;
    if (added == 1) {
        // One voice: the scalar tick, with nothing to gather.
        BodyFilter& filter = *filters[lastLane];
        job.output[lastLane] =
            filter.tick(job.input[lastLane], job.warp[lastLane], job.morph[lastLane]);
        filters[lastLane] = nullptr;
        added = 0;
        bank.phase ^= 1;
        return;
    }
    for (int l = 0; l < BodyLaneBank::lanes; ++l) {
        BodyFilter* filter = filters[l];
        job.ticking[l] = filter != nullptr;
        if (filter == nullptr) {
            // Clear masks make the kernel write an idle lane's old state and coefficients back
            // unchanged when a neighbour in its register ticks.
            job.refresh[l] = job.pending[l] = mask(false);
            job.refreshDue[l] = job.statePending[l] = false;
            continue;
        }
        job.refreshDue[l] = filter->refreshDue(job.warp[l]);
        job.statePending[l] = filter->statePending;
        job.refresh[l] = mask(job.refreshDue[l]);
        job.pending[l] = mask(job.statePending[l]);
        job.olderInSecondSlot[l] = filter->olderSlot() == 1;
        job.olderIsSecond[l] = mask(job.olderInSecondSlot[l]);
        job.sections[l] = filter->activeOrder;
        // The same order as a double, for the vector comparison; the integer sets the loop length.
        // Orders 8 and 12 together loop to 12, the first lane masked from section 8 on.
        job.order[l] = static_cast<double>(filter->activeOrder);
        job.gain[l] = filter->coefficientGain;
        job.sigma[l] = filter->warpComplement;
        job.norm[l] = filter->loopNormaliser;
        job.pendingOutput[l] = filter->pendingOutput;
        job.pendingWarp[l] = filter->pendingWarp;
    }
    kernel(job);
    for (int l = 0; l < BodyLaneBank::lanes; ++l) {
        BodyFilter* filter = filters[l];
        if (filter == nullptr)
            continue;
        // What BodyFilter::tick does after its loop.
        filter->warpComplement = job.sigma[l];
        filter->loopNormaliser = job.norm[l];
        // This tick's output and warp feed the state pass that the next tick performs, hence the
        // pending flag.
        filter->pendingOutput = job.output[l];
        filter->pendingWarp = job.warp[l];
        filter->statePending = true;
        filter->refreshForced = false;
        filter->writeParity ^= 1;
        ++filter->ticks;
        filters[l] = nullptr;
    }
    added = 0;
    // One flip per run that ticked something, matching the single writeParity flip of each filter
    // above.
    bank.phase ^= 1;
}

} // namespace plinkwell
