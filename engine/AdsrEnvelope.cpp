#include "engine/AdsrEnvelope.h"

namespace plinkwell {

namespace {

// Samples of a stage that lasts `seconds`: the + 1 keeps a time of 0 to a single-sample
// stage instead of dividing by zero.
float stageSamples(float seconds, float sampleRate) {
    return seconds * sampleRate + 1.0f;
}

} // namespace

AdsrEnvelope::AdsrEnvelope(int sampleRate) : sampleRate(0.0f) {
    setSampleRate(sampleRate);
}

void AdsrEnvelope::setSampleRate(int rate) {
    sampleRate = static_cast<float>(rate);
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

void AdsrEnvelope::computeSteps() {
    attackStep = 1.0f / stageSamples(attackTime, sampleRate);
    decayStep = (1.0f - sustainLevel) / stageSamples(decayTime, sampleRate);
    releaseStep = sustainLevel / stageSamples(releaseTime, sampleRate);
}

void AdsrEnvelope::takeSustain(float level) {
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

float AdsrEnvelope::glideTowardSustain(float v) const {
    if (v < sustainLevel) {
        v += glideStep;
        return v < sustainLevel ? v : sustainLevel;
    }
    v -= glideStep;
    return v > sustainLevel ? v : sustainLevel;
}

} // namespace plinkwell
