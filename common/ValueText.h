#pragma once
// Fixed-width value texts, as hosts of the VST 2.3 era show them: numbers for parameter
// displays, at most eight characters plus the terminating zero. The instrument's display
// texts use them whatever the plug-in format, and the VST 2 layer's AudioEffect text
// helpers forward here. Pure functions; any thread may call them.

namespace plinkwell {

// The longest text any of these conversions writes, not counting the terminating zero;
// the caller's buffer needs one byte more.
inline constexpr int kValueTextLength = 8;

// A whole number right-aligned in seven places ("%7d"), cut to eight characters;
// "Huge!" from 100000000 up. Negative values are cut, never "Huge!".
void long2string(long value, char* text);

// The optional sign, the integer digits and a point, then fractional digits truncated
// (not rounded) until the text is eight characters long. An integer part too long for
// the eight places loses its leading digits. A value too large to show at all (above
// 99999999, or below -9999999) or not a number leaves the text as it was.
void float2string(float value, char* text);

// A gain as decibels, 20 * log10(gain) written by float2string; "-oo" for a gain of zero
// or less.
void dB2string(float gain, char* text);

// The frequency of a period of `samples` at `sampleRate`, in Hz; 0 Hz for a zero period.
void hz2string(float samples, float sampleRate, char* text);

// The duration of `samples` at `sampleRate`, in milliseconds.
void ms2string(float samples, float sampleRate, char* text);

} // namespace plinkwell
