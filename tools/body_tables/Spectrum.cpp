/*
 * Turns a coefficient row into levels in dB by driving the real filter with one unit sample,
 * transforming its output and condensing the bins around each requested frequency. A
 * ResponseAnalyser builds its FFT tables once, and measure only reads them, taking the
 * impulse-response length from the FFT size so that the two match. The transform is left unscaled:
 * an output equal to the unit impulse has power 1 in every bin, which reads as 0 dB.
 */
#include "tools/body_tables/Spectrum.h"

#include "dsp/BodyFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plinkwell::tools {

namespace {
// Keeps the logarithm finite for an exact zero of the response.
constexpr double powerFloor = 1e-30;
} // namespace

// The size must be a power of two, because the bit reversal mirrors each index within log2(size)
// bits. For size 8 that is 3 bits, so index 3 (011) maps to 6 (110), and 6 maps back to 3.
Fft::Fft(int size)
    : transformSize(size), twiddles(static_cast<std::size_t>(size / 2)),
      bitReversed(static_cast<std::size_t>(size)) {
    for (int i = 0; i < size / 2; ++i) {
        twiddles[static_cast<std::size_t>(i)] = std::polar(1.0, -2.0 * std::numbers::pi * i / size);
    }
    int bits = 0;
    while ((1 << bits) < size) {
        ++bits;
    }
    for (int i = 0; i < size; ++i) {
        int reversed = 0;
        for (int b = 0; b < bits; ++b) {
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        }
        bitReversed[static_cast<std::size_t>(i)] = reversed;
    }
}

void Fft::forward(std::vector<std::complex<double>>& data) const {
    const auto n = static_cast<std::size_t>(transformSize);
    for (std::size_t i = 0; i < n; ++i) {
        const auto j = static_cast<std::size_t>(bitReversed[i]);
        // The mapping is its own inverse, so without this test the second visit to a pair would
        // undo its swap.
        if (i < j) {
            std::swap(data[i], data[j]);
        }
    }
    for (std::size_t half = 1; half < n; half *= 2) {
        // The twiddles are spaced for the full size, so the shorter stages skip through them: with
        // n = 8, the stages with half = 1, 2 and 4 use strides 4, 2 and 1.
        const std::size_t stride = n / (2 * half);
        for (std::size_t start = 0; start < n; start += 2 * half) {
            for (std::size_t j = 0; j < half; ++j) {
                const std::complex<double> t = data[start + j + half] * twiddles[j * stride];
                data[start + j + half] = data[start + j] - t;
                data[start + j] += t;
            }
        }
    }
}

std::vector<double> bodyImpulseResponse(const double* row, int order, double warp, double gain,
                                        int length) {
    BodyFilter filter(order);
    filter.loadCoefficients(row, order, true);
    filter.loadCoefficients(row, order, false);
    filter.setOrder(order);
    filter.setGain(gain);
    // Warp and morph stay constant, so one refresh at the first tick is all that is needed.
    filter.setUpdateInterval(1 << 30);
    std::vector<double> response(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n) {
        response[static_cast<std::size_t>(n)] = filter.tick(n == 0 ? 1.0 : 0.0, warp, 0.0);
    }
    return response;
}

ResponseAnalyser::ResponseAnalyser(int length) : fft(length) {}

BodyResponse ResponseAnalyser::measure(const double* row, int order, double warp, double gain,
                                       const std::vector<double>& frequencies) const {
    const int length = fft.size();
    const std::vector<double> impulse = bodyImpulseResponse(row, order, warp, gain, length);
    BodyResponse result;
    double total = 0.0;
    double tail = 0.0;
    for (int n = 0; n < length; ++n) {
        const double energy =
            impulse[static_cast<std::size_t>(n)] * impulse[static_cast<std::size_t>(n)];
        total += energy;
        if (n >= length - length / 8) {
            tail += energy;
        }
    }
    // A silent or non-finite response gets 1.0, the top of the ratio's range, so it reads as one
    // that has not faded.
    result.tailEnergyRatio = std::isfinite(total) && total > 0.0 ? tail / total : 1.0;

    std::vector<std::complex<double>> spectrum(impulse.begin(), impulse.end());
    fft.forward(spectrum);
    result.magnitudeDb.reserve(frequencies.size());
    const double binsPerHertz = length / analysisSampleRate;
    const std::size_t count = frequencies.size();
    for (std::size_t i = 0; i < count; ++i) {
        const double frequency = frequencies[i];
        const double lowEdge = i > 0 ? std::sqrt(frequencies[i - 1] * frequency) : frequency;
        const double highEdge =
            i + 1 < count ? std::sqrt(frequency * frequencies[i + 1]) : frequency;
        // Rounding inwards keeps only bins inside the band. At length 16384 bins lie about 2.69 Hz
        // apart, so around 1000 Hz on a 1/24-octave grid the edges 985.7 and 1014.5 Hz give bins
        // 367 to 376.
        const int firstBin = std::max(static_cast<int>(std::ceil(lowEdge * binsPerHertz)), 0);
        const int lastBin =
            std::min(static_cast<int>(std::floor(highEdge * binsPerHertz)), length / 2);
        double power = 0.0;
        double strongest = 0.0;
        if (lastBin >= firstBin) {
            for (int bin = firstBin; bin <= lastBin; ++bin) {
                const double binPower = std::norm(spectrum[static_cast<std::size_t>(bin)]);
                power += binPower;
                strongest = std::max(strongest, binPower);
            }
            power /= lastBin - firstBin + 1;
        } else {
            // On the same grid a band starting at 20 Hz spans bins 7.43 to 7.54 and holds none, so
            // bins 7 and 8 are mixed 0.57 to 0.43. Stopping lower at length / 2 - 1 keeps lower +
            // 1 at or below the Nyquist bin.
            const double bin = frequency * binsPerHertz;
            const auto lower = std::clamp(static_cast<int>(std::floor(bin)), 0, length / 2 - 1);
            const double fraction = std::clamp(bin - lower, 0.0, 1.0);
            power = (1.0 - fraction) * std::norm(spectrum[static_cast<std::size_t>(lower)]) +
                    fraction * std::norm(spectrum[static_cast<std::size_t>(lower + 1)]);
            strongest = power;
        }
        result.magnitudeDb.push_back(10.0 * std::log10(std::max(power, powerFloor)));
        result.peakAboveBandDb.push_back(
            10.0 * std::log10(std::max(strongest, powerFloor) / std::max(power, powerFloor)));
    }
    return result;
}

// Needs a count of at least 2, since the exponent divides by count - 1. Three points from 20 to
// 20000 Hz give 20, 632.5 and 20000.
std::vector<double> logFrequencyGrid(double low, double high, int count) {
    std::vector<double> grid(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        grid[static_cast<std::size_t>(i)] = low * std::pow(high / low, i / double(count - 1));
    }
    return grid;
}

} // namespace plinkwell::tools
