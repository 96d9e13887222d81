#pragma once
// Measures the magnitude response of the real BodyFilter: the impulse response of a
// coefficient row at a fixed warp, morph 0 and a given gain, transformed by an FFT and read
// at a list of increasing frequencies. Each frequency stands for the band reaching halfway
// (on a log axis) to its neighbours: the level is the mean power of the bins in that band, so
// a peak narrower than the spacing still counts with its energy; a band holding no bin takes
// the power interpolated between the two nearest bins. Used by the
// table generator (to fit rows to their targets) and by the response plotter.

#include <complex>
#include <vector>

namespace plinkwell::tools {

constexpr double analysisSampleRate = 44100.0;

// Radix-2 FFT of a fixed power-of-two size; one instance per thread.
class Fft {
public:
    explicit Fft(int size);
    int size() const { return transformSize; }
    void forward(std::vector<std::complex<double>>& data) const;

private:
    int transformSize;
    std::vector<std::complex<double>> twiddles;
    std::vector<int> bitReversed;
};

// First `length` samples of the filter's response to a unit impulse.
std::vector<double> bodyImpulseResponse(const double* row, int order, double warp, double gain,
                                        int length);

struct BodyResponse {
    std::vector<double> magnitudeDb; // one value per requested frequency
    // How far the strongest bin of each band lies above the band's mean power, in dB: a
    // resonance much narrower than the band (a whistle) stands out here.
    std::vector<double> peakAboveBandDb;
    double tailEnergyRatio = 0.0; // energy of the last eighth over the total energy
};

class ResponseAnalyser {
public:
    // length: impulse-response length and FFT size (a power of two).
    explicit ResponseAnalyser(int length);
    BodyResponse measure(const double* row, int order, double warp, double gain,
                         const std::vector<double>& frequencies) const;

private:
    Fft fft;
};

// count frequencies spaced evenly on a logarithmic axis from low to high, both included.
std::vector<double> logFrequencyGrid(double low, double high, int count);

} // namespace plinkwell::tools
