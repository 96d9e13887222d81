// The instrument's construction, parameters and the lane choice. Events are in
// InstrumentEvents.cpp, block rendering in InstrumentRendering.cpp.

#include "engine/Instrument.h"

#include <algorithm>
#include <iterator>

namespace plinkwell {

namespace {

// The controllers mapped at construction; every other one maps to no parameter.
struct ControllerAssignment {
    int controller;
    int parameter;
};
constexpr ControllerAssignment defaultControllers[] = {
    {1, param::filterSustain},
    {105, param::leakageCut},
    {106, param::reso},
    {107, param::warp},
};

} // namespace

Instrument::Instrument(float sampleRate) {
    for (int& entry : controllerMap)
        entry = -1;
    for (const ControllerAssignment& assignment : defaultControllers)
        controllerMap[assignment.controller] = assignment.parameter;

    state.parameters[param::randomPan] = 0.0f;
    state.parameters[param::velToVol] = 0.5f;
    state.parameters[param::velToBright] = 0.5f;
    state.parameters[param::warp] = 0.5f;
    state.parameters[param::reso] = 0.8f;
    state.filterOrder = 5;
    state.bendFactor = 1.0f;
    state.bendFactorSmoothed = 1.0f;
    state.detuneRatioB = 1.0f;
    state.warpSmoothed = state.parameter(param::warp);
    warpRamp.target = state.warpSmoothed;
    bendRamp.target = state.bendFactorSmoothed;
    state.sampleClock = 0;
    state.sampleRate = sampleRate;

    bodyBank = std::make_unique<BodyLaneBank>();
    bodyLanes = std::make_unique<BodyLanes>(*bodyBank);
    static_assert(voiceCount <= BodyLaneBank::lanes, "every voice has a lane");
    // Voice after voice: each voice's noise table continues the calling thread's
    // pseudo-random sequence, so the order is part of the sound.
    for (int i = 0; i < voiceCount; ++i)
        voices[i] = std::make_unique<Voice>(state, lineSize, bodyBank.get(), i);
}

Instrument::~Instrument() = default;

std::optional<float> Instrument::setParameter(int index, float value) {
    if (index < 0 || index >= param::count)
        return std::nullopt;
    const std::optional<float> accepted = formula::acceptedValue(index, value);
    if (!accepted)
        return std::nullopt;
    value = *accepted;
    const float stored = state.applyParameter(index, value);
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
    return stored;
}

float Instrument::parameter(int index) const {
    if (index < 0 || index >= param::count)
        return 0.0f;
    return state.parameter(index);
}

void Instrument::updateLfoRate(int index) {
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

void Instrument::applyQuality() {
    const int interval =
        formula::bodyUpdateInterval(formula::highQuality(state.parameter(param::quality)));
    for (auto& voice : voices)
        voice->setBodyUpdateInterval(interval);
}

void Instrument::reset() {
    for (auto& voice : voices)
        voice->reset();
    eventCount = 0;
    latestListFrame = 0;
    sustainPedalDown = false;
    std::fill(std::begin(heldByPedal), std::end(heldByPedal), false);
}

int Instrument::controllerParameter(int number) const {
    if (number < 0 || number >= controllerCount)
        return -1;
    return controllerMap[number];
}

LaneInstructions Instrument::laneInstructions() const {
    return bodyLanes->instructions();
}

void Instrument::holdLanesTo(LaneInstructions set) {
    // The lanes keep nothing from one sample to the next (the bank holds the filters and
    // their phase), so a new ticker takes over between blocks without a trace.
    bodyLanes = std::make_unique<BodyLanes>(*bodyBank, set);
}

} // namespace plinkwell
