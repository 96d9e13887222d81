#pragma once
// A linear attack-decay-sustain-release envelope, output 0..1. Attack rises from 0 to 1,
// decay falls to the sustain level, sustain holds, release falls to 0 and the envelope is
// off. Times are in seconds, steps per sample. The release step is measured from the
// sustain level, not from the value at release, so every release falls at the same rate
// (and with a sustain level of 0 it does not fall at all).
//
// A new sustain level (setSustain) never moves the value at once: the next tick takes it in
// the way its stage allows. An attack goes on rising and then decays to the new level; a
// decay falls to it at the decay's rate for that level, or, when the value is already at or
// below it, gives way to the sustain stage; a held sustain glides to it at
// sustainGlideSeconds for the whole range 0..1; a release goes on as it was.
//
// Ticked by its voice on the audio thread, which owns every field but one: setSustain also
// runs on the parameter thread while the audio thread ticks, and only stores the level it is
// given in a relaxed atomic word, which a tick sees either before or after the store.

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
    // A held sustain's glide to a new level: this long for the whole range 0..1, shorter
    // changes in proportion (why this long: docs/decisions.md, "The filter envelope's
    // sustain glide").
    static constexpr float sustainGlideSeconds = 0.02f;

    // Off, with times, steps and value 0, at sampleRate samples per second.
    explicit AdsrEnvelope(int sampleRate);

    // Advances one sample and returns the value.
    float tick() {
        const float requested = requestedSustain.load();
        if (requested != sustainLevel)
            takeSustain(requested);
        float v = value.load();
        switch (stage.load()) {
        case attackStage:
            v += attackStep;
            if (v >= 1.0f) {
                v = 1.0f;
                stage = decayStage;
            }
            value = v;
            break;
        case decayStage:
            v -= decayStep;
            if (v <= sustainLevel) {
                v = sustainLevel;
                stage = sustainStage;
            }
            value = v;
            break;
        case sustainStage:
            if (v != sustainLevel) {
                v = glideTowardSustain(v);
                value = v;
            }
            break;
        case releaseStage:
            v -= releaseStep;
            if (v <= 0.0f) {
                v = 0.0f;
                stage = offStage;
            }
            value = v;
            break;
        default: // off holds its value
            break;
        }
        return v;
    }

    // Restarts the attack from 0, even while the envelope still sounds.
    void start();
    // Moves any stage to release.
    void release();
    // Times and sustain level at once, taken as they are (a note start).
    void setTimes(const AdsrSettings& settings);
    // The sustain level the next ticks move to (see above); any thread.
    void setSustain(float level);
    // Samples per second of the glide from now on and of the steps from the next setTimes.
    void setSampleRate(int rate);

    // The sustain level is the latest one set.
    AdsrSettings getTimes() const;
    int getStage() const { return stage.load(); }
    float getValue() const { return value.load(); }

private:
    // Samples of a stage that lasts `seconds`: the + 1 keeps a time of 0 to a single-sample
    // stage instead of dividing by zero.
    static float stageSamples(float seconds, float rate) { return seconds * rate + 1.0f; }
    // Inline, like the rest of what tick runs: an out-of-line call, however rare, makes the
    // voice keep its sample's floats on the stack around the tick (no vector register
    // survives a call).
    void computeSteps();
    // The tick's half of setSustain: the stages' level becomes `level`.
    void takeSustain(float level);
    float glideTowardSustain(float v) const;

    float sampleRate;
    // Read by the views on any thread; written by the audio thread.
    RelaxedAtomic<int> stage{offStage};
    RelaxedAtomic<float> value{0.0f};
    // Written by setSustain (parameter thread) and setTimes; read by tick.
    RelaxedAtomic<float> requestedSustain{0.0f};
    // The audio thread's own.
    float sustainLevel = 0.0f; // the level the stages use
    float attackTime = 0.0f;
    float decayTime = 0.0f;
    float releaseTime = 0.0f;
    float attackStep = 0.0f;
    float decayStep = 0.0f;
    float releaseStep = 0.0f;
    float glideStep = 0.0f; // per sample, a held sustain's glide
};

inline void AdsrEnvelope::computeSteps() {
    attackStep = 1.0f / stageSamples(attackTime, sampleRate);
    decayStep = (1.0f - sustainLevel) / stageSamples(decayTime, sampleRate);
    releaseStep = sustainLevel / stageSamples(releaseTime, sampleRate);
}

inline void AdsrEnvelope::takeSustain(float level) {
    sustainLevel = level;
    const int current = stage.load();
    if (current == releaseStage)
        return; // the release goes on at its step
    // The decay's and the coming release's steps for the new level, as setTimes gives them.
    computeSteps();
    // A decay whose value is already at or below the new level holds there and glides.
    if (current == decayStage && value.load() <= level)
        stage = sustainStage;
}

inline float AdsrEnvelope::glideTowardSustain(float v) const {
    if (v < sustainLevel) {
        v += glideStep;
        return v < sustainLevel ? v : sustainLevel;
    }
    v -= glideStep;
    return v > sustainLevel ? v : sustainLevel;
}

} // namespace plinkwell
