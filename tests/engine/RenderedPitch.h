#pragma once
// The frequency of a rendered note's fundamental, measured from the signal alone: the phase
// that the fundamental advances between two Hann-windowed stretches, each demodulated at a
// trial frequency. For one exponentially decaying sinusoid the advance is exactly the
// frequency offset times the distance between the stretches, whatever the decay; the
// windows, several periods long, keep the other partials out. A first pass a few periods
// apart finds the frequency without ambiguity (within about a semitone of the trial), a
// second pass further apart (as far as the note's decay allows), demodulated at the first
// estimate, refines it.

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace plinkwell::testing {

// Periods of the trial frequency in each window, and between the windows of each pass.
constexpr double pitchWindowPeriods = 8.0;
constexpr double coarseSpacingPeriods = 4.0;
constexpr double fineSpacingPeriods = 24.0;

// Samples a measurement starting at `start` reads, for a fundamental near `frequency`.
inline int pitchMeasurementLength(double sampleRate, double frequency) {
    const double period = sampleRate / frequency;
    // The trial frequency of the second pass may lie up to a semitone below `frequency`.
    constexpr double trialMargin = 1.1;
    return static_cast<int>(
               std::ceil(trialMargin * period * (pitchWindowPeriods + fineSpacingPeriods))) +
           2;
}

// The Hann-windowed demodulation of samples[start, start + length) at `frequency`, phase
// referred to sample 0 of `samples`.
inline std::complex<double> demodulate(const std::vector<double>& samples, int start, int length,
                                       double sampleRate, double frequency) {
    const double step = 2.0 * std::numbers::pi * frequency / sampleRate;
    const std::complex<double> rotation = std::polar(1.0, -step);
    std::complex<double> phasor = std::polar(1.0, -step * static_cast<double>(start));
    std::complex<double> sum = 0.0;
    for (int k = 0; k < length; ++k) {
        const double window = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * (k + 0.5) / length);
        sum += window * samples[static_cast<std::size_t>(start + k)] * phasor;
        phasor *= rotation;
    }
    return sum;
}

struct PitchEstimate {
    double frequency;
    double decayPerPeriod; // the fundamental's amplitude ratio over one period
};

// One pass: the frequency from the phase advance between windows `spacing` periods apart,
// and the decay from their magnitudes.
inline PitchEstimate refinePitch(const std::vector<double>& samples, int start, double sampleRate,
                                 double trial, double spacingPeriods) {
    const double period = sampleRate / trial;
    const int window = static_cast<int>(std::round(period * pitchWindowPeriods));
    const int spacing = static_cast<int>(std::round(period * spacingPeriods));
    const std::complex<double> first = demodulate(samples, start, window, sampleRate, trial);
    const std::complex<double> second =
        demodulate(samples, start + spacing, window, sampleRate, trial);
    const double advance = std::arg(second * std::conj(first));
    return {trial + advance * sampleRate / (2.0 * std::numbers::pi * spacing),
            std::pow(std::abs(second) / std::abs(first), period / spacing)};
}

// The fundamental's frequency in Hz, from samples[start, start + pitchMeasurementLength).
// The second pass spaces its windows so that the fundamental keeps at least a thousandth
// of its level between them: further on, a note that dies fast is below what the other
// modes leak into the windows.
inline double measurePitch(const std::vector<float>& signal, int start, double sampleRate,
                           double expected) {
    // Two DC blockers with their corner at a quarter of the fundamental: fixed filters,
    // which leave the fundamental's frequency where it is and remove the slowly decaying
    // offset a loop with a low-pass keeps, which would otherwise leak into the windows of
    // a fast-dying note.
    const double pole = 1.0 - 0.5 * std::numbers::pi * expected / sampleRate;
    std::vector<double> samples(signal.begin(), signal.end());
    for (int stage = 0; stage < 2; ++stage) {
        double previousInput = 0.0;
        double previousOutput = 0.0;
        for (double& sample : samples) {
            const double output = sample - previousInput + pole * previousOutput;
            previousInput = sample;
            previousOutput = output;
            sample = output;
        }
    }
    const PitchEstimate coarse =
        refinePitch(samples, start, sampleRate, expected, coarseSpacingPeriods);
    constexpr double keptLevel = 1e-3;
    double spacing = fineSpacingPeriods;
    if (coarse.decayPerPeriod < 1.0 && coarse.decayPerPeriod > 0.0)
        spacing = std::clamp(std::log(keptLevel) / std::log(coarse.decayPerPeriod),
                             coarseSpacingPeriods, fineSpacingPeriods);
    return refinePitch(samples, start, sampleRate, coarse.frequency, spacing).frequency;
}

inline double centsBetween(double measured, double reference) {
    return 1200.0 * std::log2(measured / reference);
}

} // namespace plinkwell::testing
