#pragma once
// One note of the instrument: two plucked-string loops (string A and string B) coupled by
// limited, DC-blocked leakage paths, a warped lattice body resonator that sits on the
// output or inside one of the leakage paths, an amplitude envelope, a filter envelope that
// morphs the body, three triangle LFOs and a noise source. Everything the voice needs is
// created at construction: nothing allocates afterwards.
//
// The owner drives a voice through a few commands and reads it through const views; the
// components are the voice's own. The instrument schedules a note into the pending slot at
// the note's frame, between the pieces it renders a block in; render() starts it there (or
// at its delay) and computes one output sample per call. A voice
// still sounding at that frame (in any state but idle) is stolen: it fades its output out
// over 3 ms (the fade's length and shape: docs/decisions.md, "The fade of a stolen voice")
// and the note starts on the sample after the fade. Nothing of that depends on where a block
// starts: the voice plays on unchanged until the note's frame.
//
// Threads. render, scheduleNote, release, forceIdle and reset run on the audio thread (reset
// also while the host has the instrument suspended). setLfoRate, setFilterSustain and
// setBodyUpdateInterval may come from the thread that sets parameters while the audio
// thread renders: each writes only RelaxedAtomic words of its component, and a sample sees
// the old or the new value. state() may be read on any thread; the other views belong to
// the audio thread (tests read them between renders).
//
// No virtual operations: render and the lanes' halves are plain calls the compiler sees
// through (why, and what was measured: docs/decisions.md, "Plain calls for the voice").
// The lane engine is no subclass either: the block renderer runs every voice's sample in two
// halves (beginSample, finishSample) and ticks all their bodies together in between
// (BodyLanes), the bodies' state living on the lanes of a BodyLaneBank.

#include "common/RelaxedAtomic.h"
#include "dsp/BodyFilter.h"
#include "dsp/BodyLaneBank.h"
#include "dsp/BodyLanes.h"
#include "dsp/DelayLine.h"
#include "dsp/LoopTuning.h"
#include "dsp/NoiseTable.h"
#include "dsp/TableOscillator.h"
#include "engine/AdsrEnvelope.h"
#include "engine/EnvelopeFollower.h"
#include "engine/ParameterFormulas.h"
#include "engine/SynthState.h"

#include <cstdint>

namespace plinkwell {

// A note waiting in a voice's slot. Empty while delay is -1.
struct PendingNote {
    int note = 0;
    int detune = 0;   // cents, from the MIDI event's detune field
    int velocity = 0; // MIDI velocity 1..127; 0 while empty
    int delay = -1;   // samples still to wait before the note starts; -1 while empty
    // Samples after its start at which a note-off that came after the note-on in the same
    // event list releases the note (0: right as it starts); -1 while none has come. As many
    // as the note-off came after the note's frame: a note that waits for a fade keeps its
    // length.
    int releaseAfter = -1;
    // Samples since the note's frame while it waits there for a fade to end.
    int late = 0;
    // Samples still to wait before a sounding voice begins to fade: the delay of the first
    // note placed in the empty slot, which a note replacing it keeps when that is earlier
    // than its own. A steal then fades from the same frame whether the replacing note came
    // before that frame or during the fade. -1 while empty.
    int fadeDelay = -1;

    bool waiting() const { return delay >= 0; }
};

class Voice final {
public:
    static constexpr int sounding = 2;
    static constexpr int idle = 6;
    static constexpr int fading = 7; // stolen: the old sound fades out, a note waits for it

    static constexpr int bodyCapacity = maxFilterOrder;
    static_assert(bodyCapacity == BodyLaneBank::capacity, "a voice's body fits a bank lane");
    static constexpr int noiseLength = 44100;

    // A voice still sounding when a new note's frame comes fades its output out over this
    // time before the note starts. 3 ms: the raised cosine then changes the old sound's gain
    // by at most pi / (2 (N + 1)) of its level per sample, about 1.2 % at 44.1 kHz, less
    // than a string's own change from one sample to the next at all but the lowest notes,
    // so the fade leaves no step of its own; and a stolen note sounds at most 3 ms late,
    // less than the spread of the notes of a chord played by hand (docs/decisions.md, "The
    // fade of a stolen voice").
    static constexpr float stealFadeSeconds = 0.003f;
    // The fade in samples at `sampleRate`, rounded: at least one, and at an absurd rate
    // (NaN, infinity, far above any host's) at most 4096, so that a note never waits longer.
    static constexpr int stealFadeSamples(float sampleRate) {
        constexpr float most = 4096.0f;
        const float samples = stealFadeSeconds * sampleRate;
        if (!(samples >= 1.0f))
            return 1;
        return static_cast<int>(samples < most ? samples + 0.5f : most);
    }

    // The three LFOs: string A's length, string B's length, the body's warp.
    enum class Lfo { lengthA, lengthB, warp };

    // With a bank, the body filter is a view of that lane of it, where BodyLanes can tick it
    // together with other voices' bodies; without, the filter has a bank of its own.
    Voice(SynthState& owner, int lineSize, BodyLaneBank* bank = nullptr, int lane = 0);
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // ---- Audio thread

    // One output sample; inputA and inputB are added into string A and string B. Inline so
    // that an idle voice without a waiting note costs the block renderer one test.
    float render(float inputA, float inputB) {
        if (rendersSilence())
            return 0.0f;
        return renderSample(inputA, inputB);
    }
    // True when render would return 0 at once: idle, with no note waiting.
    bool rendersSilence() const { return !pending.waiting() && voiceState.load() == idle; }

    // render in two halves around the body's tick, so that the owner can tick the bodies of
    // all voices together (the voice's body must be on `lane` of the lanes' bank):
    // beginSample runs the sample up to the body and, when the body ticks, adds it to the
    // lanes; it says whether the sample goes on (false: the sample is over and its output 0).
    // After lanes.run(), finishSample completes the sample from the body's output and
    // returns it. render is the same two halves with the body's own tick between them.
    bool beginSample(float inputA, float inputB, BodyLanes& lanes, int lane);
    float finishSample(const BodyLanes& lanes, int lane);

    // Places a note in the pending slot, replacing any note waiting there. Its frame is the
    // (delay + 1)-th render from now; a negative delay (a host's frame offset before the
    // block) puts it on the next render. It starts there in an idle voice; a sounding voice
    // plays on until that frame and fades out from there, and the note starts after the
    // fade. A voice already fading goes on with its fade (no new one from full level), and
    // the latest note starts after it, or at its own frame when that is later.
    void scheduleNote(int note, int velocity, int detune, int delay);
    // Moves both envelopes to their release stage.
    void release();
    // A note-off at `frame` of the coming block for the note waiting in the slot: the note
    // will be released at that frame, or right as it starts when that is not later. The
    // earliest of several note-offs counts.
    void releaseWaitingNote(int frame);
    // Empties the pending slot: the waiting note will not start.
    void cancelWaitingNote();
    // Idle at once: the voice renders nothing until a note starts. Its strings, its body and
    // a note waiting in the slot are kept; a fade ends, and the waiting note starts at its
    // frame (at once when that has passed).
    void forceIdle();
    // Idle and silent: strings, body and levels cleared, the pending slot emptied, the note 0.
    void reset();

    // ---- Any thread (the parameter thread while the audio thread renders)

    void setLfoRate(Lfo lfo, float hz);
    // The filter envelope's sustain level, which the envelope moves to without a jump.
    void setFilterSustain(float level);
    // Body filter ticks between coefficient refreshes ("Quality").
    void setBodyUpdateInterval(int interval);

    // ---- Views

    // sounding, idle or fading; any thread.
    int state() const { return voiceState.load(); }
    // The string levels mixed by "Mix": the loudness that voice stealing compares. While the
    // voice fades, scaled by the fade, since that is what is heard of it.
    float level() const;
    int note() const { return currentNote; }
    const PendingNote& pendingNote() const { return pending; }
    float pan() const { return panLeft; } // left gain; the right gain is 1 - pan

    // Read-only views of the insides, for tests.
    const AdsrEnvelope& amplitudeEnvelope() const { return ampEnv; }
    const AdsrEnvelope& filterEnvelope() const { return filterEnv; }
    const TableOscillator& lfo(Lfo which) const {
        return which == Lfo::lengthA ? lfoA : which == Lfo::lengthB ? lfoB : lfoWarp;
    }
    const BodyFilter& bodyFilter() const { return body; }
    const DelayLine& stringA() const { return lineA; }
    const DelayLine& stringB() const { return lineB; }
    float stringLengthA() const { return lengthA; }
    float stringLengthB() const { return lengthB; }
    float loopGainA() const { return gainA; }
    float loopGainB() const { return gainB; }
    float outputVelocityGain() const { return velocityGain; }
    int samplesSinceNoteStart() const { return sampleCount; }

private:
    // What beginSample leaves for finishSample: the body's arguments and the values the rest
    // of the sample needs (the leakage positions finish the loops after the body).
    struct SampleInProgress {
        formula::BodyPosition position = formula::BodyPosition::output;
        bool bodyTicks = false;
        double bodyInput = 0.0;
        double bodyWarp = 0.0;
        double bodyMorph = 0.0;
        float out = 0.0f; // the output position's mix, before the body
        float a = 0.0f, b = 0.0f, lA = 0.0f, lB = 0.0f, x = 0.0f, y = 0.0f;
        float mixB = 0.0f, polarity = 0.0f;
    };

    float renderSample(float inputA, float inputB);
    // Inlined into render and into the lanes' halves alike: a call between the halves of
    // every voice's sample would cost more than the voice's own arithmetic saves.
    [[gnu::always_inline]] inline bool beginSample(float inputA, float inputB,
                                                   SampleInProgress& current);
    [[gnu::always_inline]] inline float finishSample(const SampleInProgress& current,
                                                     double bodyOutput);
    // Idle, with strings, body and levels cleared; the pending slot is kept.
    void silence();
    // At the start of each sample with a note waiting or a fade running.
    void advancePendingSlot();
    void beginStealFade();
    float stealFadeGain(int k) const;
    void startPendingNote();
    void noteStart(int noteNumber, float velocity, float brightness);
    // The owner's current sample rate for the LFOs and the envelopes (a note start).
    void takeSampleRate();
    // lengthA and lengthB for the note's frequencies and gains and the loop low-pass
    // poles, saturation weights, string B's polarity and the leakage that play now: the
    // coupled pair's mode of string A (dsp/LoopTuning.h) is its note's frequency, string B
    // keeps its detune from it.
    // keepRatio: the latest ratio stays and the solve is due at a later refresh; solve: the
    // pair solved for a new ratio with the note's plucks; atNoteStart: right after the
    // plucks, solved with their content taken from the lines (noteStart takes the ratio from
    // SynthState::coupledRatios instead where the key last started with the same inputs).
    enum class Coupling { keepRatio, solve, atNoteStart };
    // The values of the loops and of the leakage that the tuning follows while a note
    // sounds: a change of any of them retunes the strings at the next length refresh.
    struct TuningInputs {
        float poleA = 0.0f;
        float poleB = 0.0f;
        float polarityB = 1.0f;
        float saturationA = 0.0f;
        float saturationB = 0.0f;
        float leakGainAB = 0.0f;
        float leakGainBA = 0.0f;
        float leakPole = 0.0f;
        float leakSign = 1.0f;
        float sourceGain = 1.0f;

        bool operator==(const TuningInputs&) const = default;
    };
    TuningInputs tuningInputs() const;
    void tuneLengths(Coupling coupling);
    // What the coupled solve depends on besides the plucks' content (the cache's key).
    CoupledRatioInputs coupledInputs() const;
    // The leakage values the coupled tuning uses (tuneLengths).
    float leakageSourceGain() const;
    float leakageSignBA() const;
    // Loads the coefficient set of "BdyType1" (which != 0) or "BdyType2" (which == 0) into
    // set A (toSetA) or set B of the body filter.
    void loadBody(int which, bool toSetA);
    // Inlined into beginSample for the same reason: each runs once per voice and sample.
    [[gnu::always_inline]] inline float leakageSourceAB(float lA, float lB);
    [[gnu::always_inline]] inline float bodyWarp();
    [[gnu::always_inline]] inline float blockStringDc(float mix);
    [[gnu::always_inline]] inline float bodyMorph();

    PendingNote pending; // written by scheduleNote between pieces, consumed by render
    // Samples until the sounding note is released by a note-off that came with its
    // note-on (PendingNote::releaseAfter); -1 when none is due.
    int releaseCountdown = -1;
    // The fade of a stolen voice, while the state is fading: its length in samples, the
    // samples of it rendered, and this sample's gain on the output.
    int fadeLength = 1;
    int fadeDone = 0;
    float fadeGain = 1.0f;
    float panLeft = 0.5f;
    int currentNote = 0;
    // Written by render, forceIdle and reset (audio thread); read by state() on any thread.
    RelaxedAtomic<std::int32_t> voiceState{idle};

    AdsrEnvelope ampEnv;
    AdsrEnvelope filterEnv;
    TableOscillator lfoA;
    TableOscillator lfoB;
    TableOscillator lfoWarp;
    BodyFilter body;

    SynthState& owner;
    SampleInProgress inProgress; // between the lanes' two halves of a sample
    DelayLine lineA;
    DelayLine lineB;
    NoiseTable noise;
    EnvelopeFollower followA;
    EnvelopeFollower followB;
    EnvelopeFollower limitAB;
    EnvelopeFollower limitBA;

    float loopA = 0.0f;
    float loopB = 0.0f;
    float dcBA = 0.0f;
    float dcAB = 0.0f;
    // The strings' DC blocker before the output: its pole, last input and last output.
    float stringDcCoefficient = 0.0f;
    float stringDcInput = 0.0f;
    float stringDcOutput = 0.0f;
    float gainA = 0.0f;
    float gainB = 0.0f;
    float leakState = 0.0f;
    float heldLeak = 0.0f;
    float mixedLevel = 0.0f;
    float levelA = 0.0f;
    float levelB = 0.0f;
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    // What the lengths were tuned for: the note's rate and frequencies (with gainA and
    // gainB, its loop gains), and the loops' and the leakage's values when tuneLengths last
    // ran.
    float noteSampleRate = 0.0f;
    float frequencyA = 0.0f;
    float frequencyB = 0.0f;
    TuningInputs tuned;
    // The lines' plucks at string A's fundamental, from the note's start.
    loop::Excitation pluckSpectrumA{1.0, 0.0};
    loop::Excitation pluckSpectrumB{1.0, 0.0};
    // The note's key (0..127), pluck brightness and pluck seed (the note number), which the
    // plucks' content follows.
    int noteKey = 0;
    float pluckBrightness = 0.0f;
    int pluckSeed = 0;
    // The coupled pair's frequency ratio (loop::coupledFrequencyRatio), the note sample it
    // was solved at, and whether a change since waits for a solve.
    double coupledRatio = 1.0;
    std::int32_t coupledSolvedAt = 0;
    bool coupledStale = false;
    float noiseState = 0.0f;
    float antiDenormal = 1e-14f;
    float quantizeSteps = 0.0f;
    float quantizeStepInverse = 0.0f;
    float velocityGain = 0.0f;
    float fedMorph = 0.0f; // the body's latest morph (bodyMorph)
    std::int32_t sampleCount = 0;
    int detuneCents = 0;
};

} // namespace plinkwell
