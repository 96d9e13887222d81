// PlinkwellPlugin's construction, teardown, identity and lifecycle. The class's other
// operations are in the files named after them: PlinkwellPluginParameters.cpp,
// PlinkwellPluginPrograms.cpp, PlinkwellPluginFactoryPresets.cpp, PlinkwellPluginMidi.cpp
// and PlinkwellPluginRendering.cpp.

#include "plugin/PlinkwellPlugin.h"

#include "plugin/MakerIdentity.h"

#include <cstdio>
#include <cstring>

namespace plinkwell {

namespace {

// Hosts find the plug-in again by this number when they reopen a saved project, so changing it
// cuts those projects off.
constexpr VstInt32 uniqueId = fourCharCode('P', 'L', 'W', 'N');
constexpr VstInt32 vendorVersion = 1;
constexpr int audioChannels = 2;
constexpr const char* effectName = "Plinkwell";
constexpr const char* vendorName = makerDomain;
constexpr const char* productName = "Plinkwell Plucked String Synthesizer";

// The controllers mapped at construction; every other one maps to no parameter.
struct ControllerAssignment {
    // Used as an index into controllerMap, so it must stay below controllerCount.
    int controller;
    int parameter;
};
constexpr ControllerAssignment defaultControllers[] = {
    {1, param::filterSustain},
    {105, param::leakageCut},
    {106, param::reso},
    {107, param::warp},
};

// Writes capacity + 1 bytes in every case: strncpy pads a short source with zeros but leaves a
// source of capacity or more characters unterminated, hence the separate terminator.
void copyText(char* destination, const char* source, std::size_t capacity) {
    std::strncpy(destination, source, capacity);
    destination[capacity] = '\0';
}

} // namespace

// The order matters: the records get defaults before the presets load, and initialize creates the
// voices that parameter changes reach, so it precedes setProgram. Virtual calls made here run this
// class's versions, not those of a derived class, which is not constructed yet.
PlinkwellPlugin::PlinkwellPlugin(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, programCount, param::count) {
    for (Program& program : programs) {
        for (int i = 0; i < param::count; ++i)
            program.setValue(i, defaultProgramValues[i]);
        // Clearing the whole field leaves zeros behind the short name; getChunk hands out copies
        // of these records.
        std::memset(program.name, 0, programNameSize);
        std::strcpy(program.name, "Init");
    }
    // Without a host callback only these declarations to the host are skipped; the voices and
    // programs are still set up, so the instrument can be built alone.
    if (audioMaster != nullptr) {
        setNumInputs(audioChannels);
        setNumOutputs(audioChannels);
        canProcessReplacing(true);
        hasVu(false);
        hasClip(false);
        isSynth(true);
        setUniqueID(uniqueId);
    }
    initialize();
    loadFactoryPresets();
    setProgram(0);
    suspend();
}

PlinkwellPlugin::~PlinkwellPlugin() = default;

void PlinkwellPlugin::setParameter(VstInt32 index, float value) {
    setCoreParameter(index, value);
}

void PlinkwellPlugin::initialize() {
    // -1 marks a controller without a parameter; handleMidi tests for it before calling
    // setParameter.
    for (int& entry : controllerMap)
        entry = -1;
    for (const ControllerAssignment& assignment : defaultControllers)
        controllerMap[assignment.controller] = assignment.parameter;

    // Written straight into the state, because storeParameter would also change the current
    // program's record.
    state.parameters[param::randomPan] = 0.0f;
    state.parameters[param::velToVol] = 0.5f;
    state.parameters[param::velToBright] = 0.5f;
    state.parameters[param::warp] = 0.5f;
    state.parameters[param::reso] = 0.8f;
    state.filterOrder = 5;
    state.bendFactor = 1.0f;
    // Smoothed values start equal to their targets, so the first note does not glide: 1 for the
    // bend, 0.5 for warp.
    state.bendFactorSmoothed = 1.0f;
    state.detuneRatioB = 1.0f;
    state.warpSmoothed = state.parameter(param::warp);
    state.sampleClock = 0;
    state.sampleRate = getSampleRate();
    nextVoice = 0;

    // The bank is created once and kept if this runs again, since the lanes and the voices refer
    // to it. It must exist before both.
    if (bodyBank == nullptr) {
        bodyBank = std::make_unique<BodyLaneBank>();
        bodyLanes = std::make_unique<BodyLanes>(*bodyBank);
    }
    static_assert(voiceCount <= BodyLaneBank::lanes, "every voice has a lane");
    for (int i = 0; i < voiceCount; ++i)
        voices[i] = std::make_unique<Voice>(state, lineSize, bodyBank.get(), i);
}

void PlinkwellPlugin::holdLanesTo(LaneInstructions set) {
    // The lanes keep nothing from one sample to the next (the bank holds the filters and
    // their phase), so a new ticker takes over between blocks without a trace.
    bodyLanes = std::make_unique<BodyLanes>(*bodyBank, set);
}

void PlinkwellPlugin::setSampleRate(float newRate) {
    // The base class keeps its own copy of the rate, which getSampleRate returns, so both are
    // updated.
    AudioEffectX::setSampleRate(newRate);
    state.sampleRate = newRate; // takes effect at the next note start
}

// The reset also drops notes still waiting to start, so nothing scheduled earlier sounds after a
// resume.
void PlinkwellPlugin::suspend() {
    for (auto& voice : voices)
        voice->reset();
}

void PlinkwellPlugin::resume() {
    // Tells the host that this plug-in takes MIDI events, repeated at each resume.
    wantEvents(1);
}

bool PlinkwellPlugin::getOutputProperties(VstInt32 index, VstPinProperties* properties) {
    if (index < 0 || index >= audioChannels)
        return false;
    // Pins count from 0 but labels from 1: index 0 becomes "Plinkwell 1" and index 1 "Plinkwell
    // 2".
    std::snprintf(properties->label, kVstMaxLabelLen, "Plinkwell %1d", index + 1);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
    return true;
}

bool PlinkwellPlugin::getInputProperties(VstInt32, VstPinProperties*) {
    // False tells the host that there is no description for any input pin; properties stays
    // untouched.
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

// Answers 1 for yes and -1 for a definite no, where 0 would mean "don't know". The match is exact,
// including case.
VstInt32 PlinkwellPlugin::canDo(char* text) {
    if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0)
        return 1;
    return -1;
}

} // namespace plinkwell
