#pragma once
// The memory of one plucked-string loop: a circular buffer of samples, written one sample
// per tick and read back at a fractional delay (in samples) through four-point Lagrange
// interpolation, so the loop length, and with it the pitch, can be any real number of
// samples and change from sample to sample.
//
// The delay is N - fraction, with N = the delay rounded up (0..size-1) and 0 <= fraction < 1.
// The four taps lie N, N-1, N-2 and N-3 samples behind the sample being written; the read
// index is always the write index minus N modulo size after setDelay. pluck lays the
// string's excitation into exactly the N samples the following ticks will read.
//
// A long excitation is not written at once: pluck computes what the whole of it depends on
// (the noise burst's smoothed first half, its mean and its peak) and writes the samples
// themselves a chunk at a time, ahead of the read position, as the ticks and setDelay
// bring the taps near the part still to be written. Every sample holds exactly the value
// the whole excitation written at once would give it; sampleAt reports the pending ones.
// The taps never read, and the write index never reaches, a sample still to be written;
// samples the taps jump over as the delay shortens at once are written only if the taps
// come back to them before the write index passes them.
//
// Used by one voice on the audio thread only. Everything is allocated at construction,
// including pluck's scratch array, so no operation allocates afterwards.

#include <cmath>
#include <cstdint>
#include <memory>

#include "dsp/LoopTuning.h"

namespace plinkwell {

class DelayLine {
public:
    // size >= 1 samples; smaller sizes are raised to 1.
    explicit DelayLine(int size);
    virtual ~DelayLine();
    DelayLine(const DelayLine&) = delete;
    DelayLine& operator=(const DelayLine&) = delete;

    // Silences the buffer and the last output, and drops a pending excitation; indices and
    // coefficients stay.
    void clear();

    // Delay in samples. Any float is accepted: NaN and negative delays count as 0, delays at
    // or beyond the size are limited to N = size - 1 with fraction 0. Inline: with "Quality"
    // high the voice sets both strings' delays at every sample.
    void setDelay(float delay);

    // Clears the buffer and writes the excitation for the latest setDelay: a smoothed,
    // windowed, peak-normalised noise burst drawn from the shared generator seeded with
    // seed when brightness > 0, else one sine cycle over the fractional delay.
    // brightness is meant to lie in 0..1 (the voice limits it to 1).
    void pluck(int seed, float brightness);

    // The same as first.pluck(seed, brightness) followed by second.pluck(seed, brightness),
    // sample for sample and in the generator's state afterwards, for the price of about one:
    // both bursts start from the same smoothed noise, which is computed once. first and
    // second are two different lines.
    static void pluckPair(DelayLine& first, DelayLine& second, int seed, float brightness);

    // Stores input and returns the sample delayed by N - fraction.
    float tick(float input) {
        float* const samples = buffer.get();
        samples[writePosition] = input;
        const int r0 = readPosition;
        int r1 = r0 + 1;
        int r2 = r0 + 2;
        int r3 = r0 + 3;
        // Only the last three read positions of the buffer have taps that wrap to its start.
        if (r3 >= length) {
            if (r1 >= length)
                r1 -= length;
            r2 = r1 + 1;
            if (r2 >= length)
                r2 -= length;
            r3 = r2 + 1;
            if (r3 >= length)
                r3 -= length;
        }
        // Oldest tap first: c3 weighs the sample N ticks old, c0 the one N - 3 ticks old.
        const float output = weights[3] * samples[r0] + weights[0] * samples[r3] +
                             weights[1] * samples[r2] + weights[2] * samples[r1];
        if (++writePosition >= length)
            writePosition = 0;
        // readLimit is the size, or nearer while the excitation is being written.
        if (++readPosition >= readLimit)
            passReadLimit();
        latest = output;
        return output;
    }

    // The latest tick's output, or the first excitation sample right after pluck.
    float lastOutput() const { return latest; }

    // Inspection, for tests and the voice.
    int size() const { return length; }
    int writeIndex() const { return writePosition; }
    int readIndex() const { return readPosition; }
    int delayInteger() const { return delayWhole; }
    float fraction() const { return delayFraction; }
    // c0..c3 for i = 0..3: the weights of the taps N - 3, N - 2, N - 1 and N samples old.
    float coefficient(int i) const { return weights[i & 3]; }
    // The buffer sample at position, taken modulo size.
    float sampleAt(int position) const;
    // Right after a pluck, the excitation's content at omega radians per sample: the sum over
    // its samples, in the order the taps read them, of sample k times e^{-i omega k}. A noise
    // burst's fold pairs sample k with sample N - 1 - k, so the sum takes half as many steps
    // as the burst has samples, without the burst's own sines; the sines and cosines are
    // LoopTuning's, so the sum is the same on every platform.
    loop::Excitation excitationContent(double omega) const;

private:
    enum class Excitation { none, noiseBurst, sineCycle };

    static void pluckLines(DelayLine& first, DelayLine* second, int seed, float brightness);
    static void prepareNoiseBursts(DelayLine* const lines[], int count, std::uint32_t seed,
                                   float smoothing);
    void computeWeights(float fractionForWeights);
    void beginExcitation();
    float burstPeak(float mean) const;
    void finishNoiseBurst(float sum, float smoothing);
    void dropExcitation();
    bool excitationPending() const {
        return excitationWritten < excitationLength || skippedBegin < skippedEnd;
    }
    int ticksSincePluck() const;
    void passReadLimit();
    void keepExcitationAheadOfRead();
    void writeExcitationUpTo(int end);
    void writeExcitationRange(int begin, int end);
    float sineCycleSample(int k) const;
    float noiseBurstSample(int k) const;
    float excitationSample(int k) const;

    int length;
    std::unique_ptr<float[]> buffer;
    // The first half of the smoothed noise, which the folded burst mirrors.
    std::unique_ptr<float[]> smoothedNoise;
    int writePosition;
    int readPosition = 0;
    int readLimit;
    // The excitation of the latest pluck: its samples 0..excitationLength-1 belong at the
    // positions from excitationStart on; those from excitationWritten on are still to come.
    Excitation excitation = Excitation::none;
    int excitationStart = 0;
    int excitationLength = 0;
    int excitationWritten = 0;
    // Samples skippedBegin..skippedEnd-1 below excitationWritten, which the taps jumped over when
    // the delay shortened at once: written only if the taps come back to them before the
    // write index passes them.
    int skippedBegin = 0;
    int skippedEnd = 0;
    int burstHalf = 0;
    float burstMean = 0.0f;
    float burstScale = 0.0f;
    float windowDepth = 0.0f;
    float cycleLength = 0.0f;
    float cycleFraction = 0.0f;
    int delayWhole = 0;
    float delayFraction = 0.0f;
    float weights[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float latest = 0.0f;
};

inline void DelayLine::computeWeights(float fractionForWeights) {
    // Third-order Lagrange weights for taps at relative positions 0..3, evaluated at d.
    const float d = 3.0f - fractionForWeights;
    weights[0] = -(d - 1.0f) * (d - 2.0f) * (d - 3.0f) * (1.0f / 6.0f);
    weights[1] = d * (d - 2.0f) * (d - 3.0f) * 0.5f;
    weights[2] = -d * (d - 1.0f) * (d - 3.0f) * 0.5f;
    weights[3] = d * (d - 1.0f) * (d - 2.0f) * (1.0f / 6.0f);
}

inline void DelayLine::setDelay(float delay) {
    const int previousWhole = delayWhole;
    // !(delay > 0) catches NaN as well as negative values.
    if (!(delay > 0.0f))
        delay = 0.0f;
    const float ceiling = std::ceil(delay);
    // The weights are computed once, after either case.
    float fractionForWeights;
    // Compared before any conversion to int: a huge or infinite ceiling has no int value.
    if (static_cast<double>(ceiling) >= static_cast<double>(length)) {
        // The weights keep the fraction the delay asked for; infinity has none, so it gets
        // the weights of a whole delay.
        fractionForWeights = std::isinf(delay) ? 0.0f : ceiling - delay;
        delayWhole = length - 1;
        delayFraction = 0.0f;
    } else {
        delayWhole = static_cast<int>(ceiling);
        delayFraction = ceiling - delay;
        if (delayFraction >= 1.0f) {
            // A delay too small to tell from 0 in float (below about 3e-8) rounds the
            // fraction up to 1; it is a delay of 0.
            delayWhole = 0;
            delayFraction = 0.0f;
        }
        fractionForWeights = delayFraction;
    }
    computeWeights(fractionForWeights);
    readPosition = writePosition - delayWhole;
    if (readPosition < 0)
        readPosition += length;
    // A shorter delay moves the taps forward, possibly onto samples still to be written; an
    // unchanged whole delay leaves them where they were.
    if (delayWhole != previousWhole && excitationPending())
        keepExcitationAheadOfRead();
}

} // namespace plinkwell
