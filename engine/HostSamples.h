#pragma once
// The samples the instrument takes from the host's input buffers, as the block renderer
// reads them (audio thread). Inside the range of real audio it is the sample itself, bit
// for bit.

#include <cmath>

namespace plinkwell::hostsample {

// The largest input magnitude the strings take: four times full scale (+12 dBFS), above
// any real input sound. One sample of it added to a string of a factory program with
// "Polyphony" 1 leaves the string ringing; eight times full scale already drives the
// cubic saturation of the most saturated programs (6 and 7) past its turning point, where
// the string runs away and the voice is silenced.
constexpr float inputBound = 4.0f;

// An input sample as the strings hear it: NaN and infinities count as silence, a finite
// sample beyond inputBound is held at it.
inline float input(float sample) {
    if (!std::isfinite(sample))
        return 0.0f;
    return sample > inputBound ? inputBound : sample < -inputBound ? -inputBound : sample;
}

} // namespace plinkwell::hostsample
