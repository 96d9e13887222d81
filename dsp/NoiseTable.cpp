/*
 * Fills the table with random draws; count must stay declared before values, whose allocation uses
 * it.
 */
#include "dsp/NoiseTable.h"

#include "dsp/Random.h"

#include <algorithm>

namespace plinkwell {

NoiseTable::NoiseTable(int length) : count(std::max(length, 1)), values(new float[count]) {
    for (int i = 0; i < count; ++i) {
        values[i] = nextUniformNoise();
    }
}

NoiseTable::~NoiseTable() = default;

} // namespace plinkwell
