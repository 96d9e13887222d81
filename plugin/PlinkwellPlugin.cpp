// PlinkwellPlugin's construction, teardown, identity and lifecycle. The class's other
// operations are in the files named after them: PlinkwellPluginParameters.cpp,
// PlinkwellPluginPrograms.cpp, PlinkwellPluginMidi.cpp and PlinkwellPluginRendering.cpp.

#include "plugin/PlinkwellPlugin.h"

#include "plugin/MakerIdentity.h"

#include <cstdio>
#include <cstring>

namespace plinkwell {

namespace {

// Sets up the synth for a VST 2 host and answers the host's questions about it. Construction
// declares the channels and flags, fills the program bank, applies program 0 and clears the
// voices. After that, sample rate changes and suspend pass to the instrument, while the identity
// calls copy the constants below into the host's buffers.
constexpr VstInt32 uniqueId = fourCharCode('P', 'L', 'W', 'N');
constexpr VstInt32 vendorVersion = 1;
constexpr int audioChannels = 2;
constexpr const char* effectName = "Plinkwell";
constexpr const char* vendorName = makerDomain;
constexpr const char* productName = "Plinkwell Plucked String Synthesizer";

// The terminator goes at destination[capacity], so the buffer must hold capacity + 1 bytes. Longer
// sources are cut.
void copyText(char* destination, const char* source, std::size_t capacity) {
    std::strncpy(destination, source, capacity);
    destination[capacity] = '\0';
}

} // namespace

PlinkwellPlugin::PlinkwellPlugin(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, programCount, param::count), core(getSampleRate()) {
    if (audioMaster != nullptr) {
        setNumInputs(audioChannels);
        setNumOutputs(audioChannels);
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        isSynth(true);
        setUniqueID(uniqueId);
    }
    // The bank must be filled before setProgram applies program 0 from it. Virtual calls made here
    // stop at this class, so a derived setParameter is not reached yet.
    loadFactoryPresets();
    setProgram(0);
    suspend();
}

PlinkwellPlugin::~PlinkwellPlugin() = default;

void PlinkwellPlugin::setParameter(VstInt32 index, float value) {
    setCoreParameter(index, value);
}

void PlinkwellPlugin::setSampleRate(float newRate) {
    AudioEffectX::setSampleRate(newRate);
    core.setSampleRate(newRate); // takes effect at the next note start
}

// Shared by the constructor and the host, so both start from cleared voices.
void PlinkwellPlugin::suspend() {
    core.reset();
}

void PlinkwellPlugin::resume() {
    wantEvents(1);
}

bool PlinkwellPlugin::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    if (index < 0 || index >= audioChannels)
        return false;
    // Pins count from 0 but labels from 1: index 1 gives "Plinkwell 2".
    std::snprintf(properties->label, kVstMaxLabelLen, "Plinkwell %1d", index + 1);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool PlinkwellPlugin::getInputProperties(VstInt32, VstPinProperties*) {
    return false;
}

bool PlinkwellPlugin::getEffectName(char* name) {
    copyText(name, effectName, kVstMaxEffectNameLen);
    return true;
}

bool PlinkwellPlugin::getVendorString(char* text) {
    copyText(text, vendorName, kVstMaxVendorStrLen);
    return true;
}

bool PlinkwellPlugin::getProductString(char* text) {
    copyText(text, productName, kVstMaxProductStrLen);
    return true;
}

VstInt32 PlinkwellPlugin::getVendorVersion() {
    return vendorVersion;
}

VstInt32 PlinkwellPlugin::canDo(char* text) {
    if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0)
        return 1;
    // In VST 2, -1 is a definite no, whereas 0 would mean "don't know".
    return -1;
}

} // namespace plinkwell
