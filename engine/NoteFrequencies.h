#pragma once
// Frequencies in Hz of MIDI notes 0..127: 8.175798915636872 times the semitone ratio
// 1.059463094359 to the power n, built by repeated multiplication. The running product is
// carried in double and each entry is that product rounded to float; only this gives note
// 69 exactly 440 Hz. Computed at compile time, so every instance shares one constant table.

#include "common/PortableMath.h"

#include <array>
#include <cmath>

namespace plinkwell {

// The frequency ratio of one cent, 2^(1/1200): detune, "Detune B" and pitch bend.
inline constexpr double oneCent = 1.0005777895;
// log2 of the double oneCent (not quite 1/1200) to 106 bits, as a double-double.
inline constexpr double log2OneCentHigh = 0x1.b4e81afb5fca5p-11;
inline constexpr double log2OneCentLow = 0x1.5c716b6d377c5p-65;

// The frequency ratio of an interval in cents, oneCent^cents, in double: the one place the
// detunes and the pitch bend raise it to a power.
inline double centsRatio(double cents) {
    return portable::exp2Product(cents, log2OneCentHigh, log2OneCentLow);
}

inline constexpr std::array<float, 128> makeNoteFrequencies() {
    constexpr double lowestNote = 8.175798915636872; // MIDI note 0, in Hz
    constexpr double semitone = 1.059463094359;
    std::array<float, 128> table{};
    double frequency = lowestNote;
    for (auto& entry : table) {
        entry = static_cast<float>(frequency);
        frequency *= semitone;
    }
    return table;
}

inline constexpr std::array<float, 128> noteFrequencyTable = makeNoteFrequencies();

static_assert(noteFrequencyTable[69] == 440.0f);

} // namespace plinkwell
