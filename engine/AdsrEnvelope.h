#pragma once
// A linear attack-decay-sustain-release envelope, output 0..1. Attack rises from 0 to 1,
// decay falls to the sustain level, sustain holds, release falls to 0 and the envelope is
// off. Times are in seconds, steps per sample. The release step is measured from the
// sustain level, not from the value at release, so every release falls at the same rate
// (and with a sustain level of 0 it does not fall at all).
//
// Ticked by its voice on the audio thread. setSustain also runs on the parameter thread
// while the audio thread ticks, so every field is a relaxed atomic word; a tick sees either
// the old or the new value of each.

#include "common/RelaxedAtomic.h"

namespace plinkwell {

// Seconds, seconds, level 0..1, seconds.
struct AdsrSettings {
    float attack;
    float decay;
    float sustain;
    float release;
};

class AdsrEnvelope {
public:
    static constexpr int attackStage = 0, decayStage = 1, sustainStage = 2, releaseStage = 3,
                         offStage = 4;

    // Off, with times, steps and value 0.
    explicit AdsrEnvelope(int sampleRate);

    // Advances one sample and returns the value.
    float tick() {
        float v = value.load();
        switch (stage.load()) {
        case attackStage:
            v += attackStep.load();
            if (v >= 1.0f) {
                v = 1.0f;
                stage = decayStage;
            }
            value = v;
            break;
        case decayStage: {
            const float sustain = sustainLevel.load();
            v -= decayStep.load();
            if (v <= sustain) {
                v = sustain;
                stage = sustainStage;
            }
            value = v;
            break;
        }
        case releaseStage:
            v -= releaseStep.load();
            if (v <= 0.0f) {
                v = 0.0f;
                stage = offStage;
            }
            value = v;
            break;
        default: // sustain and off hold their value
            break;
        }
        return v;
    }

    // Restarts the attack from 0, even while the envelope still sounds.
    void start();
    // Moves any stage to release.
    void release();
    void setTimes(const AdsrSettings& settings);
    // Jumps the value to the new level, whatever the stage.
    void setSustain(float level);

    AdsrSettings getTimes() const;
    int getStage() const { return stage.load(); }
    float getValue() const { return value.load(); }

private:
    void computeSteps();

    const float sampleRate;
    // Written on the audio thread except where noted.
    RelaxedAtomic<int> stage{offStage};
    RelaxedAtomic<float> attackTime{0.0f};
    RelaxedAtomic<float> decayTime{0.0f};
    // Also written by setSustain on the parameter thread.
    RelaxedAtomic<float> sustainLevel{0.0f};
    RelaxedAtomic<float> releaseTime{0.0f};
    // The three steps are also written by setSustain on the parameter thread.
    RelaxedAtomic<float> attackStep{0.0f};
    RelaxedAtomic<float> decayStep{0.0f};
    RelaxedAtomic<float> releaseStep{0.0f};
    // Also written by setSustain on the parameter thread.
    RelaxedAtomic<float> value{0.0f};
};

} // namespace plinkwell
