/*
 * Stage changes, step sizes and the sustain request are set here, and the header's inline tick
 * acts on them sample by sample.
 */
#include "engine/AdsrEnvelope.h"

namespace plinkwell {

AdsrEnvelope::AdsrEnvelope(int sampleRate) : sampleRate(0.0f) {
    setSampleRate(sampleRate);
}

void AdsrEnvelope::setSampleRate(int rate) {
    sampleRate = static_cast<float>(rate);
    // At 44100 Hz this is 1 / (0.02 * 44100 + 1), or 1/883 per sample.
    glideStep = 1.0f / stageSamples(sustainGlideSeconds, sampleRate);
}

void AdsrEnvelope::start() {
    stage = attackStage;
    value = 0.0f;
}

void AdsrEnvelope::release() {
    stage = releaseStage;
}

void AdsrEnvelope::setTimes(const AdsrSettings& settings) {
    attackTime = settings.attack;
    decayTime = settings.decay;
    sustainLevel = settings.sustain;
    // Kept equal to sustainLevel, so the next tick sees no pending change and skips takeSustain.
    requestedSustain = settings.sustain;
    releaseTime = settings.release;
    computeSteps();
}

void AdsrEnvelope::setSustain(float level) {
    requestedSustain = level;
}

AdsrSettings AdsrEnvelope::getTimes() const {
    return {attackTime, decayTime, requestedSustain.load(), releaseTime};
}

} // namespace plinkwell
