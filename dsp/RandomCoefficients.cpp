#include "dsp/RandomCoefficients.h"

#include "dsp/Random.h"

namespace plinkwell {

namespace {
constexpr int drawResolution = 10000;                           // each draw is taken modulo this
constexpr double drawStep = 0.0002;                             // maps 0..9999 onto -1..0.9998
constexpr double coefficientScale = static_cast<double>(0.95f); // keeps |k| below 1
} // namespace

void fillRandomCoefficients(double* values, std::uint32_t seed, int count) {
    seedRandom(seed);
    for (int i = 0; i < count; ++i) {
        const double a = (nextRandom() % drawResolution) * drawStep - 1.0;
        const double b = (nextRandom() % drawResolution) * drawStep - 1.0;
        values[i] = a * b * coefficientScale;
    }
}

} // namespace plinkwell
