#include "dsp/NoiseTable.h"

#include "dsp/Random.h"

#include <algorithm>

namespace plinkwell {

namespace {

// Maps a draw taken modulo 10000 onto -1..0.9998.
constexpr int noiseRange = 10000;
constexpr float noiseScale = 0.0002f;

} // namespace

NoiseTable::NoiseTable(int length) : count(std::max(length, 1)), values(new float[count]) {
    for (int i = 0; i < count; ++i) {
        values[i] = static_cast<float>(nextRandom() % noiseRange) * noiseScale - 1.0f;
    }
}

NoiseTable::~NoiseTable() = default;

} // namespace plinkwell
