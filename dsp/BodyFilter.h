#pragma once
// The body resonator: an all-pole lattice of up to `capacity` sections in which every unit
// delay is a first-order allpass with warp factor lambda (0.0001..0.999 in use), so that one
// coefficient set can be stretched along the frequency axis. The delay-free loop the
// allpasses create is resolved by a normaliser derived from the coefficients. The working
// coefficients are a morph between set A (morph 0) and set B (morph 1), scaled by a gain.
//
// A refresh derives the coefficients, sigma = 1 - lambda^2 and the normaliser for one warp,
// and the ticks up to the next refresh run the lattice with that warp: together they are a
// stable filter (for coefficients of magnitude below 1, whatever the warp), which a tick
// that paired them with its own warp is not; its normaliser no longer resolves the loop
// and the lattice grows. Between refreshes the warp in use lags the one asked for, as the
// morph does.
//
// A view of one lane of a BodyLaneBank, where all of its state lives (so that BodyLanes can
// tick it together with the filters of the other lanes); a filter built without a bank owns
// a bank of its own and views its lane 0. One filter per lane: building a filter on a lane
// starts the lane afresh. The arithmetic is BodyLanesKernel.h's, one lane wide.
//
// Units: input and output are samples (doubles), lambda and morph are plain numbers.
// Invariants: 1 <= order <= capacity <= BodyLaneBank::capacity; update interval >= 1;
// element 0 of both state buffers stays 0 (tick never writes it); the parity says which
// buffer the next tick reads. Until the owner sets them, the order is the capacity and the
// update interval 1.
// A tick's state pass is held back and run inside the next tick (see BodyLanesKernel.h);
// state() and the operations that depend on the state complete it first, so what they see
// is unchanged.
// Threads: everything runs on the audio thread (state() included, since it may complete the
// latest tick) except setUpdateInterval, which the parameter thread may call while the
// audio thread ticks.

#include "dsp/BodyLaneBank.h"
#include "dsp/BodyLanesKernel.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace plinkwell {

class BodyFilter {
public:
    // A filter of its own, of at most BodyLaneBank::capacity sections.
    explicit BodyFilter(int capacity);
    // A filter of BodyLaneBank::capacity sections on the bank's lane (0..7).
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
    // One output sample; refreshes the coefficients first when refreshDue(warp).
    double tick(double input, double warp, double morph);
    // Whether a tick with this warp refreshes the coefficients first: on every
    // update-interval-th tick, on the first tick after refreshAtNextTick, and on any tick
    // whose warp has moved so far from the one of the latest refresh that sigma = 1 - warp^2
    // differs by more than sigmaTolerance of its value (see below). BodyLanes asks it for
    // every lane it ticks.
    bool refreshDue(double warp) const;
    // Makes the next tick refresh the coefficients whatever its count. A note start asks for
    // it, so that its first tick runs with its own warp and morph (the smoothed warp, the
    // warp LFO and the filter envelope) rather than with those of the note start's refresh.
    void refreshAtNextTick() { bank->refreshForced[lane] = true; }

    int capacity() const { return sectionCapacity; }
    int order() const { return bank->order[lane]; }
    double gain() const { return bank->gain[lane]; }
    int updateInterval() const { return bank->refreshInterval[lane].load(); }
    double coefficient(int i) const { return bank->coefficients[i][lane]; }
    double setA(int i) const { return bank->setA[i][lane]; }
    double setB(int i) const { return bank->setB[i][lane]; }
    double sigma() const { return bank->sigma[lane]; }
    // The warp of the latest refresh: the one the ticks use until the next refresh.
    double warp() const { return bank->warp[lane]; }
    double norm() const { return bank->norm[lane]; }
    std::uint32_t tickCount() const { return bank->ticks[lane]; }
    int parity() const { return bank->parity[lane]; }
    // Element i of state buffer 0 or 1, as the latest tick left it.
    double state(int buffer, int i) const {
        settle();
        return bank->state[slotOf(buffer)][i][lane];
    }
    // For analysis (the lattice's state map, its decay): sets elements 1..count-1 of the
    // buffer the next tick reads; element 0 stays 0. The audio path never calls it.
    void loadState(const double* values, int count);

    // Runs the latest tick's held-back state pass now; every operation that reads the state
    // or changes what that pass uses calls it first.
    void settle() const;

private:
    using OneLaneKernel = bodylane::Kernel<bodylane::OneLane>;

    // The bank slot that holds state buffer `buffer`.
    int slotOf(int buffer) const { return (buffer ^ bank->slotFlip[lane]) & 1; }

    std::unique_ptr<BodyLaneBank> ownBank; // only for a filter built without a bank
    BodyLaneBank* bank;
    int lane;
    int sectionCapacity;
};

// How far sigma of the warp asked for may drift from the value of the latest refresh before
// a tick refreshes out of turn: it bounds how far the warp in use lags behind (why 2%:
// docs/decisions.md, "The body's out-of-turn refresh").
constexpr double sigmaTolerance = 0.02;

inline bool BodyFilter::refreshDue(double warp) const {
    if (bank->refreshForced[lane])
        return true;
    const double sigma = OneLaneKernel::sigmaOf(warp);
    if (std::fabs(sigma - bank->sigma[lane]) > sigmaTolerance * sigma)
        return true;
    const auto interval = static_cast<std::uint32_t>(bank->refreshInterval[lane].load());
    const std::uint32_t mask = interval - 1u;
    // 1 and 8 are the intervals in use: a mask avoids a division on every sample.
    if ((interval & mask) == 0u) {
        return (bank->ticks[lane] & mask) == 0u;
    }
    return bank->ticks[lane] % interval == 0u;
}

inline double BodyFilter::tick(double input, double warp, double morph) {
    const bool ticking = true;
    const bool refresh = refreshDue(warp);
    double output;
    OneLaneKernel::tickGroup(*bank, lane, {&input, &warp, &morph, &output}, &ticking, &refresh);
    return output;
}

} // namespace plinkwell
