/*
 * Numbers the parameters from 0 without gaps, so that one constant serves as the slot of a value
 * in a program record and in its chunks, and as the row of the name and label tables. Renumbering
 * an entry therefore changes which parameter a saved value belongs to, not just the order a host
 * lists.
 */
#pragma once
// Indexes of the instrument's 38 parameters, in host order. Values are floats, normally
// 0..1; the two body-type parameters are stored snapped to (k + 0.5) / 12.

#include "common/InstrumentFacts.h"

namespace plinkwell::param {

constexpr int bright = 0;
constexpr int attack = 1;
constexpr int release = 2;
constexpr int cutoffA = 3;
constexpr int gainA = 4;
constexpr int saturationA = 5;
constexpr int lfoAFreq = 6;
constexpr int lfoAAmp = 7;
constexpr int leakAB = 8;
constexpr int quantizeNoise = 9;
constexpr int leakageCut = 10;
constexpr int lineBPolarity = 11;
constexpr int detuneB = 12;
constexpr int cutoffB = 13;
constexpr int gainB = 14;
constexpr int saturationB = 15;
constexpr int lfoBFreq = 16;
constexpr int lfoBAmp = 17;
constexpr int leakBA = 18;
constexpr int filterPos = 19;
constexpr int filterOrder = 20;
constexpr int reso = 21;
constexpr int warp = 22;
constexpr int lfoWarpFreq = 23;
constexpr int lfoWarpAmp = 24;
constexpr int bodyType1 = 25;
constexpr int bodyType2 = 26;
constexpr int filterAttack = 27;
constexpr int filterDecay = 28;
constexpr int filterSustain = 29;
constexpr int filterRelease = 30;
constexpr int randomPan = 31;
constexpr int velToVol = 32;
constexpr int velToBright = 33;
constexpr int mix = 34;
constexpr int volume = 35;
constexpr int polyphony = 36;
// Has to stay the highest index, because parameterDisplay gives no text from here upwards.
constexpr int quality = 37;

// Sizes the records and text tables that these indexes address.
constexpr int count = facts::parameterCount;

static_assert(facts::bodyTypeParameters[0] == bodyType1 &&
              facts::bodyTypeParameters[1] == bodyType2);

} // namespace plinkwell::param
