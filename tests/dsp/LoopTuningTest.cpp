// The tuning of a string loop: the phase delays of its parts against their closed forms,
// and the line delay that makes a loop ring at its note.

#include "dsp/LoopTuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace plinkwell {
namespace {

constexpr double pi = 3.14159265358979323846;
// The file's own sine, cosine and arc tangent against the C library's, in samples of
// delay: both within a few ulps of the exact value.
constexpr double phaseDelayTolerance = 1e-12;

TEST(LoopTuning, TheLowPassDelayIsItsPhaseLagOverTheFrequency) {
    for (const double pole : {0.0, 0.1, 0.4208, 0.7014, 0.95, -0.5}) {
        for (const double omega : {1e-4, 0.0627, 0.5, 1.5, 3.0, pi}) {
            const std::complex<double> denominator = 1.0 - pole * std::polar(1.0, -omega);
            const double expected = std::arg(denominator) / omega;
            EXPECT_NEAR(loop::lowPassPhaseDelay(pole, omega), expected, phaseDelayTolerance)
                << "pole " << pole << ", omega " << omega;
        }
    }
}

TEST(LoopTuning, TheLowPassDelayAtLowFrequenciesIsPoleOverOneMinusPole) {
    for (const double pole : {0.2, 0.5, 0.9})
        EXPECT_NEAR(loop::lowPassPhaseDelay(pole, 1e-5), pole / (1.0 - pole), 1e-6);
}

TEST(LoopTuning, TheReadDelayMatchesTheLagrangeResponse) {
    // DelayLine's taps N - 3..N weighted by the Lagrange polynomials for N - delay.
    for (const double delay : {3.0, 3.25, 7.5, 10.999, 100.3, 5870.6}) {
        for (const double omega : {0.01, 0.3, 1.0, 2.0}) {
            const double whole = std::ceil(delay);
            const double d = 3.0 - (whole - delay);
            std::complex<double> response = 0.0;
            for (int k = 0; k < 4; ++k) {
                double weight = 1.0;
                for (int m = 0; m < 4; ++m)
                    if (m != k)
                        weight *= (d - m) / static_cast<double>(k - m);
                response += weight * std::polar(1.0, -omega * (whole - 3.0 + k - delay));
            }
            const double expected = delay - std::arg(response) / omega;
            EXPECT_NEAR(loop::lineReadPhaseDelay(delay, omega), expected, 1e-9)
                << "delay " << delay << ", omega " << omega;
        }
    }
}

TEST(LoopTuning, AWholeDelayIsReadExactly) {
    for (const double delay : {4.0, 17.0, 1000.0})
        EXPECT_NEAR(loop::lineReadPhaseDelay(delay, 0.7), delay, phaseDelayTolerance);
}

TEST(LoopTuning, ALosslessLoopWithoutLowPassTakesOneSampleOffThePeriod) {
    // Pole 0 and gain 1: the loop is the line plus the sample from its output to its input.
    EXPECT_NEAR(loop::tunedLineDelay(44100.0, 441.0, 0.0, 1.0, false), 99.0, 1e-9);
    // Inverted, the same length rings an octave lower: tuned for 441 Hz at half of it.
    EXPECT_NEAR(loop::tunedLineDelay(44100.0, 441.0, 0.0, 1.0, true), 99.0, 1e-9);
}

// The fundamental of the loop with line delay D: the root of
// z^-(1 + D) gain (1 - pole) R(z) / (1 - pole z^-1) = 1 nearest e^{i omega}, by Newton steps.
std::complex<double> loopPole(double delay, double pole, double gain, double sign, double omega) {
    const double whole = std::ceil(delay);
    const double d = 3.0 - (whole - delay);
    double weights[4];
    for (int k = 0; k < 4; ++k) {
        weights[k] = 1.0;
        for (int m = 0; m < 4; ++m)
            if (m != k)
                weights[k] *= (d - m) / static_cast<double>(k - m);
    }
    const auto residual = [&](std::complex<double> z) {
        std::complex<double> read = 0.0;
        for (int k = 0; k < 4; ++k)
            read += weights[k] * std::pow(z, -(whole - 3.0 + k));
        return 1.0 - sign * gain * (1.0 - pole) * read / (z * (1.0 - pole / z));
    };
    std::complex<double> z = std::polar(1.0, omega);
    constexpr int newtonSteps = 50;
    constexpr double step = 1e-7;
    for (int i = 0; i < newtonSteps; ++i) {
        const std::complex<double> slope = (residual(z + step) - residual(z)) / step;
        z -= residual(z) / slope;
    }
    return z;
}

TEST(LoopTuning, TheTunedLoopsFundamentalHasTheNotesFrequency) {
    struct Case {
        double rate, frequency, pole, gain;
        bool inverted;
    };
    const Case cases[] = {
        {44100.0, 440.0, 0.4208, 1.0, false},   {22050.0, 4186.0, 0.3953, 0.99, false},
        {44100.0, 2093.0, 0.7014, 0.99, false}, {192000.0, 32.7, 0.7014, 0.99, false},
        {96000.0, 880.0, 0.2236, 0.98, true},   {22050.0, 1975.5, 0.6, 0.9, true},
    };
    for (const Case& c : cases) {
        const double delay = loop::tunedLineDelay(c.rate, c.frequency, c.pole, c.gain, c.inverted);
        const double omega = 2.0 * pi * c.frequency / c.rate * (c.inverted ? 0.5 : 1.0);
        const std::complex<double> z =
            loopPole(delay, c.pole, c.gain, c.inverted ? -1.0 : 1.0, omega);
        const double cents = 1200.0 * std::log2(std::arg(z) / omega);
        EXPECT_NEAR(cents, 0.0, 1e-3) << c.rate << " Hz rate, " << c.frequency << " Hz";
    }
}

} // namespace
} // namespace plinkwell
