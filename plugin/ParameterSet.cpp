// The parameter set: storing a value, the values derived from it, the few changes that
// reach sounding voices at once, and the host-visible texts.
//
// Host values are stored as they come, but whatever is derived from them to count, index
// or convert to an integer is held inside its range for any float, NaN and infinities
// included: the polyphony stays within 1..8, the filter order within 1..30 (NaN gives the
// lowest value), body-type texts and tables within their rows.

#include "dsp/BodyTypes.h"
#include "plugin/ParameterTexts.h"
#include "plugin/PlinkwellPlugin.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace plinkwell {

namespace {

constexpr float bodyTypeStep = 0.0833333358f; // the float nearest 1/12
constexpr float lfoRateScale = 200.0f;        // LFO rate in Hz = value squared times this
constexpr int highQualityInterval = 1;        // body coefficients refreshed every sample
constexpr int normalQualityInterval = 8;      // ...or every 8th

// An integer derived from a float, held within lowest..highest; NaN gives lowest.
int boundedInteger(float value, int lowest, int highest) {
    if (!(value >= static_cast<float>(lowest)))
        return lowest;
    if (value >= static_cast<float>(highest))
        return highest;
    return static_cast<int>(value);
}

float envelopeDisplaySeconds(float v) {
    return 16.0f * v * v;
}

// The "%d" of a count derived from a value, without converting an out-of-range float.
int displayCount(float value) {
    constexpr float limit = 2147483520.0f; // largest float below 2^31
    if (value != value)
        return 0;
    if (value >= limit)
        return static_cast<int>(limit);
    if (value <= -limit)
        return -static_cast<int>(limit);
    return static_cast<int>(value);
}

} // namespace

void PlinkwellPlugin::storeParameter(int index, float value) {
    state.parameters[index] = value;
    programs[curProgram].setValue(index, value);
}

void PlinkwellPlugin::setCoreParameter(VstInt32 index, float value) {
    if (index < 0 || index >= param::count)
        return; // 38 and 39 are accepted and change nothing; others are ignored
    SynthState& s = state;
    if (index == param::bodyType1 || index == param::bodyType2) {
        const float snapped = (std::floor(12.0f * value) + 0.5f) * bodyTypeStep;
        storeParameter(index, snapped);
        const bool active = 12.0f * snapped > 1.0f;
        (index == param::bodyType1 ? s.bodyAActive : s.bodyBActive) = active;
        return;
    }
    storeParameter(index, value);
    switch (index) {
    case param::cutoffA:
        s.cutoffCoefA = (1.0f - value) * 0.95f;
        break;
    case param::saturationA:
        s.saturationCubeA = value * value * value;
        break;
    case param::lfoAFreq:
    case param::lfoBFreq:
    case param::lfoWarpFreq:
        updateLfoRate(index);
        break;
    case param::leakAB:
        s.leakGainAB = value * value;
        s.leakABActive = value > 0.0f;
        break;
    case param::quantizeNoise:
        s.quantNoiseActive = static_cast<double>(value) < 0.49 || static_cast<double>(value) > 0.51;
        s.noiseQuantFactor = std::exp2(-8.0f * (1.0f - value));
        break;
    case param::detuneB:
        s.detuneRatioB = static_cast<float>(std::pow(oneCent, 1200.0 * static_cast<double>(value)));
        break;
    case param::cutoffB:
        s.cutoffCoefB = (1.0f - value) * 0.95f;
        break;
    case param::saturationB:
        s.saturationCubeB = value * value * value;
        break;
    case param::leakBA:
        s.leakGainBA = value * value;
        s.leakBAActive = value > 0.0f;
        break;
    case param::filterOrder:
        s.filterOrder = boundedInteger(29.0f * value + 1.0f, 1, Voice::bodyCapacity);
        break;
    case param::filterSustain:
        for (auto& voice : voices)
            if (voice->state() != Voice::idle)
                voice->filterEnv.setSustain(value);
        break;
    case param::mix:
        s.mixComplement = 1.0f - value;
        break;
    case param::volume: {
        const float square = value * value;
        s.outputGain = square * square;
        break;
    }
    case param::polyphony:
        s.polyphony = boundedInteger(std::floor(7.0f * value) + 1.0f, 1, voiceCount);
        break;
    case param::quality:
        s.highQuality = value > 0.5f;
        applyQuality();
        break;
    default:
        break;
    }
}

float PlinkwellPlugin::getParameter(VstInt32 index) {
    if (index < 0 || index >= param::count)
        return 0.0f;
    return state.parameter(index);
}

void PlinkwellPlugin::updateLfoRate(VstInt32 index) {
    TableOscillator Voice::*oscillator;
    switch (index) {
    case param::lfoAFreq:
        oscillator = &Voice::lfoA;
        break;
    case param::lfoBFreq:
        oscillator = &Voice::lfoB;
        break;
    case param::lfoWarpFreq:
        oscillator = &Voice::lfoWarp;
        break;
    default:
        return;
    }
    const float p = state.parameter(index);
    const float hz = (p * p) * lfoRateScale;
    for (auto& voice : voices)
        if (voice->state() != Voice::idle)
            ((*voice).*oscillator).setFrequency(hz);
}

void PlinkwellPlugin::applyQuality() {
    const int interval =
        state.parameter(param::quality) > 0.5f ? highQualityInterval : normalQualityInterval;
    for (auto& voice : voices)
        voice->body.setUpdateInterval(interval);
}

void PlinkwellPlugin::getParameterName(VstInt32 index, char* text) {
    if (const char* name = parameterName(index, getParameter(index)))
        std::strcpy(text, name);
}

void PlinkwellPlugin::getParameterLabel(VstInt32 index, char* label) {
    if (const char* text = parameterLabel(index))
        std::strcpy(label, text);
}

void PlinkwellPlugin::getParameterDisplay(VstInt32 index, char* text) {
    text[0] = '\0';
    if (index < 0 || index >= param::quality)
        return; // "Quality" and anything beyond show nothing
    const float v = state.parameter(index);
    auto fixed4 = [&](float x) { formatDisplay(text, "%0.4f", x); };
    switch (index) {
    case param::attack:
    case param::release:
    case param::filterAttack:
    case param::filterDecay:
    case param::filterRelease:
        fixed4(envelopeDisplaySeconds(v));
        break;
    case param::lfoAFreq:
    case param::lfoBFreq:
    case param::lfoWarpFreq:
        frequencyText((v * v) * lfoRateScale, text);
        break;
    case param::quantizeNoise:
        if (v > 0.49f && v < 0.51f)
            formatDisplay(text, "--nq--");
        else if (v < 0.5f)
            formatDisplay(text, "%d Q", displayCount(255.0f * v + 1.0f));
        else
            formatDisplay(text, "%d N", displayCount(255.0f * (1.0f - v) + 1.0f));
        break;
    case param::lineBPolarity:
        formatDisplay(text, "%s", v > 0.5f ? "positive" : "negative");
        break;
    case param::detuneB:
        fixed4(12.0f * v);
        break;
    case param::filterPos:
        formatDisplay(text, "%s", v < 0.5f ? "leakage" : "output");
        break;
    case param::filterOrder:
        long2string(displayCount(29.0f * v + 1.0f), text);
        break;
    case param::bodyType1:
    case param::bodyType2:
        formatDisplay(text, "%s", bodyTypeNames[bodyTypeIndexForDisplay(v)]);
        break;
    case param::filterSustain:
        fixed4(100.0f * v);
        break;
    case param::mix:
        formatDisplay(text, "%0.2f", v);
        break;
    case param::volume:
        dB2string(state.outputGain.load(), text);
        break;
    case param::polyphony:
        long2string(state.polyphony.load(), text);
        break;
    default:
        fixed4(v);
        break;
    }
}

} // namespace plinkwell
