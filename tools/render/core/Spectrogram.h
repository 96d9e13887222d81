#pragma once
// Spectrogram pictures of rendered sound: short-time spectra (Hann window, FFTW's real
// transform) in decibels, drawn with cairo as a PNG with a logarithmic frequency axis, a
// time axis, a dB colour scale and their labels.
//
// Levels are dBFS of a sine: a full-scale sine at a bin's centre reads 0 dB there (the
// window's coherent gain is divided out). Levels below floorDecibels are held at it.
// One thread at a time; nothing here is shared.

#include <complex>
#include <cstddef>
#include <string>
#include <vector>

namespace plinkwell::render {

// The forward DFT of real frames of one size through an FFTW plan made once:
// X[k] = sum x[n] e^(-2 pi i k n / N) for k = 0..N/2 (the rest mirror them). Any size.
class RealTransform {
public:
    explicit RealTransform(int size);
    ~RealTransform();
    RealTransform(const RealTransform&) = delete;
    RealTransform& operator=(const RealTransform&) = delete;

    int size() const { return length; }
    // The frame to transform: size() values, kept until overwritten.
    double* input() { return frame; }
    // Transforms the input into output(): size() / 2 + 1 bins.
    void run();
    const std::complex<double>* output() const { return bins; }

private:
    int length;
    double* frame;
    std::complex<double>* bins;
    void* plan;
};

struct Spectrogram {
    double sampleRate = 0;
    int fftSize = 0;
    int hop = 0;
    int frameCount = 0;
    int binCount = 0;            // fftSize / 2 + 1, DC to Nyquist
    std::vector<float> decibels; // frameCount rows of binCount levels
    float level(int frame, int bin) const {
        return decibels[static_cast<std::size_t>(frame) * static_cast<std::size_t>(binCount) +
                        static_cast<std::size_t>(bin)];
    }
    double binFrequency(int bin) const { return bin * sampleRate / fftSize; }
};

constexpr float floorDecibels = -140.0f;

// Frame f covers samples [f * hop, f * hop + fftSize), zeros past the end; frames run until
// one starts at or past the last sample.
Spectrogram computeSpectrogram(const std::vector<float>& samples, double sampleRate, int fftSize,
                               int hop);

// The FFT size for a rate: the power of two nearest 93 ms (4096 at 44.1 kHz), fine enough
// to part the lowest strings' partials.
int spectrogramFftSize(double sampleRate);

// Draws the spectrogram of a sound (the mean of its channels) into a PNG file, written
// through a temporary file; RenderError when it cannot be written.
void writeSpectrogramPng(const std::vector<float>& left, const std::vector<float>& right,
                         double sampleRate, const std::string& title, const std::string& path);

// Hands cairo's, fontconfig's and FFTW's caches back, so that a leak checker sees only our
// own allocations; call once at exit, after the last picture.
void releaseDrawingCaches();

} // namespace plinkwell::render
