#pragma once
// A peak follower: tracks the magnitude of its input, approaching a larger magnitude with
// the attack coefficient (0 = at once) and decaying by the release factor per sample
// otherwise. The value never falls below 1e-13 after process, which keeps it and the
// levels derived from it out of the denormal range (and makes it safe to divide by).
//
// Held by value in its voice and used on the audio thread only.

#include "common/BranchFreeSelect.h"

#include <cmath>

namespace plinkwell {

class EnvelopeFollower {
public:
    static constexpr float floorValue = 1e-13f;

    EnvelopeFollower() = default;

    void setAttack(float coefficient) { attackCoef = coefficient; }
    void setRelease(float coefficient) { releaseCoef = coefficient; }

    // One sample: a step of attack towards a larger magnitude, otherwise a step of release.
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

    // process with both steps computed and one selected without a jump (selectGreater):
    // the same values, bit for bit. For a follower whose comparison flips from sample to
    // sample, as a leakage limiter's does (it attacks and releases at the same slow rate, so
    // its value keeps crossing the signal's magnitude). A peak follower (attack 0) keeps
    // process: its comparison goes the same way for long stretches, the jump is guessed
    // right, and it is cheaper than the select.
    float processWithoutJump(float x) {
        const float magnitude = std::fabs(x);
        const float attacked = magnitude + (value - magnitude) * attackCoef;
        const float released = value * releaseCoef;
        value = selectGreater(magnitude, value, attacked, released);
        // As a maximum, which keeps a NaN as the test in process does.
        value = floorValue > value ? floorValue : value;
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
