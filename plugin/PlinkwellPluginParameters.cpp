// PlinkwellPlugin's parameter operations: the instrument takes the value (refusing NaN and
// infinities and bringing the rest into range, whoever sends it: the host, a program being
// selected, a MIDI controller, the editor), and what it stored goes into the current
// program. The texts come from the instrument's own text functions.

#include "engine/ParameterTexts.h"
#include "plugin/PlinkwellPlugin.h"

#include <cstring>
#include <optional>

namespace plinkwell {

void PlinkwellPlugin::setCoreParameter(VstInt32 index, float value) {
    // 38 and 39 are accepted and change nothing; others are ignored.
    if (const std::optional<float> stored = core.setParameter(index, value))
        bank.storeCurrentValue(index, *stored);
}

float PlinkwellPlugin::getParameter(VstInt32 index) {
    return core.parameter(index);
}

void PlinkwellPlugin::updateLfoRate(VstInt32 index) {
    core.updateLfoRate(index);
}

void PlinkwellPlugin::applyQuality() {
    core.applyQuality();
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
    parameterDisplay(index, getParameter(index), text);
}

} // namespace plinkwell
