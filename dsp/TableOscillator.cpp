#include "dsp/TableOscillator.h"

#include <cmath>

namespace plinkwell {

namespace {

// One cycle is 2^32 phase units: 256 table points of 2^24 fraction steps.
constexpr double phaseUnitsPerCycle = 256.0 * 16777216.0;
// A quarter of the cycle: the points from 0 up to the peak.
constexpr int quarter = TableOscillator::tableSize / 4;

} // namespace

TableOscillator::TableOscillator(float sampleRate) : sampleRate(sampleRate) {
    // Every point is an exact multiple of 1/64, so the table is exactly symmetric.
    const float step = 1.0f / static_cast<float>(quarter);
    for (int n = 0; n < quarter; ++n) {
        table[n] = static_cast<float>(n) * step;
        table[quarter + n] = static_cast<float>(quarter - n) * step;
        table[2 * quarter + n] = static_cast<float>(-n) * step;
        table[3 * quarter + n] = static_cast<float>(n - quarter) * step;
    }
    table[tableSize] = 0.0f;
    setFrequency(1.0f);
}

TableOscillator::~TableOscillator() = default;

void TableOscillator::setFrequency(float hz) {
    const double units =
        static_cast<double>(hz) / static_cast<double>(sampleRate.load()) * phaseUnitsPerCycle;
    if (!std::isfinite(units)) {
        phaseIncrement = 0u;
        return;
    }
    // Truncate toward zero, then reduce modulo 2^32 in double (both steps are exact) so
    // that only a value in 0..2^32-1 is ever converted to an integer.
    double wrapped = std::fmod(std::trunc(units), phaseUnitsPerCycle);
    if (wrapped < 0.0)
        wrapped += phaseUnitsPerCycle;
    phaseIncrement = static_cast<std::uint32_t>(wrapped);
}

} // namespace plinkwell
