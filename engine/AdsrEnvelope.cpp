/*
 * Sets the stage and the per-sample steps that tick applies; until setTimes or setSustain has run,
 * the steps are 0 and a started envelope stays at 0.
 */
#include "engine/AdsrEnvelope.h"

namespace plinkwell {

AdsrEnvelope::AdsrEnvelope(int sampleRate) : sampleRate(static_cast<float>(sampleRate)) {}

void AdsrEnvelope::start() {
    stage = attackStage;
    value = 0.0f;
}

void AdsrEnvelope::release() {
    // The value is kept, so the fall begins at the current level: from 1 with a sustain of 0.5 it
    // lasts twice the release time.
    stage = releaseStage;
}

void AdsrEnvelope::setTimes(const AdsrSettings& settings) {
    attackTime = settings.attack;
    decayTime = settings.decay;
    sustainLevel = settings.sustain;
    releaseTime = settings.release;
    computeSteps();
}

void AdsrEnvelope::setSustain(float level) {
    sustainLevel = level;
    value = level;
    computeSteps();
}

AdsrSettings AdsrEnvelope::getTimes() const {
    return {attackTime.load(), decayTime.load(), sustainLevel.load(), releaseTime.load()};
}

void AdsrEnvelope::computeSteps() {
    // The + 1 keeps a time of 0 to a single-sample stage instead of dividing by zero.
    const float sustain = sustainLevel.load();
    // At 44100 Hz, 0.01 s gives 441 + 1 samples, a step of 1/442.
    attackStep = 1.0f / (attackTime.load() * sampleRate + 1.0f);
    decayStep = (1.0f - sustain) / (decayTime.load() * sampleRate + 1.0f);
    releaseStep = sustain / (releaseTime.load() * sampleRate + 1.0f);
}

} // namespace plinkwell
