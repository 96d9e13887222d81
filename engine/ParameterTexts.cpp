/*
 * Turns a parameter index and value into host text: names and labels come from constant tables,
 * value texts from a switch that feeds results of the shared formulas to a formatter. Nothing is
 * kept between calls, so the result depends on the arguments alone.
 */
#include "engine/ParameterTexts.h"

#include "common/ValueText.h"
#include "dsp/BodyTypes.h"
#include "engine/ParameterFormulas.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace plinkwell {

namespace {

// A label that exists but shows only spaces, unlike the nullptr entries below, which mean there is
// no label to write.
constexpr const char* blanks = "        ";
constexpr const char* seconds = "    s   ";

// Matched to the indexes by position alone; a missing entry would still compile, shift the later
// names and leave a null at the end. Slot 9 is not returned, since parameterName picks that name
// from the value.
constexpr const char* names[param::count] = {
    " Bright ",       " Attack ",        " Release",      "Cutoff A",      "Gain A  ",
    "Saturation A",   "LFO A Freq",      "LFO A Amp",     " Lkg A->B",     "Quantize",
    "Leakage Cut",    "Line B Polarity", "Detune B",      "Cutoff B",      "Gain B  ",
    "Saturation B",   "LFO B Freq",      "LFO B Amp",     " Lkg B->A",     "Filter Pos",
    "Flt. Ord",       "Reso.   ",        " Warp   ",      "LFO Wrp. Frq",  "LFO Wrp. Amp",
    "BdyType1",       "BdyType2",        "Filter Attack", "Filter Decay",  "Filter Sustain",
    "Filter Release", "Random Pan",      "Vel -> Vol",    "Vel -> Bright", " Mix    ",
    " Volume ",       "Polyphony",       "Quality",
};

constexpr const char* labels[param::count] = {
    blanks,     seconds, seconds, blanks,     blanks,     blanks,     nullptr, nullptr,
    " (gain) ", blanks,  nullptr, nullptr,    blanks,     blanks,     blanks,  blanks,
    nullptr,    nullptr, nullptr, blanks,     "  taps  ", blanks,     blanks,  nullptr,
    nullptr,    blanks,  blanks,  seconds,    seconds,    "    %   ", seconds, nullptr,
    nullptr,    nullptr, blanks,  "   dB   ", " voices ", nullptr,
};

// The "%d" of a count derived from a value, without converting an out-of-range float.
int displayCount(float value) {
    // The largest int has no exact float: it would round up to 2^31, and converting that back to
    // int is undefined.
    constexpr float limit = 2147483520.0f; // largest float below 2^31
    // True only for NaN, which would fail both range tests below and reach the cast.
    if (value != value)
        return 0;
    if (value >= limit)
        return static_cast<int>(limit);
    if (value <= -limit)
        return -static_cast<int>(limit);
    // Truncates toward zero, so a filter order value of 15.5 shows as 15.
    return static_cast<int>(value);
}

} // namespace

const char* parameterName(int index, float value) {
    if (index < 0 || index >= param::count)
        return nullptr;
    // The one name that follows the value; NaN is not below 0.5 and so gives "Noise".
    if (index == param::quantizeNoise)
        return formula::showsQuantizeName(value) ? "Quantize" : "Noise";
    return names[index];
}

const char* parameterLabel(int index) {
    if (index < 0 || index >= param::count)
        return nullptr;
    return labels[index];
}

void formatDisplay(char* text, const char* format, ...) {
    // Formatting goes through a local buffer so that an oversized result is cut here before
    // anything reaches the host's memory.
    char full[64];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(full, sizeof full, format, arguments);
    va_end(arguments);
    // At most 15, which puts the terminating zero at text[15] at the latest.
    const std::size_t length = strnlen(full, displayTextLength);
    std::memcpy(text, full, length);
    text[length] = '\0';
}

void frequencyText(float hz, char* text) {
    // The bounds are strict, so exactly 100 Hz falls to the next branch and shows "100.00 Hz"; NaN
    // reaches the last one.
    if (hz > 100.0f)
        formatDisplay(text, "%0.1f Hz", hz);
    else if (hz > 10.0f)
        formatDisplay(text, "%0.2f Hz", hz);
    else if (hz > 0.01f)
        formatDisplay(text, "%0.3f Hz", hz);
    else
        formatDisplay(text, "%0.4f Hz", hz);
}

void parameterDisplay(int index, float v, char* text) {
    // Set before the index test, so an index without a display still leaves a valid empty string.
    text[0] = '\0';
    if (index < 0 || index >= param::quality)
        return; // "Quality" and anything beyond show nothing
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
        // Must come first, as 0.495 would otherwise count as a quantize value. Outside the band,
        // 0.25 gives 1 + 63.75 = 64.75 and shows "64 Q", and its mirror 0.75 shows "64 N".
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
        // The index stays within 0..11 for every input: a stored 1.0416667 gives 12.5, which is
        // held to 11.
        formatDisplay(text, "%s", bodyTypeNames[formula::bodyTypeDisplayIndex(v)]);
        break;
    case param::filterSustain:
        fixed4(formula::sustainDisplayPercent(v));
        break;
    case param::mix:
        formatDisplay(text, "%0.2f", v);
        break;
    case param::volume:
        // The gain the instrument derives from the value (SynthState::outputGain).
        dB2string(formula::outputGain(v), text);
        break;
    case param::polyphony:
        long2string(formula::polyphony(v), text);
        break;
    // The rest show the raw value, so leakAB at 0.5 reads "0.5000" although its gain formula gives
    // 0.25.
    default:
        fixed4(v);
        break;
    }
}

} // namespace plinkwell
