#pragma once
// The synthesizer's one pseudo-random generator: a 32-bit linear congruential sequence
// shared by the pan choice, the pluck, the noise tables and the random body types. Their
// sounds depend on this exact sequence, so it must never change. Each thread has its own
// state, which starts at 1.

#include <cstdint>

namespace plinkwell {

inline thread_local std::uint32_t randomState = 1;

// The recurrence state -> state * randomMultiplier + randomIncrement (mod 2^32).
constexpr std::uint32_t randomMultiplier = 214013u;
constexpr std::uint32_t randomIncrement = 2531011u;

inline void seedRandom(std::uint32_t seed) {
    randomState = seed;
}

// Returns bits 16..30 of the advanced state: a value 0..32767. The overload on a state
// lets a long run of draws keep that state in a register and store it back once.
inline int nextRandom(std::uint32_t& state) {
    state = state * randomMultiplier + randomIncrement;
    return static_cast<int>((state >> 16) & 0x7fffu);
}

inline int nextRandom() {
    return nextRandom(randomState);
}

// Moves the state on by count draws at once, as count calls of nextRandom would, in
// O(log count) steps: the affine step x -> a*x + c composed with itself by binary powers.
inline void skipRandom(std::uint32_t count) {
    std::uint32_t totalScale = 1u, totalOffset = 0u;
    std::uint32_t powerScale = randomMultiplier, powerOffset = randomIncrement;
    while (count != 0) {
        if ((count & 1u) != 0) {
            totalScale = powerScale * totalScale;
            totalOffset = powerScale * totalOffset + powerOffset;
        }
        powerOffset = powerScale * powerOffset + powerOffset;
        powerScale = powerScale * powerScale;
        count >>= 1;
    }
    randomState = totalScale * randomState + totalOffset;
}

// A draw taken modulo 10000 and mapped onto -1..0.9998 in single precision: the pluck's
// noise and the noise tables.
inline float nextUniformNoise(std::uint32_t& state) {
    constexpr int range = 10000;
    constexpr float step = 0.0002f;
    return static_cast<float>(nextRandom(state) % range) * step - 1.0f;
}

inline float nextUniformNoise() {
    return nextUniformNoise(randomState);
}

} // namespace plinkwell
