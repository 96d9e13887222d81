#pragma once
// What the voices read from the instrument that owns them: the live parameter values, the
// values derived from them, the note table, the sample clock and the scratch sets for the
// random body types. The instrument writes the parameter-derived values (applyParameter,
// with the formulas of engine/ParameterFormulas.h) from whichever thread sets a parameter (the
// host's user-interface thread, the editor, or the audio thread for a MIDI controller); the voices
// read them on the audio thread every sample, so those are RelaxedAtomic. The rest is written and
// read on the audio thread only.

#include "common/RelaxedAtomic.h"
#include "dsp/BodyTables.h"
#include "engine/CoupledRatioCache.h"
#include "engine/NoteFrequencies.h"
#include "engine/ParameterIndex.h"

#include <cstdint>

namespace plinkwell {

struct SynthState {
    // Written by setParameter (any thread); read by the voices and the block renderer.
    RelaxedAtomic<float> parameters[param::count];
    RelaxedAtomic<std::int32_t> polyphony{1};
    RelaxedAtomic<float> detuneRatioB{1.0f};
    RelaxedAtomic<float> saturationCubeA{0.0f};
    RelaxedAtomic<float> saturationCubeB{0.0f};
    RelaxedAtomic<float> outputGain{0.0f};
    RelaxedAtomic<float> mixComplement{1.0f};
    RelaxedAtomic<float> leakGainAB{0.0f};
    RelaxedAtomic<float> leakGainBA{0.0f};
    RelaxedAtomic<float> cutoffCoefA{0.0f};
    RelaxedAtomic<float> cutoffCoefB{0.0f};
    RelaxedAtomic<std::int32_t> filterOrder{5};
    RelaxedAtomic<bool> leakABActive{false};
    RelaxedAtomic<bool> leakBAActive{false};
    RelaxedAtomic<bool> bodyAActive{false};
    RelaxedAtomic<bool> bodyBActive{false};
    RelaxedAtomic<bool> quantNoiseActive{false};
    RelaxedAtomic<bool> highQuality{false};
    RelaxedAtomic<float> noiseQuantFactor{0.0f};

    // Written by the host's sample-rate change (any thread); read at note start.
    RelaxedAtomic<float> sampleRate{44100.0f};

    // Audio thread only.
    float warpSmoothed = 0.5f;       // ramped copy of "Warp"
    float bendFactor = 1.0f;         // delay-length factor of the last pitch bend
    float bendFactorSmoothed = 1.0f; // ramped copy of bendFactor
    std::uint32_t sampleClock = 0;   // samples rendered since construction, wrapping
    double randomCoefficients[2][bodyCoefficientCount] = {};
    CoupledRatioCache coupledRatios; // the voices' coupled-pair solves, by key

    const float* noteFrequencies = noteFrequencyTable.data();

    float parameter(int index) const { return parameters[index].load(); }

    // Stores a live value and recomputes the values derived from it; indexes outside
    // 0..param::count - 1 change nothing. Returns the value stored: the value as given, or
    // for a body type the value snapped to the middle of its step. Called on whichever
    // thread sets the parameter.
    float applyParameter(int index, float value);

    // The scratch set for the random body type of "BdyType1" (which = 1) or "BdyType2" (0).
    double* randomCoefficientsFor(int which) { return randomCoefficients[which == 0 ? 0 : 1]; }
};

} // namespace plinkwell
