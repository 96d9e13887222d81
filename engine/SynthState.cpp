/*
 * Stores one parameter change and at once recomputes the factors and flags that depend on it, so
 * the voices load those results instead of deriving them at each sample. The raw value goes in
 * first and each store stands alone, so a voice running meanwhile can briefly pair a new value
 * with an old derived one.
 */
#include "engine/SynthState.h"

#include "engine/ParameterFormulas.h"

namespace plinkwell {

float SynthState::applyParameter(int index, float value) {
    if (index < 0 || index >= param::count)
        return value;
    // Snapping comes before the store, so no voice reads an unsnapped type from here.
    if (index == param::bodyType1 || index == param::bodyType2) {
        const float snapped = formula::snapBodyType(value);
        parameters[index] = snapped;
        (index == param::bodyType1 ? bodyAActive : bodyBActive) = formula::bodyTypeActive(snapped);
        return snapped;
    }
    parameters[index] = value;
    switch (index) {
    case param::cutoffA:
        cutoffCoefA = formula::cutoffCoefficient(value);
        break;
    case param::saturationA:
        saturationCubeA = formula::saturationCube(value);
        break;
    case param::leakAB:
        leakGainAB = formula::leakageGain(value);
        leakABActive = formula::leakageActive(value);
        break;
    // The flag and factor act on sounding notes, but a voice takes its quantize step count at note
    // start.
    case param::quantizeNoise:
        quantNoiseActive = formula::quantizeNoiseActive(value);
        noiseQuantFactor = formula::noiseQuantFactor(value);
        break;
    // A voice reads this ratio at note start, so a sounding note keeps its base string B length.
    case param::detuneB:
        detuneRatioB = formula::detuneRatio(value);
        break;
    case param::cutoffB:
        cutoffCoefB = formula::cutoffCoefficient(value);
        break;
    case param::saturationB:
        saturationCubeB = formula::saturationCube(value);
        break;
    case param::leakBA:
        leakGainBA = formula::leakageGain(value);
        leakBAActive = formula::leakageActive(value);
        break;
    case param::filterOrder:
        filterOrder = formula::filterOrder(value);
        break;
    case param::mix:
        mixComplement = formula::mixComplement(value);
        break;
    case param::volume:
        outputGain = formula::outputGain(value);
        break;
    case param::polyphony:
        polyphony = formula::polyphony(value);
        break;
    case param::quality:
        highQuality = formula::highQuality(value);
        break;
    default:
        break; // the other values are read as they are
    }
    return value;
}

} // namespace plinkwell
