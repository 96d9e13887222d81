#pragma once
// Decides whether a coefficient row gives a decaying filter. At a fixed warp, morph and gain
// the lattice is a linear map of its state (elements 1..order-1 of the buffer a tick reads).
// We build that map's matrix by ticking the real BodyFilter from each unit state and raise
// it to powers by repeated squaring: once a power has a norm below 1, the spectral radius is
// below 1 and every response decays. Simulation could not decide this at warps near 1,
// where the slowest modes take millions of samples to fade.

#include <vector>

namespace plinkwell::tools {

// (order-1) x (order-1), row-major: column j is the state one silent tick after unit state j+1.
std::vector<double> stateMatrix(const double* row, int order, double warp, double gain);

struct DecayCheck {
    bool decays = false;
    double radiusBound = 0.0; // an upper bound on the spectral radius (when it decays)
};
DecayCheck checkDecay(std::vector<double> matrix, int dimension);

// Every order 1..30 at each listed warp and gain.
struct StabilityReport {
    bool allDecay = true;
    int failingOrder = 0;
    double failingWarp = 0.0;
    double failingGain = 0.0;
    double worstRadiusBound = 0.0;
};
StabilityReport checkRowStability(const double* row, const std::vector<double>& warps,
                                  const std::vector<double>& gains);

} // namespace plinkwell::tools
