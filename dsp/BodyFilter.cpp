#include "dsp/BodyFilter.h"

#include <algorithm>

namespace plinkwell {

BodyFilter::BodyFilter(int capacity)
    : sectionCapacity(std::max(capacity, 1)), activeOrder(sectionCapacity),
      setAValues(static_cast<std::size_t>(sectionCapacity), 0.0),
      setBValues(static_cast<std::size_t>(sectionCapacity), 0.0),
      coefficients(static_cast<std::size_t>(sectionCapacity), 0.0),
      stateBuffers{std::vector<double>(static_cast<std::size_t>(sectionCapacity), 0.0),
                   std::vector<double>(static_cast<std::size_t>(sectionCapacity), 0.0)} {}

BodyFilter::~BodyFilter() = default;

void BodyFilter::reset() {
    // The held-back state pass would only write state that is zeroed here.
    statePending = false;
    std::fill(stateBuffers[0].begin(), stateBuffers[0].end(), 0.0);
    std::fill(stateBuffers[1].begin(), stateBuffers[1].end(), 0.0);
}

void BodyFilter::settle() const {
    if (!statePending) {
        return;
    }
    // The latest tick read the buffer its parity now names and writes the other one.
    const double* older = stateBuffers[writeParity].data();
    double* newest = stateBuffers[writeParity ^ 1].data();
    const double* k = coefficients.data();
    const double warp = pendingWarp;
    double r = pendingOutput + warp * older[0];
    double carried = pendingOutput;
    for (int j = 1; j < activeOrder; ++j) {
        const double s = older[j - 1] - warp * r;
        newest[j] = s + warp * older[j] - k[j - 1] * carried;
        carried = carried - k[j - 1] * s;
        r = newest[j];
    }
    statePending = false;
}

void BodyFilter::loadState(const double* values, int count) {
    settle();
    std::vector<double>& read = stateBuffers[writeParity ^ 1];
    const int copied = std::min(count, sectionCapacity);
    for (int i = 1; i < copied; ++i) {
        read[static_cast<std::size_t>(i)] = values[i];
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
    if (copied <= 0) {
        return;
    }
    std::copy(values, values + copied, (toSetA ? setAValues : setBValues).begin());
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
        const auto index = static_cast<std::size_t>(i);
        const double a = setAValues[index];
        const double k = (a + (setBValues[index] - a) * morph) * coefficientGain;
        coefficients[index] = k;
        const double dNext = -warp * (d - e * k);
        s = s + d * k;
        e = e - d * k;
        d = dNext;
    }
    loopNormaliser = 1.0 / (1.0 - s);
}

} // namespace plinkwell
