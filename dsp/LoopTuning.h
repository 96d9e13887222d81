#pragma once
// The delay-line length that tunes a plucked-string loop. A loop's period is the delay of
// everything a sample passes on its way round, not the line's length alone: the sample
// between the line's output and the tick that writes it back, the loop low-pass
// (y = x + (y - x) * pole) and the line's Lagrange read, whose delays depend on the
// frequency. tunedLineDelay finds the line delay that makes the whole round trip last
// exactly the note's period at the note's fundamental.
//
// Pure functions of their arguments, for any thread. The transcendental functions inside
// are this file's own, built from IEEE double operations in a fixed order, so the lengths,
// and with them the sound, are the same bits on every target we build for.

namespace plinkwell::loop {

// Phase delay in samples, at omega radians per sample (0 < omega <= pi), of the one-pole
// low-pass y = x + (y - x) * pole (|pole| < 1).
double lowPassPhaseDelay(double pole, double omega);

// Phase delay in samples, at omega radians per sample, of DelayLine's read at `delay`: the
// four Lagrange taps N - 3..N samples old, N = ceil(delay), weighted for N - delay.
double lineReadPhaseDelay(double delay, double omega);

// The line delay for which a loop of one sample, the low-pass with `pole`, the line and the
// loop gain `gain` rings at `frequency`: its fundamental's pole has the angle 2 pi frequency /
// sampleRate. An inverted loop (a polarity of -1 in the loop) rings at odd multiples of
// half the frequency its length is tuned for, so its fundamental is frequency / 2. The
// result may be negative (a note too high for the rate) or NaN (an absurd rate); the
// caller limits it.
double tunedLineDelay(double sampleRate, double frequency, double pole, double gain, bool inverted);

} // namespace plinkwell::loop
