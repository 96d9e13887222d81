#pragma once
// The synthesizer's one pseudo-random generator: a 32-bit linear congruential sequence
// shared by the pan choice, the pluck, the noise tables and the random body types. Their
// sounds depend on this exact sequence, so it must never change. Each thread has its own
// state, which starts at 1.

#include <cstdint>

namespace plinkwell {

inline thread_local std::uint32_t randomState = 1;

inline void seedRandom(std::uint32_t seed) {
    randomState = seed;
}

// Returns bits 16..30 of the advanced state: a value 0..32767.
inline int nextRandom() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int>((randomState >> 16) & 0x7fffu);
}

// A draw taken modulo 10000 and mapped onto -1..0.9998 in single precision: the pluck's
// noise and the noise tables.
inline float nextUniformNoise() {
    constexpr int range = 10000;
    constexpr float step = 0.0002f;
    return static_cast<float>(nextRandom() % range) * step - 1.0f;
}

} // namespace plinkwell
