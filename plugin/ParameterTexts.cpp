/*
 * Turns parameter indexes and values into the short texts a host shows. Names and unit labels come
 * from two constant tables indexed by parameter number, so both must keep the order of the indexes
 * in param. Value texts go through formatDisplay, which limits their length; frequencyText only
 * picks the precision and leaves the writing to it.
 */
#include "plugin/ParameterTexts.h"

#include "engine/ParameterFormulas.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace plinkwell {

namespace {

constexpr const char* blanks = "        ";
constexpr const char* seconds = "    s   ";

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

// A blank entry overwrites the host's label with spaces, while null makes getParameterLabel write
// nothing.
constexpr const char* labels[param::count] = {
    blanks,     seconds, seconds, blanks,     blanks,     blanks,     nullptr, nullptr,
    " (gain) ", blanks,  nullptr, nullptr,    blanks,     blanks,     blanks,  blanks,
    nullptr,    nullptr, nullptr, blanks,     "  taps  ", blanks,     blanks,  nullptr,
    nullptr,    blanks,  blanks,  seconds,    seconds,    "    %   ", seconds, nullptr,
    nullptr,    nullptr, blanks,  "   dB   ", " voices ", nullptr,
};

} // namespace

const char* parameterName(int index, float value) {
    if (index < 0 || index >= param::count)
        return nullptr;
    // The name follows the value here, so the table's own entry for this index is never returned.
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
    // Formatting into a local buffer first means at most 15 characters and a terminator, 16 bytes,
    // ever reach text.
    char full[64];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(full, sizeof full, format, arguments);
    va_end(arguments);
    const std::size_t length = strnlen(full, displayTextLength);
    std::memcpy(text, full, length);
    text[length] = '\0';
}

void frequencyText(float hz, char* text) {
    // The limits are strict: exactly 100 Hz still gets two decimals, "100.00 Hz". NaN fails every
    // comparison and takes the last branch.
    if (hz > 100.0f)
        formatDisplay(text, "%0.1f Hz", hz);
    else if (hz > 10.0f)
        formatDisplay(text, "%0.2f Hz", hz);
    else if (hz > 0.01f)
        formatDisplay(text, "%0.3f Hz", hz);
    else
        formatDisplay(text, "%0.4f Hz", hz);
}

} // namespace plinkwell
