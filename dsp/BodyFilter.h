#pragma once
// The body resonator: an all-pole lattice of up to `capacity` sections in which every unit
// delay is a first-order allpass with warp factor lambda (0.0001..0.999 in use), so that one
// coefficient set can be stretched along the frequency axis. The delay-free loop the
// allpasses create is resolved by a normaliser derived from the coefficients. The working
// coefficients are a morph between set A (morph 0) and set B (morph 1), scaled by a gain.
//
// Units: input and output are samples (doubles), lambda and morph are plain numbers.
// Invariants: 1 <= order <= capacity; update interval >= 1; element 0 of both state buffers
// stays 0 (tick never writes it); the parity says which buffer the next tick reads. Until
// the owner sets them, the order is the capacity and the update interval 1.
// A tick's state pass is held back and run inside the next tick (see tick); state() and the
// operations that depend on the state complete it first, so what they see is unchanged.
// Threads: everything runs on the audio thread (state() included, since it may complete the
// latest tick) except setUpdateInterval, which the parameter thread may call while the
// audio thread ticks.

#include "common/RelaxedAtomic.h"
#include "dsp/BodyLaneBank.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plinkwell {

class BodyFilter {
public:
    explicit BodyFilter(int capacity);
    // A filter of BodyLaneBank::capacity sections whose arrays live in one lane of a bank,
    // so that BodyLanes can tick it together with the filters of the other lanes.
    BodyFilter(BodyLaneBank& bank, int lane);
    // On the bank's lane when there is a bank, otherwise of its own with that capacity.
    BodyFilter(BodyLaneBank* bank, int lane, int capacity);
    virtual ~BodyFilter();

    BodyFilter(const BodyFilter&) = delete;
    BodyFilter& operator=(const BodyFilter&) = delete;

    // Zeroes both state buffers; coefficients, sets, gain, parity and tick counter stay.
    void reset();
    // Clamped to 1..capacity: the order derives from host values.
    void setOrder(int order);
    void setGain(double gain);
    // Clamped to >= 1. Written by the parameter thread while the audio thread ticks.
    void setUpdateInterval(int interval);
    // Copies values[0..count-1] into set A or set B; count is clamped to the capacity and
    // count <= 0 copies nothing. Elements from count on keep their values.
    void loadCoefficients(const double* values, int count, bool toSetA);
    // Stores the gain and derives the morphed coefficients, sigma and the loop normaliser.
    void computeCoefficients(double warp, double gain, double morph);
    // One output sample; refreshes the coefficients first on every update-interval-th tick,
    // on the first tick after refreshAtNextTick, and on any tick whose warp has moved so far
    // from the one of the latest refresh that sigma = 1 - warp^2 differs by more than
    // sigmaTolerance of its value (see below).
    double tick(double input, double warp, double morph);
    // Makes the next tick refresh the coefficients whatever its count. A note start asks for
    // it: coefficients derived for another warp than the one a tick uses give a normaliser
    // that does not fit, and the lattice then grows several times per sample until the next
    // refresh (up to seven ticks later with an update interval of 8).
    void refreshAtNextTick() { refreshForced = true; }

    int capacity() const { return sectionCapacity; }
    int order() const { return activeOrder; }
    double gain() const { return coefficientGain; }
    int updateInterval() const { return refreshInterval.load(); }
    double coefficient(int i) const { return coefficients[at(i)]; }
    double setA(int i) const { return setAValues[at(i)]; }
    double setB(int i) const { return setBValues[at(i)]; }
    double sigma() const { return warpComplement; }
    double norm() const { return loopNormaliser; }
    std::uint32_t tickCount() const { return ticks; }
    int parity() const { return writeParity; }
    // Element i of state buffer 0 or 1, as the latest tick left it.
    double state(int buffer, int i) const {
        settle();
        return stateBuffers[buffer & 1][at(i)];
    }
    // For analysis (the lattice's state map, its decay): sets elements 1..count-1 of the
    // buffer the next tick reads; element 0 stays 0. The audio path never calls it.
    void loadState(const double* values, int count);

    // Runs the latest tick's held-back state pass now (see tick); every operation that
    // reads the state or changes what that pass uses calls it first.
    void settle() const;

private:
    friend class BodyLanes;

    // Where element i of a section array lies: arrays of a filter on a bank lane are strided.
    std::ptrdiff_t at(int i) const { return static_cast<std::ptrdiff_t>(i) * stride; }
    // Whether a tick with this warp refreshes the coefficients first (see tick); BodyLanes
    // asks it for every lane, so both paths refresh alike.
    bool refreshDue(double warp) const;
    // On a bank lane: the bank slot that holds the buffer the next tick's held-back pass
    // reads (buffer `parity`).
    int olderSlot() const { return (writeParity ^ slotFlip) & 1; }
    template <bool Refresh, bool Pending> double fusedTick(double input, double warp, double morph);

    int sectionCapacity;
    int activeOrder;
    // The section arrays: in ownStorage with stride 1, or in a bank lane with its stride.
    std::vector<double> ownStorage;
    std::ptrdiff_t stride = 1;
    double* setAValues = nullptr;
    double* setBValues = nullptr;
    double* coefficients = nullptr; // k[0..order-1], morphed and scaled
    double* stateBuffers[2] = {nullptr, nullptr};
    // On a bank lane: the bank, the lane, and which bank slot holds state buffer 0 (buffer b
    // is in slot b ^ slotFlip).
    BodyLaneBank* laneBank = nullptr;
    int laneIndex = 0;
    int slotFlip = 0;
    int writeParity = 0; // 0: the next tick reads buffer 1 and writes buffer 0
    // The latest tick's state pass, held back until the next tick (or settle) runs it:
    // its output and warp; the coefficients and order it uses are the current ones.
    mutable bool statePending = false;
    double pendingOutput = 0.0;
    double pendingWarp = 0.0;
    double coefficientGain = 1.0;
    double warpComplement = 1.0; // sigma = 1 - lambda^2
    double loopNormaliser = 1.0; // 1 / (1 - S)
    // Written by the parameter thread ("Quality"), read once per tick by the audio thread.
    RelaxedAtomic<std::int32_t> refreshInterval{1};
    // Ticks since construction, never reset; unsigned so that it wraps after 2^32 ticks.
    std::uint32_t ticks = 0;
    bool refreshForced = false; // set by refreshAtNextTick, cleared by the next tick
};

// How far sigma may drift from the value of the latest refresh before a tick refreshes out
// of turn. The feedback pass uses this tick's warp with the sigma and normaliser of the
// latest refresh; when the warp has moved (a jump of "Warp" inside a short block, a fast warp
// LFO near the top of its range) the pair no longer fits it and the lattice grows instead of
// ringing: over the seven ticks an update interval of 8 leaves stale, a drift of 1% of sigma
// grew the output of the built-in and random sets by up to 1.2 times, 2% by 1.34, 5% by
// 1.96, and a warp jump from 0.79 to 0.999 by hundreds of times. Within 2% the refreshes
// stay those of the update interval for ordinary settings.
constexpr double sigmaTolerance = 0.02;

inline bool BodyFilter::refreshDue(double warp) const {
    if (refreshForced)
        return true;
    const double sigma = 1.0 - warp * warp;
    if (std::fabs(sigma - warpComplement) > sigmaTolerance * sigma)
        return true;
    const auto interval = static_cast<std::uint32_t>(refreshInterval.load());
    const std::uint32_t mask = interval - 1u;
    // 1 and 8 are the intervals in use: a mask avoids a division on every sample.
    if ((interval & mask) == 0u) {
        return (ticks & mask) == 0u;
    }
    return ticks % interval == 0u;
}

// Pipelined tick. The state pass of a tick only feeds the next tick, so it is held back and
// run in the next tick's loop, section by section, alongside that tick's refresh and
// feedback pass: section j's new state is written just before the feedback pass reads it.
// Each of the three passes is one serial recurrence through the sections; side by side in
// one loop the processor overlaps them instead of waiting on each in turn. Every value is
// computed by the same operations in the same order as three separate passes would.
inline double BodyFilter::tick(double input, double warp, double morph) {
    const bool refresh = refreshDue(warp);
    refreshForced = false;
    double output;
    if (statePending) {
        output = refresh ? fusedTick<true, true>(input, warp, morph)
                         : fusedTick<false, true>(input, warp, morph);
    } else {
        output = refresh ? fusedTick<true, false>(input, warp, morph)
                         : fusedTick<false, false>(input, warp, morph);
    }
    pendingOutput = output;
    pendingWarp = warp;
    statePending = true;
    writeParity ^= 1;
    ++ticks;
    return output;
}

// With Pending, first the held-back state pass of the previous tick (its output, its warp,
// the coefficients it used); then, when Refresh, this tick's coefficients; then this tick's
// feedback pass and output. Sections are visited in order, each pass's operations in the
// order of the separate passes.
template <bool Refresh, bool Pending>
inline double BodyFilter::fusedTick(double input, double warp, double morph) {
    // The previous tick read `older` and its new state goes to `newest`, which this tick
    // reads; this tick's own new state will go to `older`, in the next tick.
    const double* older = stateBuffers[writeParity];
    double* newest = stateBuffers[writeParity ^ 1];
    double* k = coefficients;
    const double* setA = setAValues;
    const double* setB = setBValues;
    const int order = activeOrder;
    const std::ptrdiff_t step = stride;

    // Previous tick's state pass: element 0 is never written.
    const double oldWarp = pendingWarp;
    double r = 0.0;
    double carried = 0.0;
    if constexpr (Pending) {
        r = pendingOutput + oldWarp * older[0];
        carried = pendingOutput;
    }

    // This tick's refresh, section 0; the coefficient it replaces is kept for the state
    // pass, which still needs the previous tick's coefficients.
    double e = 1.0;
    double loopSum = 0.0;
    double d = -warp;
    double replaced = k[0];
    const double gain = coefficientGain;
    if constexpr (Refresh) {
        warpComplement = 1.0 - warp * warp;
        const double a = setA[0];
        const double kNew = (a + (setB[0] - a) * morph) * gain;
        k[0] = kNew;
        const double dNext = -warp * (d - e * kNew);
        loopSum = loopSum + d * kNew;
        e = e - d * kNew;
        d = dNext;
    }

    // This tick's feedback pass, section 0.
    const double sigma = warpComplement;
    double w = sigma * newest[0];
    double acc = k[0] * w;
    double u = -acc;
    double v = 0.0;

    for (int j = 1; j < order; ++j) {
        const std::ptrdiff_t here = j * step;
        const std::ptrdiff_t before = here - step;
        if constexpr (Pending) {
            const double kOld = Refresh ? replaced : k[before];
            const double s = older[before] - oldWarp * r;
            newest[here] = s + oldWarp * older[here] - kOld * carried;
            carried = carried - kOld * s;
            r = newest[here];
        }
        if constexpr (Refresh) {
            replaced = k[here];
            const double a = setA[here];
            const double kNew = (a + (setB[here] - a) * morph) * gain;
            k[here] = kNew;
            const double dNext = -warp * (d - e * kNew);
            loopSum = loopSum + d * kNew;
            e = e - d * kNew;
            d = dNext;
        }
        const double wNext = sigma * newest[here] + warp * (k[before] * v - w);
        acc = acc + k[here] * wNext;
        v = u;
        u = u - k[here] * wNext;
        w = wNext;
    }
    if constexpr (Refresh) {
        loopNormaliser = 1.0 / (1.0 - loopSum);
    }
    statePending = false;
    return loopNormaliser * (input + acc);
}

} // namespace plinkwell
