#pragma once
// The whole instrument, whatever the plug-in format: the eight voices, the state they read
// (SynthState), the lane bank their bodies live on, voice choice and waiting notes, the
// panic controllers (120, 123, 126), pitch bend, the live effects of parameter changes and
// the rendering of a block. A format's adapter turns its host's calls into these and
// nothing more; the programs are the ProgramBank's.
//
// Events carry a frame: the offset in the next block rendered. A note-on waits in its voice
// until that frame (in a voice still sounding, until the old note's fade after it); note-offs,
// controllers and bends take effect before the block, and a note-off also ends a note of its key
// still waiting to start. Parameter changes either apply now (setParameter) or at a frame of the
// next block (setParameterAt), for which the block is rendered in pieces.
//
// Threads. Events, render, reset and the lane choice run on the audio thread. setParameter
// may come from any thread while the audio thread renders: it writes RelaxedAtomic words of
// the shared state and of the voices' components, and a sample sees the old or the new
// value. setSampleRate may come from any thread and takes effect at the next note start.
// Construction allocates; nothing else does.

#include "engine/ParameterFormulas.h"
#include "engine/SynthState.h"
#include "engine/Voice.h"

#include <memory>
#include <optional>

namespace plinkwell {

class Instrument {
public:
    static constexpr int lineSize = 8192; // samples per string delay line
    // Parameter changes at frames (setParameterAt) that one block can hold.
    static constexpr int timedChangeCapacity = 128;

    // A controller mapped to a parameter: the caller sets it through its own parameter path,
    // which also stores it in the current program and shows it.
    struct ParameterChange {
        int index;
        float value;
    };

    explicit Instrument(float sampleRate);
    ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // ---- Parameters (any thread)

    // Takes a value as every source gives it (host, program, controller, editor): NaN and
    // infinities are refused (nullopt, nothing changes), finite values are brought into the
    // parameter's stored range. Returns the value stored (a body type snapped to the middle
    // of its step). Indexes outside 0..37 change nothing.
    std::optional<float> setParameter(int index, float value);
    float parameter(int index) const;
    // The body update interval of every voice from "Quality".
    void applyQuality();
    // The rate of one LFO of every sounding voice from its parameter (6, 16 or 23).
    void updateLfoRate(int index);
    void setSampleRate(float rate) { state.sampleRate = rate; }

    // ---- Events for the next block (audio thread)

    void noteOn(int key, int velocity, int detune, int frame);
    // Releases the sounding notes of `key`, and ends a note of `key` still waiting: at
    // `frame` when that comes after its start, otherwise right as it starts.
    void noteOff(int key, int frame);
    // The two halves of noteOff: the sounding notes of `key` release, and a note of `key`
    // still waiting ends at `frame` (or right as it starts, when that is not later).
    void releaseKey(int key);
    void releaseWaitingNotes(int key, int frame);
    // Controllers 120 (all sound off), 123 (all notes off) and 126 (all voices idle) act on
    // the voices; any other mapped controller gives the parameter change for the caller to
    // make. Values 0..127.
    std::optional<ParameterChange> controller(int number, int value, int frame);
    // A pitch bend, 0..16383 with 8192 in the middle; two semitones either way.
    void pitchBend(int value, int frame);
    // A MIDI channel message (the channel is ignored): note on/off, controller, pitch bend.
    // `detune` is the note's detune in cents.
    std::optional<ParameterChange> midiMessage(const unsigned char bytes[3], int detune, int frame);
    // A parameter change at `frame` of the next block; false when the block holds
    // timedChangeCapacity changes already (the change is then made now). The live value
    // changes at that frame; an owner that keeps program records stores the value itself.
    bool setParameterAt(int index, float value, int frame);

    // ---- Rendering (audio thread)

    // Renders `frames` samples into outputs[0] and outputs[1], replacing or adding. Without
    // input buffers (null, or a null channel) the strings hear silence; a NaN or an infinity
    // in them counts as silence and a huge sample is bounded (hostsample::input).
    void render(const float* const* inputs, float* const* outputs, int frames, bool replace);
    // Every voice idle and silent (the host suspended the instrument).
    void reset();

    // ---- The controller map (audio thread)

    // The parameter controller `number` reaches, or -1.
    int controllerParameter(int number) const;

    // ---- Lanes, for tests and benchmarks

    // On (the default): in blocks where two or more voices can sound with a body, the
    // bodies of all sounding voices tick together in vector lanes (BodyLanes). Off: voice
    // after voice. Both give the same output bit for bit.
    void setLaneRendering(bool on) { laneRendering = on; }
    LaneInstructions laneInstructions() const;
    // Holds the lanes to this instruction set (or the next lower one the processor runs).
    // Allocates; not while the audio thread renders.
    void holdLanesTo(LaneInstructions set);

    // ---- Read-only views for tests and tools

    const SynthState& synthState() const { return state; }
    const Voice& voice(int index) const { return *voices[index]; }
    int nextVoiceIndex() const { return nextVoice; }
    double* randomCoefficientsFor(int which) { return state.randomCoefficientsFor(which); }

private:
    static constexpr int controllerCount = 128;

    struct TimedChange {
        int frame;
        int index;
        float value;
    };

    void renderPiece(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                     int frames, bool replace);
    void mixSample(float out[2], float inA, float inB);
    void mixSampleInLanes(float out[2], float inA, float inB);
    // The bend of a pitch-bend message's two data bytes (7 bits each).
    void bendTo(int low, int high);
    bool allVoicesSilent() const;
    int soundingVoices() const;

    SynthState state;
    int controllerMap[controllerCount];
    int nextVoice = 0;
    // The voices' body filters live on the lanes of this bank (voice i on lane i); declared
    // before the voices, so that it outlives them.
    std::unique_ptr<BodyLaneBank> bodyBank;
    std::unique_ptr<BodyLanes> bodyLanes;
    bool laneRendering = true;
    std::unique_ptr<Voice> voices[voiceCount];
    // Changes at frames of the next block, in the order given; audio thread only.
    TimedChange timedChanges[timedChangeCapacity];
    int timedChangeCount = 0;
};

} // namespace plinkwell
