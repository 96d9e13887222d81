#pragma once
// The delay-line length that tunes a plucked-string loop. A loop's period is the delay of
// everything a sample passes on its way round, not the line's length alone: the sample
// between the line's output and the tick that writes it back, the loop low-pass
// (y = x + (y - x) * pole) and the line's Lagrange read, whose delays depend on the
// frequency. tunedLineDelay finds the line delay that makes the whole round trip last
// exactly the note's period at the note's fundamental. coupledFrequencyRatio scales the
// frequencies both strings are tuned for so that string A keeps its pitch where the leakage
// paths couple the two loops.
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

// One string loop: the note's frequency, the loop low-pass's pole, the gain the loop feeds
// its low-passed output back with, the saturator's slope at rest and the polarity. The loop
// gain tunedLineDelay sees is gain times slope.
struct LoopSettings {
    double frequency;
    double pole;
    double gain;
    double slope;
    bool inverted;
};

// A line's content as the note starts, at the fundamental: the sum over its samples in the
// order the line reads them of sample k times e^{-i omega k}.
struct Excitation {
    double real, imaginary;
};

// cos and sin of omega (|omega| <= 3 pi), from this file's own series.
Excitation unitRotation(double omega);

// The leakage paths that join string A and string B, as a linear model: string A's
// low-passed output reaches string B's input through sourceGain (the A-to-B source's gain at
// the fundamental: 1 for the plain source), gainAB, the leakage low-pass with leakPole and
// the DC blocker with dcPole; string B's low-passed output reaches string A's input through
// gainBA and the same kind of DC blocker, added with sign (+1 or -1).
struct LeakageSettings {
    double gainAB;
    double gainBA;
    double leakPole;
    double dcPole;
    double sourceGain;
    double sign;
    // The two lines' plucks at string A's fundamental: how strongly and in which phase each
    // string's modes start.
    Excitation excitationA, excitationB;
};

// The ratio both strings' frequencies are tuned for, against the note's, so that string A
// sounds at its note with the strings coupled. Coupled, the two loops ring in two modes that
// pull each other: near unison and with strong leakage, by several cents from the
// frequencies the lengths alone are tuned for. Both modes sound in string A, as strongly as
// the plucks and the B-to-A path make them; when they lie a few cents apart they beat far
// slower than one hears a pitch in, and the pitch heard is that of their sum over the
// note's first periods (7 to 31). The ratio makes that pitch string A's frequency; tuning
// both strings for it keeps string B's detune. Without a closed path round both strings
// (either leakage gain 0) it is exactly 1. A linear model: the saturators count with their
// slope at rest, a body in a leakage path and the limiters not at all, and the A-to-B
// source with its gain at the fundamental.
double coupledFrequencyRatio(double sampleRate, const LoopSettings& a, const LoopSettings& b,
                             const LeakageSettings& leakage);

} // namespace plinkwell::loop
