#pragma once
// The samples the instrument takes from the host's input buffers and hands to its output
// buffers, as the block renderer reads and writes them (audio thread). Inside the range of
// real audio both are the sample itself, bit for bit.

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

// An output sample as the host gets it: a NaN or an infinity is silence, and so is a sample
// below the smallest normal float. A tiny "Volume" (1e-10, gain 1e-40) would otherwise hand
// out nothing but subnormals, which cost a host's processing without FTZ many times a
// normal sample; they lie below -750 dBFS, silence to every converter. Flushing the sample
// rather than the gain covers every gain: one just above the subnormal range still makes
// subnormals of every sample below 1.
inline float output(float sample) {
    return std::isnormal(sample) ? sample : 0.0f;
}

} // namespace plinkwell::hostsample
