#pragma once
// Fits one instrument row to its target: Levenberg-Marquardt on the log-magnitude error of
// the real filter's response at the reference warp, with every coefficient kept inside its
// bounds and every accepted step checked for decay. Rows on a four-decimal grid are then
// rounded and polished by a search over that grid. The fit uses no random numbers and no
// timing: the same build gives the same row bit for bit.

#include "dsp/BodyTables.h"
#include "tools/body_tables/Stability.h"
#include "tools/body_tables/Targets.h"

#include <array>
#include <vector>

namespace plinkwell::tools {

using CoefficientRow = std::array<double, bodyCoefficientCount>;

struct FitSettings {
    int impulseLength = 16384;   // impulse-response length and FFT size at 44.1 kHz
    int gridPoints = 241;        // frequencies from 20 Hz to 20 kHz, 1/24 octave apart
    int maxIterations = 80;      // Levenberg-Marquardt iterations per stage
    int clearedCoefficients = 8; // k[4..11] are each cleared once and the row refitted
    // Resonance widths, as multiples of the target's, that the fit passes through: it starts
    // on a blurred target and sharpens it step by step, since a narrow resonance gives a
    // local search nothing to follow until a broad one already sits near it.
    std::vector<double> widthSchedule = {4.0, 2.5, 1.6, 1.25, 1.0};
};

struct FitResult {
    const BodyTarget* target = nullptr;
    CoefficientRow row{};
    double rmsErrorDb = 0.0;   // weighted RMS distance from the target, offset removed
    double offsetDb = 0.0;     // mean level of the response above the target
    StabilityReport stability; // over every order, the full warp range and several gains
};

FitResult fitRow(const BodyTarget& target, const FitSettings& settings);

// The warps and gains every row is checked at.
const std::vector<double>& checkedWarps();
const std::vector<double>& checkedGains();

} // namespace plinkwell::tools
