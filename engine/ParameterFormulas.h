#pragma once
// What every parameter value means: how a stored value (normally 0..1) becomes seconds,
// hertz, a coefficient, a count, a table row or a switch. Each mapping is written once,
// here. SynthState::applyParameter derives the instrument's shared values with them, the
// voices compute their note-start and per-sample values with them, the display texts show
// them and the tests check them against their closed forms.
//
// These are part of the sound: a change of one operation, its order or its precision (float
// or double, where a value is rounded to float) changes output bits. Write a formula here
// as the expression the engine evaluates, not as an algebraically equal one.
//
// Where a display text deliberately shows something other than what the engine uses, the
// display's formula stands beside the engine's and says how they differ.

#include "common/PortableMath.h"
#include "dsp/BodyTables.h"
#include "engine/NoteFrequencies.h"

#include "engine/ParameterIndex.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace plinkwell {

// The voices the instrument owns; "Polyphony" renders the first 1..voiceCount of them.
constexpr int voiceCount = 8;
// The body filter's largest order: one lattice section per stored body coefficient.
constexpr int maxFilterOrder = bodyCoefficientCount;

namespace formula {

// An integer derived from a float, held within lowest..highest; NaN gives lowest.
inline int boundedInteger(float value, int lowest, int highest) {
    if (!(value >= static_cast<float>(lowest)))
        return lowest;
    if (value >= static_cast<float>(highest))
        return highest;
    return static_cast<int>(value);
}

// ---- Envelope times: "Attack", "Release", "Filter Attack", "Filter Decay", "Filter Release"

// (4p^2)^2 = 16p^4 seconds, 0 to 16 s.
inline float envelopeSeconds(float p) {
    const float t = 4.0f * (p * p);
    return t * t;
}

// The display shows the time the envelope takes, 16v^4 seconds (program 0's "Release",
// 0.3758, shows "0.3192" and its sound is gone that long after the note-off).
inline float envelopeDisplaySeconds(float v) {
    return envelopeSeconds(v);
}

// ---- LFO rates: "LFO A Freq", "LFO B Freq", "LFO Wrp. Frq" (display and engine alike)

constexpr float lfoRateScale = 200.0f; // Hz at a value of 1

// 200p^2 Hz.
inline float lfoRateHz(float p) {
    return (p * p) * lfoRateScale;
}

// ---- The strings

constexpr float cutoffScale = 0.95f; // the loop low-pass never reaches a pole of 1

// "Cutoff A", "Cutoff B": the loop low-pass pole, (1 - v) * 0.95.
inline float cutoffCoefficient(float v) {
    return (1.0f - v) * cutoffScale;
}

// "Saturation A", "Saturation B": the weight v^3 of the cubic saturator.
inline float saturationCube(float v) {
    return v * v * v;
}

// "Detune B": string B's frequency ratio to string A, one cent raised to 1200v (that is
// 2^v, up to an octave), evaluated in double and rounded to float.
inline float detuneRatio(float v) {
    return static_cast<float>(centsRatio(1200.0 * static_cast<double>(v)));
}

// "Detune B" as displayed: the same interval in semitones, 12v.
inline float detuneDisplaySemitones(float v) {
    return 12.0f * v;
}

// "Line B Polarity": positive above 0.5 (display and engine alike).
inline bool polarityPositive(float v) {
    return v > 0.5f;
}

inline float polaritySign(float v) {
    return polarityPositive(v) ? 1.0f : -1.0f;
}

// ---- Leakage: "Lkg A->B", "Lkg B->A", "Leakage Cut"

// The gain of a leakage path, v^2.
inline float leakageGain(float v) {
    return v * v;
}

// A path is open for any value above 0 (the DC blockers run while one is).
inline bool leakageActive(float v) {
    return v > 0.0f;
}

// "Leakage Cut": the pole of the A-to-B leakage low-pass (and of the noise low-pass), 1 - v.
inline float leakagePole(float v) {
    return 1.0f - v;
}

// ---- "Quantize"/"Noise": one parameter, quantise below 0.5, noise from 0.5 on

constexpr float maxQuantizeSteps = 255.0f;

// The A-to-B leakage source is plain outside 0.49..0.51 (double bounds, both inclusive).
inline bool quantizeNoiseActive(float v) {
    return static_cast<double>(v) < 0.49 || static_cast<double>(v) > 0.51;
}

// The depth of the noise modulation, 2^(-8(1 - v)).
inline float noiseQuantFactor(float v) {
    return portable::exp2(-8.0f * (1.0f - v));
}

// Quantisation steps, 1 + 255v (1 at 0, 128.5 at 0.5).
inline float quantizeSteps(float v) {
    return 1.0f + v * maxQuantizeSteps;
}

// How the voice forms the A-to-B leakage source while the mode is active.
enum class LeakageSource {
    signedLevel, // 0 and below: string A's level with string A's sign
    quantized,   // above 0, below 0.5: string B's sample quantised, scaled by string A's level
    noise,       // 0.5 and above (NaN gives signedLevel)
};

inline LeakageSource leakageSource(float q) {
    if (q > 0.0f && q < 0.5f)
        return LeakageSource::quantized;
    if (q >= 0.5f)
        return LeakageSource::noise;
    return LeakageSource::signedLevel;
}

// The name is "Quantize" below 0.5 and "Noise" from 0.5 on, as the voice's modes split.
inline bool showsQuantizeName(float v) {
    return v < 0.5f;
}

// The display shows "--nq--" strictly between the float values 0.49 and 0.51. The engine's
// plain band (quantizeNoiseActive) uses double bounds and includes its ends: at v = 0.49f
// the display shows "125 Q" while the leakage source is plain. Kept as hosts show it.
inline bool displaysQuantizeNoiseOff(float v) {
    return v > 0.49f && v < 0.51f;
}

// The count the display shows: the quantisation steps below 0.5 ("%d Q"), the same count
// mirrored about 0.5 above ("%d N", 256 near the middle down to 1 at v = 1).
inline float quantizeNoiseDisplayCount(float v) {
    return showsQuantizeName(v) ? quantizeSteps(v) : quantizeSteps(1.0f - v);
}

// ---- The body: "BdyType1", "BdyType2", "Flt. Ord", "Filter Pos", "Filter Sustain"

constexpr float bodyTypeSteps = 12.0f;        // 0..1 spans twelve body types
constexpr float bodyTypeStep = 0.0833333358f; // the float nearest 1/12

// The value stored for a body type: the middle of its step, (floor(12v) + 0.5) / 12, so
// v = 1 is stored as 1.0416667 (a thirteenth step that plays and shows as "n-Random").
inline float snapBodyType(float v) {
    return (std::floor(bodyTypeSteps * v) + 0.5f) * bodyTypeStep;
}

// A body type is on unless it is "None".
inline bool bodyTypeActive(float stored) {
    return bodyTypeSteps * stored > 1.0f;
}

// The body type a stored value plays (index into bodyTypeNames, dsp/BodyTypes.h): rows
// 0..8 of the tables, 9 a random row, 10 clock-seeded, 11 note-seeded. Below 1/12 (negative
// values included) it is "None"; 11/12 and above, NaN included, is "n-Random".
inline int bodyTypeIndex(float stored) {
    constexpr float lastType = 11.0f;
    const float x = stored * bodyTypeSteps;
    if (x < 1.0f)
        return 0;
    if (x < lastType)
        return static_cast<int>(x);
    return static_cast<int>(lastType);
}

// The body type the display names: that of the value's magnitude, floor(|12v|) at most 11.
// It differs from bodyTypeIndex only for negative values, which a host alone can send: the
// display names the type of the magnitude while the voices play "None".
inline int bodyTypeDisplayIndex(float stored) {
    return bodyTypeIndex(std::fabs(stored));
}

// "Flt. Ord": 29v + 1 before truncation; the filter runs at filterOrder, the display shows
// the truncated value unbounded (a host's 5.0 shows "146" while the filter runs at 30).
inline float filterOrderValue(float v) {
    return 29.0f * v + 1.0f;
}

// The body filter's order, trunc(29v + 1) held within 1..30 (1 at v = 0, 30 only at v = 1).
inline int filterOrder(float v) {
    return boundedInteger(filterOrderValue(v), 1, maxFilterOrder);
}

// Where the body filter sits. The voices use three places: the output from 2/3 on, the
// A-to-B leakage up to 1/3, the B-to-A leakage between (and for NaN).
enum class BodyPosition { output, leakageAB, leakageBA };

inline BodyPosition bodyPosition(float v) {
    constexpr float outputFrom = 2.0f / 3.0f;
    constexpr float leakageABUpTo = 1.0f / 3.0f;
    if (v >= outputFrom)
        return BodyPosition::output;
    if (v <= leakageABUpTo)
        return BodyPosition::leakageAB;
    return BodyPosition::leakageBA;
}

// The display names only two places: "output" from 0.5 on, "leakage" below. At 0.6 it
// shows "output" while the body sits in the B-to-A leakage. Kept as hosts show it.
inline bool displaysBodyOnOutput(float v) {
    return !(v < 0.5f);
}

// "Filter Sustain" as displayed: percent, 100v.
inline float sustainDisplayPercent(float v) {
    return 100.0f * v;
}

// ---- Velocity, brightness and the output

constexpr float velocityScale = 1.0f / 127.0f;

// A MIDI velocity 0..127 as the voices use it, 0..1.
inline float noteVelocity(int midiVelocity) {
    return static_cast<float>(midiVelocity) * velocityScale;
}

// "Vel -> Vol": the output gain of a note, (1 - velToVol) + velocity. The velocity term is
// not scaled: at 0 the gain runs from 1 to 2, at 1 from 0 to 1.
inline float velocityGain(float velToVol, float velocity) {
    return (1.0f - velToVol) + velocity;
}

// "Bright" and "Vel -> Bright": the pluck's brightness, velocity * velToBright + bright, at
// most 1.
inline float excitationBrightness(float velocity, float velToBright, float bright) {
    return std::min(velocity * velToBright + bright, 1.0f);
}

// "Random Pan": the left gain from a draw 0..999, (r/1000 - 0.5) * spread + 0.5.
inline float panPosition(int draw, float spread) {
    return (static_cast<float>(draw) * 0.001f - 0.5f) * spread + 0.5f;
}

// "Mix": the weight of string B in the voice's output and level, kept as 1 - v.
inline float mixComplement(float v) {
    return 1.0f - v;
}

// "Volume": the master gain, v^4 as (v^2)^2.
inline float outputGain(float v) {
    const float square = v * v;
    return square * square;
}

// "Polyphony": floor(7v) + 1 voices, held within 1..8.
inline int polyphony(float v) {
    return boundedInteger(std::floor(7.0f * v) + 1.0f, 1, voiceCount);
}

// ---- The range of the stored values, and what a value from outside must pass

// The range the instrument stores a parameter's value in (common/InstrumentFacts.h): 0..1,
// except the body types, whose snapped values reach snapBodyType(1) = 1.0416667, the middle
// of a thirteenth step.
using StoredRange = facts::StoredRange;

inline StoredRange storedRange(int index) {
    return facts::storedRange(index);
}

// The one rule for a value that comes in from outside (the host's setParameter, a chunk,
// a stored program being selected, a MIDI controller): NaN and infinities are refused
// (nullopt: the parameter keeps the value it has), and a finite value is brought into the
// parameter's stored range. Inside the range a value is taken exactly, subnormals and
// negative zero included.
inline std::optional<float> acceptedValue(int index, float value) {
    if (!std::isfinite(value))
        return std::nullopt;
    const StoredRange range = storedRange(index);
    return std::clamp(value, range.lowest, range.highest);
}

// ---- "Quality"

inline bool highQuality(float v) {
    return v > 0.5f;
}

// Ticks between refreshes of the body filter's coefficients: every tick in high quality,
// every 8th otherwise.
inline int bodyUpdateInterval(bool high) {
    constexpr int highQualityInterval = 1;
    constexpr int normalQualityInterval = 8;
    return high ? highQualityInterval : normalQualityInterval;
}

} // namespace formula
} // namespace plinkwell
