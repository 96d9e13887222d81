#pragma once
// A peak follower: tracks the magnitude of its input, approaching a larger magnitude with
// the attack coefficient (0 = at once) and decaying by the release factor per sample
// otherwise. The value never falls below 1e-13 after process, which keeps it and the
// levels derived from it out of the denormal range (and makes it safe to divide by).
//
// Held by value in its voice and used on the audio thread only.

#include <cmath>

namespace plinkwell {

class EnvelopeFollower {
public:
    static constexpr float floorValue = 1e-13f;

    EnvelopeFollower() = default;

    void setAttack(float coefficient) { attackCoef = coefficient; }
    void setRelease(float coefficient) { releaseCoef = coefficient; }

    float process(float x) {
        const float magnitude = std::fabs(x);
        if (magnitude > value) {
            value = magnitude + (value - magnitude) * attackCoef;
        } else {
            value = value * releaseCoef;
        }
        if (value < floorValue)
            value = floorValue;
        return value;
    }

    float getValue() const { return value; }
    // Back to 0 (below the floor until the next process).
    void reset() { value = 0.0f; }

    // Inspection.
    float getAttack() const { return attackCoef; }
    float getRelease() const { return releaseCoef; }

private:
    float value = 0.0f;
    float attackCoef = 0.0f;
    // A slow decay: about 0.87 dB per 1000 samples.
    float releaseCoef = 0.9999f;
};

} // namespace plinkwell
