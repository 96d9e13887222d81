#pragma once
// What each instrument row of the body tables should sound like: a target magnitude response
// in dB over frequency at the reference warp, built from a few named resonances (and
// anti-resonances) on a sloped base, plus the constraints every row must keep: its first four
// coefficients and its largest magnitude.

#include <array>
#include <vector>

namespace plinkwell::tools {

// The warp ("Warp" at its default) and order at which the rows are fitted.
constexpr double referenceWarp = 0.8;
constexpr int referenceOrder = 30;

// A bump of gainDb (a dip when negative) centred on frequency, Gaussian on a log2 axis with a
// standard deviation of widthOctaves.
struct Resonance {
    double frequency;
    double gainDb;
    double widthOctaves;
};

// A slope in dB per octave below (lowCut) or above (highCut) a corner frequency.
struct Slope {
    double corner;
    double dbPerOctave;
};

// A frequency band whose fit counts weight times as much as the rest: where the row's
// character lives.
struct Emphasis {
    double low;
    double high;
    double weight;
};

struct BodyTarget {
    int row;
    const char* name;
    const char* character;         // one line for the generated table and the notes
    std::array<double, 4> leading; // the first four coefficients, four decimals
    double largestMagnitude;       // no coefficient may exceed it
    bool fourDecimals;             // the whole row lies on a 0.0001 grid
    Slope lowCut;
    Slope highCut;
    std::vector<Emphasis> emphasis;
    std::vector<Resonance> resonances;
};

// Rows 1..8 in table order.
const std::vector<BodyTarget>& bodyTargets();

// widthScale > 1 widens every resonance: the fit starts on a blurred target and sharpens it.
double targetDb(const BodyTarget& target, double frequency, double widthScale = 1.0);

// How much each frequency counts in the fit: full weight across the audible core, less at
// the ends of the axis, more inside the target's emphasis band.
double fitWeight(const BodyTarget& target, double frequency);

} // namespace plinkwell::tools
