// The instrument's block rendering: renders the block in pieces between its events' frames,
// glides the smoothed warp and pitch bend to their targets, runs the first "Polyphony"
// voices for each sample, pans them into the stereo sum and applies the master gain. Audio
// thread only; nothing allocates.

#include "engine/HostSamples.h"
#include "engine/Instrument.h"

#include <algorithm>
#include <cmath>

namespace plinkwell {

namespace {

// How long "Warp" and the pitch bend glide to a new value: 512 samples at 44.1 kHz
// (11.6 ms), at every rate. The glide smooths the jump of the body's coefficients and of
// the strings' delay lengths, which would click; it used to spread over the host's block,
// and 512 frames at 44.1 kHz is the block most hosts used, so the glides sound as they
// mostly did, now from the frame of the change and the same whatever the block. Short
// enough for automation: a controller stream's every value is reached within 12 ms.
constexpr double rampSeconds = 512.0 / 44100.0;
// A sample rate no host uses must not make the glide endless.
constexpr double longestRampFrames = 65536.0;
// The frames the block renderer takes in and hands out at a time.
constexpr int hostChunkFrames = 64;

// `count` input samples from frame `start` of a host buffer as the strings hear them; no
// buffer is silence.
void takeInput(const float* buffer, int start, int count, float* samples) {
    if (buffer == nullptr) {
        std::fill_n(samples, count, 0.0f);
        return;
    }
    for (int i = 0; i < count; ++i)
        samples[i] = hostsample::input(buffer[start + i]);
}

// `count` rendered samples into the host's buffer: written (replacing) or added.
void handOut(const float* samples, int count, float* buffer, bool replace) {
    if (replace) {
        for (int i = 0; i < count; ++i)
            buffer[i] = hostsample::output(samples[i]);
    } else {
        for (int i = 0; i < count; ++i)
            buffer[i] += hostsample::output(samples[i]);
    }
}

} // namespace

inline void Instrument::mixSample(float out[2], float inA, float inB) {
    out[0] = out[1] = 0.0f;
    const int rendered = state.polyphony.load();
    const float share = 1.0f / static_cast<float>(rendered);
    const float a = inA * share;
    const float b = inB * share;
    for (int i = 0; i < rendered; ++i) {
        Voice& voice = *voices[i];
        const float y = voice.render(a, b);
        const float pan = voice.pan();
        out[0] += y * pan;
        out[1] += (1.0f - pan) * y;
    }
    ++state.sampleClock;
}

// mixSample with the voices' bodies ticked together: every rendered voice runs its sample up
// to the body (in index order, so note starts draw from the shared random generator in the
// same order), the bodies that tick go through BodyLanes at once, then every voice finishes
// its sample and is panned into the sum in index order. Each voice does exactly what its
// render would; only the bodies of different voices overlap.
inline void Instrument::mixSampleInLanes(float out[2], float inA, float inB) {
    out[0] = out[1] = 0.0f;
    const int rendered = state.polyphony.load();
    const float share = 1.0f / static_cast<float>(rendered);
    const float a = inA * share;
    const float b = inB * share;
    bool goesOn[voiceCount];
    for (int i = 0; i < rendered; ++i) {
        Voice& voice = *voices[i];
        goesOn[i] = !voice.rendersSilence() && voice.beginSample(a, b, *bodyLanes, i);
    }
    bodyLanes->run();
    for (int i = 0; i < rendered; ++i) {
        Voice& voice = *voices[i];
        const float y = goesOn[i] ? voice.finishSample(*bodyLanes, i) : 0.0f;
        out[0] += y * voice.pan();
        out[1] += (1.0f - voice.pan()) * y;
    }
    ++state.sampleClock;
}

// The rendered voices that are not idle or have a note waiting.
int Instrument::soundingVoices() const {
    const int rendered = state.polyphony.load();
    int sounding = 0;
    for (int i = 0; i < rendered; ++i)
        sounding += voices[i]->rendersSilence() ? 0 : 1;
    return sounding;
}

// True when no voice can make a sound during the coming piece: every voice (rendered or
// not, since "Polyphony" may rise meanwhile) is idle with no note waiting. Only note-ons
// wake a voice, and they act between pieces.
bool Instrument::allVoicesSilent() const {
    for (const auto& voice : voices)
        if (voice->pendingNote().waiting() || voice->state() != Voice::idle)
            return false;
    return true;
}

void Instrument::render(const float* const* inputs, float* const* outputs, int frames,
                        bool replace) {
    // An instrument may be given no input buffers; it then hears silence.
    const float* inLeft = inputs != nullptr ? inputs[0] : nullptr;
    const float* inRight = inputs != nullptr ? inputs[1] : nullptr;
    const bool writable =
        frames > 0 && outputs != nullptr && outputs[0] != nullptr && outputs[1] != nullptr;
    float* outLeft = writable ? outputs[0] : nullptr;
    float* outRight = writable ? outputs[1] : nullptr;
    const int length = writable ? frames : 0;
    // The piece of `count` frames from frame `start` of the block.
    const auto renderFrom = [&](int start, int count) {
        const auto offset = static_cast<std::size_t>(start);
        const auto shifted = [offset](auto* buffer) {
            return buffer != nullptr ? buffer + offset : nullptr;
        };
        renderPiece(shifted(inLeft), shifted(inRight), shifted(outLeft), shifted(outRight), count,
                    replace);
    };
    // Pieces between the events' frames: each piece renders as a block of its own, then the
    // events at its end act, in queue order. Events at or beyond the block's end act after
    // its last frame.
    int done = 0;
    int next = 0;
    while (next < eventCount) {
        const int at = std::min(events[next].frame, length);
        if (at > done) {
            renderFrom(done, at - done);
            done = at;
        }
        while (next < eventCount && std::min(events[next].frame, length) == at) {
            apply(events[next]);
            ++next;
        }
    }
    eventCount = 0;
    latestListFrame = 0;
    // A block of 0 frames renders nothing and moves no glide: its events have acted.
    if (done < length)
        renderFrom(done, length - done);
}

int Instrument::rampFrames() const {
    const double frames = std::round(static_cast<double>(state.sampleRate.load()) * rampSeconds);
    // NaN and rates below 86 Hz give one frame.
    return frames >= 1.0 ? static_cast<int>(std::min(frames, longestRampFrames)) : 1;
}

void Instrument::startRamps() {
    const float warp = state.parameter(param::warp);
    const float bend = state.bendFactor;
    if (warp == warpRamp.target && bend == bendRamp.target)
        return;
    const int frames = rampFrames();
    warpRamp.retarget(state.warpSmoothed, warp, frames);
    bendRamp.retarget(state.bendFactorSmoothed, bend, frames);
}

void Instrument::renderPiece(const float* inLeft, const float* inRight, float* outLeft,
                             float* outRight, int frames, bool replace) {
    if (frames <= 0)
        return;
    SynthState& s = state;
    // A change made since the last rendered frame glides from this piece's first frame; one
    // undone before any frame was rendered leaves no trace.
    startRamps();
    if (allVoicesSilent()) {
        // Idle voices return exact zeros, so the sum is silence: skip the per-sample work
        // but the glides, which go on as they would while voices sound.
        if (replace) {
            std::fill_n(outLeft, frames, 0.0f);
            std::fill_n(outRight, frames, 0.0f);
        }
        s.sampleClock += static_cast<std::uint32_t>(frames);
        for (int i = 0; i < frames && (warpRamp.remaining > 0 || bendRamp.remaining > 0); ++i) {
            warpRamp.advance(s.warpSmoothed);
            bendRamp.advance(s.bendFactorSmoothed);
        }
        return;
    }
    // Lanes pay off from two ticking bodies on; with fewer the voices render one after
    // another. Both give the same samples, so the choice is made once per piece, from the
    // voices that can sound in it (note-ons act between pieces).
    const bool bodiesTick = s.bodyAActive.load() || s.bodyBActive.load();
    const bool inLanes = laneRendering && bodiesTick && soundingVoices() >= 2;
    // The glides move only while one runs; nothing in the sample loop starts one.
    bool gliding = warpRamp.remaining > 0 || bendRamp.remaining > 0;
    // A chunk at a time: the host's inputs are taken in, the voices render each sample and
    // the gain scales the sum (read at every sample, as another thread may change it), then
    // the chunk's samples are handed out. The guards on both sides work on whole chunks,
    // which the compiler turns into vector code; every sample is the one a frame-by-frame
    // loop would give.
    for (int start = 0; start < frames; start += hostChunkFrames) {
        const int count = std::min(hostChunkFrames, frames - start);
        float inA[hostChunkFrames];
        float inB[hostChunkFrames];
        takeInput(inLeft, start, count, inA);
        takeInput(inRight, start, count, inB);
        float left[hostChunkFrames];
        float right[hostChunkFrames];
        for (int i = 0; i < count; ++i) {
            float out[2];
            if (inLanes)
                mixSampleInLanes(out, inA[i], inB[i]);
            else
                mixSample(out, inA[i], inB[i]);
            const float gain = s.outputGain.load();
            left[i] = out[0] * gain;
            right[i] = out[1] * gain;
            if (gliding) {
                warpRamp.advance(s.warpSmoothed);
                bendRamp.advance(s.bendFactorSmoothed);
                gliding = warpRamp.remaining > 0 || bendRamp.remaining > 0;
            }
        }
        // The host never gets a NaN, an infinity or a subnormal: such a sample is written as
        // silence (replacing) or adds nothing (accumulating). Each voice clears itself when
        // its state runs away; this guards the sum and the gain that follow, and a gain so
        // small that the product leaves the normal range.
        handOut(left, count, outLeft + start, replace);
        handOut(right, count, outRight + start, replace);
    }
    if (!inLanes && bodiesTick)
        bodyLanes->tickedElsewhere(frames);
}

} // namespace plinkwell
