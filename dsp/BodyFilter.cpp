#include "dsp/BodyFilter.h"

#include <algorithm>

namespace plinkwell {

namespace {
constexpr int sectionArrays = 5; // set A, set B, coefficients, two state buffers
} // namespace

BodyFilter::BodyFilter(int capacity) : BodyFilter(nullptr, 0, capacity) {}

BodyFilter::BodyFilter(BodyLaneBank& bank, int lane)
    : BodyFilter(&bank, lane, BodyLaneBank::capacity) {}

BodyFilter::BodyFilter(BodyLaneBank* bank, int lane, int capacity)
    : sectionCapacity(bank != nullptr ? BodyLaneBank::capacity : std::max(capacity, 1)),
      activeOrder(sectionCapacity) {
    if (bank == nullptr) {
        ownStorage.assign(static_cast<std::size_t>(sectionArrays * sectionCapacity), 0.0);
        double* base = ownStorage.data();
        setAValues = base;
        setBValues = base + sectionCapacity;
        coefficients = base + 2 * sectionCapacity;
        stateBuffers[0] = base + 3 * sectionCapacity;
        stateBuffers[1] = base + 4 * sectionCapacity;
        return;
    }
    const int l = std::clamp(lane, 0, BodyLaneBank::lanes - 1);
    laneBank = bank;
    laneIndex = l;
    stride = BodyLaneBank::lanes;
    setAValues = &bank->setA[0][l];
    setBValues = &bank->setB[0][l];
    coefficients = &bank->coefficients[0][l];
    stateBuffers[0] = &bank->state[0][0][l];
    stateBuffers[1] = &bank->state[1][0][l];
    for (int i = 0; i < sectionCapacity; ++i) {
        setAValues[at(i)] = setBValues[at(i)] = coefficients[at(i)] = 0.0;
        stateBuffers[0][at(i)] = stateBuffers[1][at(i)] = 0.0;
    }
}

BodyFilter::~BodyFilter() = default;

void BodyFilter::reset() {
    // The held-back state pass would only write state that is zeroed here.
    statePending = false;
    for (int i = 0; i < sectionCapacity; ++i) {
        stateBuffers[0][at(i)] = 0.0;
        stateBuffers[1][at(i)] = 0.0;
    }
    if (laneBank != nullptr) {
        // Both buffers are now zero, so which bank slot holds which cannot be seen: choose
        // the mapping that puts the older state in the slot of the bank's other aligned
        // lanes. Voices that start notes at different times then still tick their bodies
        // with one slot for all (BodyLanes needs no per-lane choice between the two).
        slotFlip = (writeParity ^ laneBank->phase) & 1;
        stateBuffers[0] = &laneBank->state[slotFlip][0][laneIndex];
        stateBuffers[1] = &laneBank->state[slotFlip ^ 1][0][laneIndex];
    }
}

void BodyFilter::settle() const {
    if (!statePending) {
        return;
    }
    // The latest tick read the buffer its parity now names and writes the other one.
    const double* older = stateBuffers[writeParity];
    double* newest = stateBuffers[writeParity ^ 1];
    const double* k = coefficients;
    const double warp = pendingWarp;
    double r = pendingOutput + warp * older[0];
    double carried = pendingOutput;
    for (int j = 1; j < activeOrder; ++j) {
        const std::ptrdiff_t here = at(j);
        const std::ptrdiff_t before = at(j - 1);
        const double s = older[before] - warp * r;
        newest[here] = s + warp * older[here] - k[before] * carried;
        carried = carried - k[before] * s;
        r = newest[here];
    }
    statePending = false;
}

void BodyFilter::loadState(const double* values, int count) {
    settle();
    double* read = stateBuffers[writeParity ^ 1];
    const int copied = std::min(count, sectionCapacity);
    for (int i = 1; i < copied; ++i) {
        read[at(i)] = values[i];
    }
}

void BodyFilter::setOrder(int order) {
    settle();
    activeOrder = std::clamp(order, 1, sectionCapacity);
}

void BodyFilter::setGain(double gain) {
    coefficientGain = gain;
}

void BodyFilter::setUpdateInterval(int interval) {
    refreshInterval.store(std::max(interval, 1));
}

void BodyFilter::loadCoefficients(const double* values, int count, bool toSetA) {
    const int copied = std::min(count, sectionCapacity);
    double* set = toSetA ? setAValues : setBValues;
    for (int i = 0; i < copied; ++i) {
        set[at(i)] = values[i];
    }
}

void BodyFilter::computeCoefficients(double warp, double gain, double morph) {
    settle();
    coefficientGain = gain;
    warpComplement = 1.0 - warp * warp;
    // Walk the sections once, tracking the delay-free loop's accumulated feedback S.
    double e = 1.0;
    double s = 0.0;
    double d = -warp;
    for (int i = 0; i < activeOrder; ++i) {
        const double a = setAValues[at(i)];
        const double k = (a + (setBValues[at(i)] - a) * morph) * coefficientGain;
        coefficients[at(i)] = k;
        const double dNext = -warp * (d - e * k);
        s = s + d * k;
        e = e - d * k;
        d = dNext;
    }
    loopNormaliser = 1.0 / (1.0 - s);
}

} // namespace plinkwell
