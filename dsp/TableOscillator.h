#pragma once
// A low-frequency triangle oscillator: a 256-point single-cycle table (0 up to 1 at point
// 64, 0 at 128, -1 at 192) read with a 32-bit 8.24 fixed-point phase and linear
// interpolation. The top 8 phase bits pick the table point, the low 24 the position towards
// the next; a guard point 256 continues the cycle, and the phase wraps modulo 2^32 once per
// cycle, so a tick has no branch. Output -1..1; frequencies in Hz.
//
// tick runs on the audio thread; setFrequency may also run on the parameter thread while
// the audio thread ticks, which is why the increment is one relaxed atomic word, and so is
// the sample rate (set by the audio thread at a note start). The phase is never reset after
// construction.

#include "common/RelaxedAtomic.h"

#include <cstdint>

namespace plinkwell {

class TableOscillator {
public:
    explicit TableOscillator(float sampleRate);
    virtual ~TableOscillator();
    TableOscillator(const TableOscillator&) = delete;
    TableOscillator& operator=(const TableOscillator&) = delete;

    // Any float: negative frequencies run the cycle backwards, and non-finite ones (or a
    // zero sample rate) stop the oscillator. The phase is left where it is.
    void setFrequency(float hz);
    // The rate the next setFrequency computes its increment for; the increment stays until
    // then. Its owner calls it before setting a note's frequency.
    void setSampleRate(float rate) { sampleRate = rate; }

    float tick() {
        const std::uint32_t current = phaseValue;
        const std::uint32_t index = current >> fractionBits;
        const float position = static_cast<float>(current & fractionMask) * fractionScale;
        phaseValue = current + phaseIncrement.load();
        return table[index] + position * (table[index + 1] - table[index]);
    }

    std::uint32_t increment() const { return phaseIncrement.load(); }
    std::uint32_t phase() const { return phaseValue; }
    // Inspection: table point 0..256.
    float tablePoint(int point) const { return table[point]; }

    static constexpr int tableSize = 256;

private:
    static constexpr int fractionBits = 24;
    static constexpr std::uint32_t fractionMask = (1u << fractionBits) - 1u;
    static constexpr float fractionScale = 1.0f / static_cast<float>(1u << fractionBits);

    // Written by setSampleRate on the audio thread, read by setFrequency on either thread.
    RelaxedAtomic<float> sampleRate;
    std::uint32_t phaseValue = 0;
    // Written by setFrequency (parameter or audio thread), read by tick on the audio thread.
    RelaxedAtomic<std::uint32_t> phaseIncrement{0};
    float table[tableSize + 1];
};

} // namespace plinkwell
