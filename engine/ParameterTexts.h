#pragma once
// The texts of the 38 parameters, the same for every plug-in format and for an editor that
// runs without the instrument: names as hosts show them (blanks included), unit labels, and
// the display text of a value, computed from the value alone. Pure functions; any thread.

#include "engine/ParameterIndex.h"

namespace plinkwell {

// Longest text we write into a host's display buffer: no longer than the longest parameter
// name, which every host already takes. Every in-range display fits (at most 9 characters,
// "0.0050 Hz"); a value far outside 0..1 is cut instead of running on.
constexpr int displayTextLength = 15;

// The name of a parameter; "Quantize"/"Noise" depends on the value. Null above 37.
const char* parameterName(int index, float value);
// The unit label; null where the parameter has none (the host's buffer is left alone).
const char* parameterLabel(int index);
// The display text of `value` for parameter `index` into `text` (displayTextLength + 1
// bytes): empty for "Quality" and for indexes outside 0..36.
void parameterDisplay(int index, float value, char* text);

// Writes printf-style text into a host's display buffer, cut to displayTextLength.
void formatDisplay(char* text, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The text of an LFO rate in Hz: more places the slower it is.
void frequencyText(float hz, char* text);

} // namespace plinkwell
