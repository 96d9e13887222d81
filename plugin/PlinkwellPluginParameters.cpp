// PlinkwellPlugin's parameter operations: storing a value (the values derived from it come
// from SynthState::applyParameter), the few changes that reach sounding voices at once, and
// the host-visible texts.
//
// Every value passes formula::acceptedValue first, whoever sends it (the host, a program
// being selected, a MIDI controller, the editor): NaN and infinities are refused and leave
// the parameter as it was, finite values are brought into the parameter's stored range. So
// no voice, derived value or display text ever sees a value outside its range.

#include "dsp/BodyTypes.h"
#include "engine/ParameterFormulas.h"
#include "plugin/ParameterTexts.h"
#include "plugin/PlinkwellPlugin.h"

#include <cstdio>
#include <cstring>
#include <optional>

namespace plinkwell {

namespace {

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

void PlinkwellPlugin::setCoreParameter(VstInt32 index, float value) {
    if (index < 0 || index >= param::count)
        return; // 38 and 39 are accepted and change nothing; others are ignored
    const std::optional<float> accepted = formula::acceptedValue(index, value);
    if (!accepted)
        return;
    value = *accepted;
    const float stored = state.applyParameter(index, value);
    programs[curProgram].setValue(index, stored);
    switch (index) {
    case param::lfoAFreq:
    case param::lfoBFreq:
    case param::lfoWarpFreq:
        updateLfoRate(index);
        break;
    case param::filterSustain:
        for (auto& voice : voices)
            if (voice->state() != Voice::idle)
                voice->setFilterSustain(value);
        break;
    case param::quality:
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
    Voice::Lfo lfo;
    switch (index) {
    case param::lfoAFreq:
        lfo = Voice::Lfo::lengthA;
        break;
    case param::lfoBFreq:
        lfo = Voice::Lfo::lengthB;
        break;
    case param::lfoWarpFreq:
        lfo = Voice::Lfo::warp;
        break;
    default:
        return;
    }
    const float hz = formula::lfoRateHz(state.parameter(index));
    for (auto& voice : voices)
        if (voice->state() != Voice::idle)
            voice->setLfoRate(lfo, hz);
}

void PlinkwellPlugin::applyQuality() {
    const int interval =
        formula::bodyUpdateInterval(formula::highQuality(state.parameter(param::quality)));
    for (auto& voice : voices)
        voice->setBodyUpdateInterval(interval);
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
        fixed4(formula::envelopeDisplaySeconds(v));
        break;
    case param::lfoAFreq:
    case param::lfoBFreq:
    case param::lfoWarpFreq:
        frequencyText(formula::lfoRateHz(v), text);
        break;
    case param::quantizeNoise:
        if (formula::displaysQuantizeNoiseOff(v))
            formatDisplay(text, "--nq--");
        else if (formula::showsQuantizeName(v))
            formatDisplay(text, "%d Q", displayCount(formula::quantizeNoiseDisplayCount(v)));
        else
            formatDisplay(text, "%d N", displayCount(formula::quantizeNoiseDisplayCount(v)));
        break;
    case param::lineBPolarity:
        formatDisplay(text, "%s", formula::polarityPositive(v) ? "positive" : "negative");
        break;
    case param::detuneB:
        fixed4(formula::detuneDisplaySemitones(v));
        break;
    case param::filterPos:
        formatDisplay(text, "%s", formula::displaysBodyOnOutput(v) ? "output" : "leakage");
        break;
    case param::filterOrder:
        long2string(displayCount(formula::filterOrderValue(v)), text);
        break;
    case param::bodyType1:
    case param::bodyType2:
        formatDisplay(text, "%s", bodyTypeNames[formula::bodyTypeDisplayIndex(v)]);
        break;
    case param::filterSustain:
        fixed4(formula::sustainDisplayPercent(v));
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
