#pragma once
// One note of the instrument: two plucked-string loops (string A and string B) coupled by
// limited, DC-blocked leakage paths, a warped lattice body resonator that sits on the
// output or inside one of the leakage paths, an amplitude envelope, a filter envelope that
// morphs the body, three triangle LFOs and a noise source.
//
// The owner hands a note over through the pending slot; render() starts it at the right
// frame and computes one output sample per call. Everything the voice needs is created at
// construction: nothing allocates afterwards. Audio thread only, except that the owner may
// retune the LFOs, change the filter sustain and the body update interval from the thread
// that sets parameters (those components keep such values in RelaxedAtomic words), and
// reads state() there.

#include "common/RelaxedAtomic.h"
#include "dsp/BodyFilter.h"
#include "dsp/DelayLine.h"
#include "dsp/NoiseTable.h"
#include "dsp/TableOscillator.h"
#include "engine/AdsrEnvelope.h"
#include "engine/EnvelopeFollower.h"
#include "engine/ParameterFormulas.h"
#include "engine/SynthState.h"

#include <cstdint>

namespace plinkwell {

class Voice {
public:
    static constexpr int sounding = 2;
    static constexpr int idle = 6;
    static constexpr int fading = 7;

    static constexpr int bodyCapacity = maxFilterOrder;
    static constexpr int noiseLength = 44100;

    Voice(SynthState& owner, int lineSize);
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // One output sample; inputA and inputB are added into string A and string B. Inline so
    // that an idle voice without a waiting note costs the block renderer one test.
    float render(float inputA, float inputB) {
        if (!pending && voiceState.load() == idle)
            return 0.0f;
        return renderSample(inputA, inputB);
    }
    // full: silence completely and empty the pending slot; otherwise only set idle.
    bool reset(bool full);
    void noteStart(int noteNumber, float velocity, float brightness);
    float level() const { return mixedLevel; }
    int state() const { return voiceState.load(); }
    // Loads the coefficient set of "BdyType1" (which != 0) or "BdyType2" (which == 0) into
    // set A (toSetA) or set B of the body filter.
    void loadBody(int which, bool toSetA);

    float pan = 0.5f; // left gain; the right gain is 1 - pan

    // The pending slot, written by the owner's note-on between blocks.
    bool pending = false;
    int pendingNote = 0;
    int pendingDetune = 0;
    int pendingVelocity = 0;
    int pendingDelay = -1;

    int note = 0;
    // Written by render and by the owner's all-voices-off controller (audio thread); read by
    // the owner's parameter updates on any thread.
    RelaxedAtomic<std::int32_t> voiceState{idle};

    // Components the owner reaches directly (note-off, live parameter updates).
    AdsrEnvelope ampEnv;
    AdsrEnvelope filterEnv;
    TableOscillator lfoA;
    TableOscillator lfoB;
    TableOscillator lfoWarp;
    BodyFilter body;

    // Read-only views for tests.
    const DelayLine& stringA() const { return lineA; }
    const DelayLine& stringB() const { return lineB; }
    float stringLengthA() const { return lengthA; }
    float stringLengthB() const { return lengthB; }
    float loopGainA() const { return gainA; }
    float loopGainB() const { return gainB; }
    float outputVelocityGain() const { return velocityGain; }
    int samplesSinceNoteStart() const { return sampleCount; }

private:
    float renderSample(float inputA, float inputB);
    // Idle, with strings, body and levels cleared; the pending slot is kept.
    void silence();
    void startPendingNote();
    float leakageSourceAB(float lA, float lB);
    float bodyWarp();

    SynthState& owner;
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
    float gainA = 0.0f;
    float gainB = 0.0f;
    float leakState = 0.0f;
    float heldLeak = 0.0f;
    float mixedLevel = 0.0f;
    float levelA = 0.0f;
    float levelB = 0.0f;
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    float noiseState = 0.0f;
    float antiDenormal = 1e-14f;
    float quantizeSteps = 0.0f;
    float quantizeStepInverse = 0.0f;
    float velocityGain = 0.0f;
    std::int32_t sampleCount = 0;
    int detuneCents = 0;
};

} // namespace plinkwell
