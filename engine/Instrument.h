#pragma once
// The whole instrument, whatever the plug-in format: the eight voices, the state they read
// (SynthState), the lane bank their bodies live on, voice choice and waiting notes, the
// sustain pedal (64), the panic controllers (120, 123, 126), pitch bend, the live effects
// of parameter changes and the rendering of a block. A format's adapter turns its host's
// calls into these and nothing more; the programs are the ProgramBank's.
//
// Events carry a frame: the offset in the next block rendered. Note-ons, note-offs,
// controllers, pitch bends and parameter changes at frames (setParameterAt) wait in one
// frame-ordered queue until the block is rendered; the block is rendered in pieces between
// their frames, and each event acts at its frame (a note-on in a voice still sounding, after
// the old note's fade), so that what a voice does never depends
// on where the host's blocks start or end. Parameter changes may also apply now
// (setParameter).
//
// Threads. Events, render, reset and the lane choice run on the audio thread. setParameter
// may come from any thread while the audio thread renders: it writes RelaxedAtomic words of
// the shared state and of the voices' components, and a sample sees the old or the new
// value. setSampleRate may come from any thread and takes effect at the next note start: its
// string lengths, LFOs and envelopes run at the new rate.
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
    // Events (notes, controllers, bends, parameter changes at frames) that one block can
    // hold: far more than a keyboard and a dense automation lane send in the longest block a
    // host uses. When the queue is full, a further note-on is dropped (a lost note is heard
    // less than a hanging one) and any other event acts at once, before the block's first
    // frame; the call then returns false.
    static constexpr int eventCapacity = 1024;

    // A controller mapped to a parameter: the caller stores it in the current program and
    // shows it, and changes the live value at `frame` (setParameterAt).
    struct ParameterChange {
        int index;
        float value;
        int frame;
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
    //
    // Each is queued for `frame` of the next block rendered and acts there. Events of one
    // list are taken in the order given: one whose frame is earlier than the event before
    // it (or negative) acts at that event's frame (or the first), so that a note-off given
    // after its note-on never acts before it. Frames at or past the block's end act after
    // its last frame. False: the queue was full (see eventCapacity).

    // The events that follow are a new list (a host's next list for the same block): their
    // order is not tied to the events given before. A render starts a new list too.
    void startEventList() { latestListFrame = 0; }

    // Starts a note; the voice is chosen at the note's frame, from the voices' levels there.
    bool noteOn(int key, int velocity, int detune, int frame);
    // Releases the sounding notes of `key` (or, with the sustain pedal down, leaves them to
    // the pedal), including a note of `key` that starts at the same frame.
    bool noteOff(int key, int frame);
    // Controllers 64 (the sustain pedal: down from 64), 120 (all sound off), 123 (all notes
    // off) and 126 (all voices idle) are queued; any other mapped controller gives the
    // parameter change for the caller to make (nothing is queued). Values 0..127.
    std::optional<ParameterChange> controller(int number, int value, int frame);
    // A pitch bend, 0..16383 with 8192 in the middle; two semitones either way.
    bool pitchBend(int value, int frame);
    // A MIDI channel message (the channel is ignored): note on/off, controller, pitch bend.
    // `detune` is the note's detune in cents.
    std::optional<ParameterChange> midiMessage(const unsigned char bytes[3], int detune, int frame);
    // A parameter change at `frame` of the next block, placed among the queued events by
    // its frame (after those already queued at the same frame); false when the queue was
    // full (the change is then made now). The live value changes at that frame; an owner
    // that keeps program records stores the value itself (storedValue).
    bool setParameterAt(int index, float value, int frame);
    // The value setParameter would store for `value`, without storing it; nullopt where it
    // would refuse it.
    static std::optional<float> storedValue(int index, float value);
    // At once, outside the queue: the sounding notes of `key` release.
    void releaseKey(int key);
    // Events queued for the next block.
    int queuedEvents() const { return eventCount; }

    // ---- Rendering (audio thread)

    // Renders `frames` samples into outputs[0] and outputs[1], replacing or adding. Without
    // input buffers (null, or a null channel) the strings hear silence; a NaN or an infinity
    // in them counts as silence and a huge sample is bounded (hostsample::input).
    void render(const float* const* inputs, float* const* outputs, int frames, bool replace);
    // Every voice idle and silent (the host suspended the instrument): queued events are
    // dropped and the sustain pedal counts as up (it holds nothing), until a controller 64
    // sets it again.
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

    // The glide of a smoothed value ("Warp", the pitch bend) to its target: a fixed time
    // from the frame at which the renderer first sees a new target (InstrumentRendering.cpp
    // says why that time); a new target met during a glide starts a new one from where the
    // value is.
    struct Ramp {
        float target = 0.0f;
        float step = 0.0f;
        int remaining = 0; // samples still to glide

        // Towards `to` over `frames` samples from `value`, unless `to` is the target already.
        void retarget(float value, float to, int frames) {
            if (to == target)
                return;
            target = to;
            remaining = frames;
            step = (to - value) / static_cast<float>(frames);
        }
        // One sample: the value steps towards the target and lands exactly on it.
        void advance(float& value) {
            if (remaining == 0)
                return;
            --remaining;
            value = remaining == 0 ? target : value + step;
        }
    };

    // One queued event. The fields' meaning follows the kind.
    struct Event {
        enum class Kind : unsigned char { noteOn, noteOff, controller, pitchBend, parameter };
        int frame;
        Kind kind;
        int first;   // key, controller number, parameter index, the bend's low 7 bits
        int second;  // velocity, controller value, the bend's high 7 bits
        int detune;  // a note-on's detune in cents
        float value; // a parameter change's value
    };

    // Queues an event given in list order (its frame no earlier than the one before).
    bool enqueueInOrder(Event event);
    // A frame given in list order: no earlier than 0 or than the list's frame before it,
    // which it becomes.
    int listFrame(int frame);
    // Puts an event in the queue in frame order; false when the queue is full.
    bool insertByFrame(const Event& event);
    // Acts on one event at the frame reached.
    void apply(const Event& event);
    void startNote(int key, int velocity, int detune);
    void endNote(int key);
    void applyController(int number, int value);
    void setSustainPedal(bool down);

    void renderPiece(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                     int frames, bool replace);
    // Starts the glides towards targets changed since the last rendered frame.
    void startRamps();
    int rampFrames() const;
    void mixSample(float out[2], float inA, float inB);
    void mixSampleInLanes(float out[2], float inA, float inB);
    // The bend of a pitch-bend message's two data bytes (7 bits each).
    void bendTo(int low, int high);
    bool allVoicesSilent() const;
    int soundingVoices() const;

    SynthState state;
    // The glides of state.warpSmoothed and state.bendFactorSmoothed.
    Ramp warpRamp;
    Ramp bendRamp;
    int controllerMap[controllerCount];
    int nextVoice = 0;
    // The voices' body filters live on the lanes of this bank (voice i on lane i); declared
    // before the voices, so that it outlives them.
    std::unique_ptr<BodyLaneBank> bodyBank;
    std::unique_ptr<BodyLanes> bodyLanes;
    bool laneRendering = true;
    std::unique_ptr<Voice> voices[voiceCount];
    // The next block's events in frame order, events at the same frame in the order given;
    // audio thread only.
    Event events[eventCapacity];
    int eventCount = 0;
    // The frame of the last event of the current list: a later one acts no earlier.
    int latestListFrame = 0;
    // The sustain pedal and the voices whose note-off it holds back (the pedal is the
    // instrument's, whatever the channel).
    bool sustainPedalDown = false;
    bool heldByPedal[voiceCount] = {};
};

} // namespace plinkwell
