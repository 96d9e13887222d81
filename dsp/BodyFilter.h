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
// Threads: everything runs on the audio thread except setUpdateInterval, which the
// parameter thread may call while the audio thread ticks.

#include "common/RelaxedAtomic.h"

#include <cstdint>
#include <vector>

namespace plinkwell {

class BodyFilter {
public:
    explicit BodyFilter(int capacity);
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
    // One output sample; refreshes the coefficients first on every update-interval-th tick.
    double tick(double input, double warp, double morph);

    int capacity() const { return sectionCapacity; }
    int order() const { return activeOrder; }
    double gain() const { return coefficientGain; }
    int updateInterval() const { return refreshInterval.load(); }
    double coefficient(int i) const { return coefficients[static_cast<std::size_t>(i)]; }
    double setA(int i) const { return setAValues[static_cast<std::size_t>(i)]; }
    double setB(int i) const { return setBValues[static_cast<std::size_t>(i)]; }
    double sigma() const { return warpComplement; }
    double norm() const { return loopNormaliser; }
    std::uint32_t tickCount() const { return ticks; }
    int parity() const { return writeParity; }
    // Element i of state buffer 0 or 1.
    double state(int buffer, int i) const {
        return stateBuffers[buffer & 1][static_cast<std::size_t>(i)];
    }
    // For analysis (the lattice's state map, its decay): sets elements 1..count-1 of the
    // buffer the next tick reads; element 0 stays 0. The audio path never calls it.
    void loadState(const double* values, int count);

private:
    bool refreshDue() const;

    int sectionCapacity;
    int activeOrder;
    std::vector<double> setAValues;
    std::vector<double> setBValues;
    std::vector<double> coefficients; // k[0..order-1], morphed and scaled
    std::vector<double> stateBuffers[2];
    int writeParity = 0; // 0: the next tick reads buffer 1 and writes buffer 0
    double coefficientGain = 1.0;
    double warpComplement = 1.0; // sigma = 1 - lambda^2
    double loopNormaliser = 1.0; // 1 / (1 - S)
    // Written by the parameter thread ("Quality"), read once per tick by the audio thread.
    RelaxedAtomic<std::int32_t> refreshInterval{1};
    // Ticks since construction, never reset; unsigned so that it wraps after 2^32 ticks.
    std::uint32_t ticks = 0;
};

inline bool BodyFilter::refreshDue() const {
    const auto interval = static_cast<std::uint32_t>(refreshInterval.load());
    const std::uint32_t mask = interval - 1u;
    // 1 and 8 are the intervals in use: a mask avoids a division on every sample.
    if ((interval & mask) == 0u) {
        return (ticks & mask) == 0u;
    }
    return ticks % interval == 0u;
}

inline double BodyFilter::tick(double input, double warp, double morph) {
    if (refreshDue()) {
        computeCoefficients(warp, coefficientGain, morph);
    }
    const double* read = stateBuffers[writeParity ^ 1].data();
    double* write = stateBuffers[writeParity].data();
    const double* k = coefficients.data();
    const int order = activeOrder;
    const double sigma = warpComplement;

    // Feedback from the old state through the warped sections.
    double w = sigma * read[0];
    double acc = k[0] * w;
    double u = -acc;
    double v = 0.0;
    for (int j = 1; j < order; ++j) {
        const double wNext = sigma * read[j] + warp * (k[j - 1] * v - w);
        acc = acc + k[j] * wNext;
        v = u;
        u = u - k[j] * wNext;
        w = wNext;
    }
    const double output = loopNormaliser * (input + acc);

    // New state; element 0 is never written.
    double r = output + warp * read[0];
    double carried = output;
    for (int j = 1; j < order; ++j) {
        const double s = read[j - 1] - warp * r;
        write[j] = s + warp * read[j] - k[j - 1] * carried;
        carried = carried - k[j - 1] * s;
        r = write[j];
    }

    writeParity ^= 1;
    ++ticks;
    return output;
}

} // namespace plinkwell
