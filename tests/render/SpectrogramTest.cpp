// The spectrogram's transform (FFTW's) against a direct sum, its levels against a sine's known
// amplitude, and its window length per sample rate.

#include "tools/render/core/Spectrogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace plinkwell::render {
namespace {

// Rounding in a 4096-point transform of values near 1 stays many orders below this.
constexpr double transformTolerance = 1e-9;
// A bin-centred sine's level is exact up to rounding; a hundredth of a dB is far tighter
// than any picture shows.
constexpr double levelToleranceDecibels = 0.01;

std::vector<std::complex<double>> directTransform(const std::vector<std::complex<double>>& x) {
    const std::size_t size = x.size();
    std::vector<std::complex<double>> out(size);
    for (std::size_t k = 0; k < size; ++k)
        for (std::size_t n = 0; n < size; ++n)
            out[k] +=
                x[n] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * n % size) /
                                           static_cast<double>(size));
    return out;
}

TEST(Spectrogram, RealTransformMatchesTheDirectSumAtEverySize) {
    for (int size : {1, 2, 4, 8, 12, 64, 500, 512}) {
        RealTransform transform(size);
        ASSERT_EQ(transform.size(), size);
        std::vector<std::complex<double>> data(static_cast<std::size_t>(size));
        // A fixed, irregular signal: every bin gets something.
        for (int n = 0; n < size; ++n) {
            const double value = std::sin(0.37 * n * n + 1.0) + 0.5 * std::cos(1.3 * n);
            data[static_cast<std::size_t>(n)] = value;
            transform.input()[n] = value;
        }
        const std::vector<std::complex<double>> expected = directTransform(data);
        transform.run();
        for (int k = 0; k <= size / 2; ++k) {
            const std::complex<double> bin = transform.output()[k];
            ASSERT_NEAR(bin.real(), expected[static_cast<std::size_t>(k)].real(),
                        transformTolerance)
                << "size " << size << ", bin " << k;
            ASSERT_NEAR(bin.imag(), expected[static_cast<std::size_t>(k)].imag(),
                        transformTolerance)
                << "size " << size << ", bin " << k;
        }
    }
}

TEST(Spectrogram, ShowsABinCentredSineAtItsAmplitudeInDecibels) {
    const double rate = 48000;
    const int size = 1024;
    const int bin = 37;
    for (float amplitude : {1.0f, 0.1f, 0.001f}) {
        std::vector<float> samples(size * 4);
        for (std::size_t n = 0; n < samples.size(); ++n)
            samples[n] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * bin *
                                                                 static_cast<double>(n) / size));
        const Spectrogram spectrogram = computeSpectrogram(samples, rate, size, size);
        ASSERT_EQ(spectrogram.binCount, size / 2 + 1);
        ASSERT_EQ(spectrogram.frameCount, 4);
        EXPECT_NEAR(spectrogram.level(1, bin), 20.0 * std::log10(amplitude),
                    levelToleranceDecibels);
        // The Hann window's neighbours are 6 dB down (half the centre), the bins beyond gone.
        EXPECT_NEAR(spectrogram.level(1, bin + 1), 20.0 * std::log10(amplitude / 2.0),
                    levelToleranceDecibels);
        EXPECT_LT(spectrogram.level(1, bin + 5), 20.0 * std::log10(amplitude) - 60.0);
        EXPECT_NEAR(spectrogram.binFrequency(bin), bin * rate / size, 1e-9);
    }
}

TEST(Spectrogram, WindowsAreThePowerOfTwoNearest93Milliseconds) {
    // 93 ms: 4100 samples at 44.1 kHz, 4464 at 48 kHz, 2051 at 22.05 kHz, 17856 at 192 kHz.
    EXPECT_EQ(spectrogramFftSize(44100), 4096);
    EXPECT_EQ(spectrogramFftSize(48000), 4096);
    EXPECT_EQ(spectrogramFftSize(22050), 2048);
    EXPECT_EQ(spectrogramFftSize(192000), 16384);
}

} // namespace
} // namespace plinkwell::render
