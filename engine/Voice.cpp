#include "engine/Voice.h"

#include "common/PortableMath.h"
#include "dsp/BodyTypes.h"
#include "dsp/LoopTuning.h"
#include "dsp/Random.h"
#include "dsp/RandomCoefficients.h"

#include <cmath>

namespace plinkwell {

namespace {

constexpr float followerRelease = 0.9999f;   // string level followers: slow decay
constexpr float limiterCoefficient = 0.909f; // leakage limiters: attack and release
constexpr float initialDelay = 400.0f;       // string length before the first note
constexpr double deadLevel = 1e-6;           // a sounding voice below this level ends...
constexpr int deadLevelGrace = 44100;        // ...once this many samples have been rendered
constexpr double leakLevelFloor = 1e-13;     // string B level at which quantise/noise apply
constexpr float limiterThreshold = 0.6f;
constexpr float dcBlockerPole = 0.97f;
// The strings' DC blocker before the output: a one-pole high-pass with its corner here.
// Low enough to leave the fundamentals of the lowest strings alone (-0.3 dB at 41 Hz), high
// enough that an offset is gone within a few tens of milliseconds.
constexpr float stringDcCutoffHz = 10.0f;
constexpr float twoPi = 6.28318530717958647692f;
constexpr float leakageClamp = 0.5f; // leakage paths that carry the body
constexpr float warpMinimum = 0.0001f;
constexpr float warpMaximum = 0.999f;
constexpr double initialMorph = 1e-7f; // the body starts just off set A
// The body's morph crosses the whole range 0..1 in no fewer samples than this, whatever the
// sample rate: with "Quality" normal the coefficients move once per 8 samples at any rate.
constexpr float maxMorphStep = 1.0f / 512.0f;
// From the note-off on, the lattice holds the whole ringing note, and a release that sweeps
// it faster than this turns its state into a thump (docs/decisions.md, "The body's release
// sweep"): 2048 samples for the whole range, 46 ms at 44.1 kHz.
constexpr float maxReleaseMorphStep = 1.0f / 2048.0f;
constexpr float ampSustain = 0.99f;
// String levels stay near 1 (the pluck's window peaks below 2). A loop only a sample or two
// long can read taps that wrap to the oldest samples of its line and grow without bound;
// far above any real level the voice is silenced before it reaches infinity or NaN.
constexpr float runawayLevel = 100.0f;
constexpr float centrePan = 0.5f;
constexpr float halfPi = 1.57079632679489662f;
// While the tone or the leakage moves, the coupled pair is solved again at most once in this
// many samples (a solve costs a few microseconds); the lengths follow the loops' own
// delays at every refresh in between, with the latest ratio.
constexpr std::uint32_t coupledSolveInterval = 1024;
// A burst of at most this many samples is drawn again for the coupled pair's lengths.
constexpr int shortBurst = 512;

// (0.6 / level)^16 by four squarings: shrinks a leakage signal whose level passed 0.6.
float limiterScale(float level) {
    float ratio = limiterThreshold / level;
    ratio *= ratio;
    ratio *= ratio;
    ratio *= ratio;
    ratio *= ratio;
    return ratio;
}

float clampLeakage(float x) {
    return x > leakageClamp ? leakageClamp : x < -leakageClamp ? -leakageClamp : x;
}

// The pole of the strings' DC blocker at this sample rate, 1 - 2 pi fc / fs. An absurd rate
// (zero, negative, NaN) gives 0, a plain difference.
float stringDcPole(float sampleRate) {
    const float pole = 1.0f - twoPi * stringDcCutoffHz / sampleRate;
    return pole > 0.0f ? pole : 0.0f;
}

// Keeps a delay length non-negative; NaN (from an absurd sample rate) becomes 0 too.
float nonNegative(float length) {
    return length >= 0.0f ? length : 0.0f;
}

} // namespace

Voice::Voice(SynthState& owner, int lineSize, BodyLaneBank* bank, int lane)
    : ampEnv(static_cast<int>(owner.sampleRate.load())),
      filterEnv(static_cast<int>(owner.sampleRate.load())), lfoA(owner.sampleRate.load()),
      lfoB(owner.sampleRate.load()), lfoWarp(owner.sampleRate.load()),
      body(bank, lane, bodyCapacity), owner(owner), lineA(lineSize), lineB(lineSize),
      noise(noiseLength) {
    for (EnvelopeFollower* follower : {&followA, &followB, &limitAB, &limitBA}) {
        follower->setAttack(0.0f);
        follower->setRelease(followerRelease);
        follower->reset();
    }
    body.setOrder(owner.filterOrder.load());
    body.setGain(owner.parameter(param::reso));
    lfoA.setFrequency(0.2f);
    lfoB.setFrequency(0.1f);
    lfoWarp.setFrequency(0.1f);
    lineA.setDelay(initialDelay);
    lineB.setDelay(initialDelay);
    stringDcCoefficient = stringDcPole(owner.sampleRate.load());
    loadBody(1, true);
    loadBody(0, false);
}

void Voice::reset() {
    voiceState = idle;
    currentNote = 0;
    detuneCents = 0;
    pending = PendingNote{};
    silence();
}

void Voice::forceIdle() {
    voiceState = idle; // ends a fade too: the waiting note starts at its frame
}

void Voice::scheduleNote(int note, int velocity, int detune, int delay) {
    // In a voice already fading the fade goes on from where it is: the note waits for its
    // end (or its own frame, when that is later) in place of the note that had waited.
    const int frame = delay > 0 ? delay : 0;
    pending.fadeDelay = pending.waiting() && pending.fadeDelay < frame ? pending.fadeDelay : frame;
    pending.delay = frame;
    pending.note = note;
    pending.detune = detune;
    pending.velocity = velocity;
    pending.releaseAfter = -1;
    pending.late = 0;
}

void Voice::release() {
    ampEnv.release();
    filterEnv.release();
}

void Voice::releaseWaitingNote(int frame) {
    if (!pending.waiting())
        return;
    const int after = (frame > pending.delay ? frame - pending.delay : 0) + pending.late;
    if (pending.releaseAfter < 0 || after < pending.releaseAfter)
        pending.releaseAfter = after;
}

void Voice::cancelWaitingNote() {
    pending = PendingNote{};
}

void Voice::setLfoRate(Lfo which, float hz) {
    TableOscillator& oscillator = which == Lfo::lengthA   ? lfoA
                                  : which == Lfo::lengthB ? lfoB
                                                          : lfoWarp;
    oscillator.setFrequency(hz);
}

void Voice::setFilterSustain(float level) {
    filterEnv.setSustain(level);
}

void Voice::setBodyUpdateInterval(int interval) {
    body.setUpdateInterval(interval);
}

// Everything that carries sound from one sample to the next goes back to rest, so that a
// voice whose state ran away (or went NaN) plays its next note as a fresh one would: the
// strings, the body, the followers and limiters, the loop, leakage and noise low-passes,
// the DC blockers and the held leakage value. Its pan returns to the centre until the next
// note sets it, so that the frames it renders while a note waits carry no old placement.
void Voice::silence() {
    voiceState = idle;
    lineA.clear();
    lineB.clear();
    body.reset();
    for (EnvelopeFollower* follower : {&followA, &followB, &limitAB, &limitBA})
        follower->reset();
    loopA = loopB = dcBA = dcAB = 0.0f;
    stringDcInput = stringDcOutput = 0.0f;
    leakState = noiseState = heldLeak = 0.0f;
    mixedLevel = levelA = levelB = 0.0f;
    panLeft = centrePan;
    releaseCountdown = -1;
}

float Voice::level() const {
    return voiceState.load() == fading ? mixedLevel * fadeGain : mixedLevel;
}

void Voice::beginStealFade() {
    fadeLength = stealFadeSamples(owner.sampleRate.load());
    fadeDone = 0;
    voiceState = fading;
}

// The raised cosine cos^2(pi/2 (k + 1) / (N + 1)) for the k-th of the fade's N samples, as
// sin^2(pi/2 (N - k) / (N + 1)) with the portable sine: from just below 1 to just above 0,
// the next sample being the new note's first.
float Voice::stealFadeGain(int k) const {
    const float s = portable::sin(halfPi * static_cast<float>(fadeLength - k) /
                                  static_cast<float>(fadeLength + 1));
    return s * s;
}

// The pending slot at the start of a sample. Before its frame a waiting note only counts
// down and the voice plays on. From its frame on it starts as soon as the voice is idle: at
// once in an idle voice, otherwise after the fade that its frame (or that of the note it
// replaced, when earlier) begins. A fade runs to its end whatever notes come meanwhile.
void Voice::advancePendingSlot() {
    const bool atFrame = pending.delay == 0;
    const bool fadeDue = pending.fadeDelay == 0;
    if (pending.delay > 0)
        --pending.delay;
    if (pending.fadeDelay > 0)
        --pending.fadeDelay;
    int currentState = voiceState.load();
    if (fadeDue && currentState != idle && currentState != fading) {
        beginStealFade();
        currentState = fading;
    }
    if (currentState == fading) {
        if (fadeDone < fadeLength) {
            fadeGain = stealFadeGain(fadeDone);
            ++fadeDone;
            if (atFrame)
                ++pending.late;
        } else {
            voiceState = idle; // the old sound has faded out
            currentState = idle;
        }
    }
    if (atFrame && currentState == idle)
        startPendingNote();
}

void Voice::startPendingNote() {
    currentNote = pending.note;
    detuneCents = pending.detune;
    const float velocity = formula::noteVelocity(pending.velocity);
    releaseCountdown = pending.releaseAfter;
    pending = PendingNote{};
    noteStart(currentNote, velocity, owner.parameter(param::bright));
}

void Voice::noteStart(int noteNumber, float velocity, float brightness) {
    const SynthState& o = owner;
    loopA = loopB = dcBA = dcAB = 0.0f;
    stringDcInput = stringDcOutput = 0.0f;
    stringDcCoefficient = stringDcPole(o.sampleRate.load());
    velocityGain = formula::velocityGain(o.parameter(param::velToVol), velocity);
    gainA = o.parameter(param::gainA);
    gainB = o.parameter(param::gainB);

    const int tableIndex = ((noteNumber % 128) + 128) % 128;
    const float frequency = static_cast<float>(static_cast<double>(o.noteFrequencies[tableIndex]) *
                                               centsRatio(detuneCents));
    noteSampleRate = o.sampleRate.load();
    frequencyA = frequency;
    frequencyB = frequency * o.detuneRatioB.load();
    coupledRatio = 1.0;
    tuneLengths(Coupling::keepRatio);

    // Seeded from the clock, the velocity and the note, so equal notes started at the
    // same sample get the same place.
    const std::uint32_t panSeed = o.sampleClock +
                                  static_cast<std::uint32_t>(static_cast<int>(200.0f * velocity)) +
                                  static_cast<std::uint32_t>(noteNumber);
    seedRandom(panSeed);
    const int spread = nextRandom() % 1000;
    panLeft = formula::panPosition(spread, o.parameter(param::randomPan));

    takeSampleRate();
    lfoA.setFrequency(formula::lfoRateHz(o.parameter(param::lfoAFreq)));
    lfoB.setFrequency(formula::lfoRateHz(o.parameter(param::lfoBFreq)));
    lfoWarp.setFrequency(formula::lfoRateHz(o.parameter(param::lfoWarpFreq)));

    lineA.setDelay(lengthA);
    lineB.setDelay(lengthB);

    const float excitation =
        formula::excitationBrightness(velocity, o.parameter(param::velToBright), brightness);
    // The lengths tuned for the coupled pair take over from the loops' own. A short burst is
    // drawn again for them, so that it fills its loop as a pluck does; a long one keeps the
    // lengths it was drawn for, a fraction of a sample away.
    noteKey = tableIndex;
    pluckBrightness = excitation;
    pluckSeed = noteNumber;
    const CoupledRatioCache::Solved* known = owner.coupledRatios.find(noteKey, coupledInputs());
    if (known != nullptr) {
        // Where the first start drew the bursts again, drawing them once for the final
        // lengths leaves the lines the same: a pluck clears all but what it fills.
        coupledRatio = known->ratio;
        pluckSpectrumA = known->contentA;
        pluckSpectrumB = known->contentB;
        coupledSolvedAt = sampleCount;
        coupledStale = false;
        lengthA = known->lengthA;
        lengthB = known->lengthB;
        if (!known->redrawn)
            DelayLine::pluckPair(lineA, lineB, noteNumber, excitation);
        lineA.setDelay(lengthA);
        lineB.setDelay(lengthB);
        if (known->redrawn)
            DelayLine::pluckPair(lineA, lineB, noteNumber, excitation);
    } else {
        DelayLine::pluckPair(lineA, lineB, noteNumber, excitation);
        tuneLengths(Coupling::atNoteStart);
        lineA.setDelay(lengthA);
        lineB.setDelay(lengthB);
        const bool redraw = coupledRatio != 1.0 && lineA.delayInteger() <= shortBurst &&
                            lineB.delayInteger() <= shortBurst;
        if (redraw)
            DelayLine::pluckPair(lineA, lineB, noteNumber, excitation);
        owner.coupledRatios.store(
            noteKey, coupledInputs(),
            {coupledRatio, pluckSpectrumA, pluckSpectrumB, lengthA, lengthB, redraw});
    }

    const float reso = o.parameter(param::reso);
    body.setOrder(o.filterOrder.load());
    body.setGain(reso);
    body.reset();
    loadBody(1, true);
    loadBody(0, false);
    body.computeCoefficients(o.parameter(param::warp), reso, initialMorph);
    // The first tick uses the smoothed warp plus the warp LFO and the filter envelope's
    // first value, not the values above: it derives its own coefficients for them.
    body.refreshAtNextTick();

    ampEnv.setTimes({formula::envelopeSeconds(o.parameter(param::attack)), 0.0f, ampSustain,
                     formula::envelopeSeconds(o.parameter(param::release))});
    ampEnv.start();
    filterEnv.setTimes({formula::envelopeSeconds(o.parameter(param::filterAttack)),
                        formula::envelopeSeconds(o.parameter(param::filterDecay)),
                        o.parameter(param::filterSustain),
                        formula::envelopeSeconds(o.parameter(param::filterRelease))});
    filterEnv.start();

    leakState = 0.0f;
    quantizeSteps = formula::quantizeSteps(o.parameter(param::quantizeNoise));
    // A "Quantize" value below its range could make the step count 0.
    quantizeStepInverse = quantizeSteps != 0.0f ? 1.0f / quantizeSteps : 0.0f;
    sampleCount = 0;

    limitAB.setAttack(limiterCoefficient);
    limitAB.setRelease(limiterCoefficient);
    limitAB.reset();
    voiceState = sounding;
    limitBA.setAttack(limiterCoefficient);
    limitBA.setRelease(limiterCoefficient);
    limitBA.reset();
}

// The oscillators and envelopes were built at the rate of the voice's construction; each
// note runs them at the host's rate as it starts, as it does its string lengths. The
// envelopes take the rate truncated to whole samples per second, as at construction.
void Voice::takeSampleRate() {
    const float rate = owner.sampleRate.load();
    for (TableOscillator* oscillator : {&lfoA, &lfoB, &lfoWarp})
        oscillator->setSampleRate(rate);
    ampEnv.setSampleRate(static_cast<int>(rate));
    filterEnv.setSampleRate(static_cast<int>(rate));
}

// The A-to-B source's gain at the fundamental, against string A's low-passed output. The
// signed level is a square wave of string A's level: its fundamental is 4 / pi of a sine's
// peak. The other sources follow string A's signal (the quantiser's ceiling adds to it).
float Voice::leakageSourceGain() const {
    const SynthState& o = owner;
    constexpr float squareWaveFundamental = 1.27323954f; // 4 / pi
    if (o.quantNoiseActive.load() && formula::leakageSource(o.parameter(param::quantizeNoise)) ==
                                         formula::LeakageSource::signedLevel)
        return squareWaveFundamental;
    return 1.0f;
}

void Voice::tuneLengths(Coupling coupling) {
    tuned = tuningInputs();
    CoupledRatioInputs inputs = coupledInputs();
    const loop::LoopSettings& a = inputs.a;
    const loop::LoopSettings& b = inputs.b;
    loop::LeakageSettings& leakage = inputs.leakage;
    const double rate = inputs.sampleRate;
    if (coupling == Coupling::keepRatio) {
        coupledStale = true;
    } else {
        if (coupling == Coupling::atNoteStart) {
            // The plucks decide how strongly each of the coupled pair's modes sounds in
            // string A.
            const double omega = 6.28318530717958647692 * a.frequency / rate;
            pluckSpectrumA = lineA.excitationContent(omega);
            pluckSpectrumB = lineB.excitationContent(omega);
            leakage.excitationA = pluckSpectrumA;
            leakage.excitationB = pluckSpectrumB;
        }
        coupledRatio = loop::coupledFrequencyRatio(rate, a, b, leakage);
        coupledSolvedAt = sampleCount;
        coupledStale = false;
    }
    lengthA = nonNegative(static_cast<float>(
        loop::tunedLineDelay(rate, a.frequency * coupledRatio, a.pole, a.gain * a.slope, false)));
    lengthB = nonNegative(static_cast<float>(loop::tunedLineDelay(
        rate, b.frequency * coupledRatio, b.pole, b.gain * b.slope, b.inverted)));
}

Voice::TuningInputs Voice::tuningInputs() const {
    const SynthState& o = owner;
    return {o.cutoffCoefA.load(),
            o.cutoffCoefB.load(),
            formula::polaritySign(o.parameter(param::lineBPolarity)),
            o.saturationCubeA.load(),
            o.saturationCubeB.load(),
            o.leakGainAB.load(),
            o.leakGainBA.load(),
            formula::leakagePole(o.parameter(param::leakageCut)),
            leakageSignBA(),
            leakageSourceGain()};
}

// The solve's inputs from the values tuneLengths took last, the note and its plucks.
CoupledRatioInputs Voice::coupledInputs() const {
    // The saturator's slope at rest, 1 + cube weight, is part of the loop gain at the
    // levels a decaying note ends in.
    const loop::LoopSettings a{static_cast<double>(frequencyA), static_cast<double>(tuned.poleA),
                               static_cast<double>(gainA),
                               1.0 + static_cast<double>(tuned.saturationA), false};
    const loop::LoopSettings b{static_cast<double>(frequencyB), static_cast<double>(tuned.poleB),
                               static_cast<double>(gainB),
                               1.0 + static_cast<double>(tuned.saturationB),
                               tuned.polarityB < 0.0f};
    const loop::LeakageSettings leakage{static_cast<double>(tuned.leakGainAB),
                                        static_cast<double>(tuned.leakGainBA),
                                        static_cast<double>(tuned.leakPole),
                                        static_cast<double>(dcBlockerPole),
                                        static_cast<double>(tuned.sourceGain),
                                        static_cast<double>(tuned.leakSign),
                                        pluckSpectrumA,
                                        pluckSpectrumB};
    return {static_cast<double>(noteSampleRate), a, b, leakage, pluckBrightness, pluckSeed};
}

// The B-to-A leakage is added to string A with the body on the output, subtracted with the
// body in a leakage path.
float Voice::leakageSignBA() const {
    return formula::bodyPosition(owner.parameter(param::filterPos)) == formula::BodyPosition::output
               ? 1.0f
               : -1.0f;
}

void Voice::loadBody(int which, bool toSetA) {
    const float stored = owner.parameter(which != 0 ? param::bodyType1 : param::bodyType2);
    double* scratch = owner.randomCoefficientsFor(which);
    const int order = owner.filterOrder.load();
    const int type = formula::bodyTypeIndex(stored);
    constexpr int tableRows = bodyTableCount; // "None" .. "FormantA"
    if (type < tableRows) {
        body.loadCoefficients(bodyTables[type], order, toSetA);
    } else if (type == bodyTypeRandomRow) {
        body.loadCoefficients(bodyTables[nextRandom() % tableRows], order, toSetA);
    } else {
        // "t-Random" is seeded by the sample clock, "n-Random" by the note number.
        const std::uint32_t seed = type == bodyTypeClockRandom
                                       ? owner.sampleClock + static_cast<std::uint32_t>(which)
                                       : static_cast<std::uint32_t>(currentNote);
        fillRandomCoefficients(scratch, seed, bodyCoefficientCount);
        body.loadCoefficients(scratch, order, toSetA);
    }
}

float Voice::bodyWarp() {
    const float depth = owner.parameter(param::lfoWarpAmp);
    float lambda = lfoWarp.tick() * depth * 0.5f + owner.warpSmoothed;
    if (lambda > warpMaximum)
        lambda = warpMaximum;
    if (lambda < warpMinimum)
        lambda = warpMinimum;
    return lambda;
}

// The filter envelope's value as the body's morph, moving by at most maxMorphStep a sample:
// the lattice does not follow a faster move while the pluck fills it (docs/decisions.md,
// "The body's fastest morph"), and by at most maxReleaseMorphStep once the envelope is
// released, when the lattice rings with the whole note. A note's first sample takes the
// value as it is, since the body starts empty: an attack of 0 still starts on set B.
float Voice::bodyMorph() {
    const float target = filterEnv.tick();
    if (sampleCount == 0) {
        fedMorph = target;
        return target;
    }
    // The off stage follows the release: a morph still on its way there keeps its pace.
    const float step =
        filterEnv.getStage() >= AdsrEnvelope::releaseStage ? maxReleaseMorphStep : maxMorphStep;
    const float rise = target - fedMorph;
    if (rise > step)
        fedMorph += step;
    else if (rise < -step)
        fedMorph -= step;
    else
        fedMorph = target;
    return fedMorph;
}

// The A-to-B leakage source: string A's low-passed signal, or with the quantise or noise
// mode on, a quantised or noise-modulated version of it, through the leakage low-pass.
float Voice::leakageSourceAB(float lA, float lB) {
    const SynthState& o = owner;
    const float leakPole = formula::leakagePole(o.parameter(param::leakageCut));
    if (o.quantNoiseActive.load() && static_cast<double>(levelB) > leakLevelFloor) {
        float s;
        constexpr std::uint32_t holdSamples = 4; // source recomputed every 4th sample
        if (!o.highQuality.load() && (static_cast<std::uint32_t>(sampleCount) % holdSamples) != 0) {
            s = heldLeak;
        } else {
            const formula::LeakageSource source =
                formula::leakageSource(o.parameter(param::quantizeNoise));
            float u;
            if (source == formula::LeakageSource::quantized) {
                // Magnitude from string B's sample, sign from string A's.
                u = levelA * quantizeStepInverse *
                    std::ceil(std::fabs(quantizeSteps * lB / levelA));
                u = std::copysign(u, lA);
            } else if (source == formula::LeakageSource::noise) {
                const float n = std::copysign(noise.next(), lA);
                noiseState = n + (noiseState - n) * leakPole;
                u = lA + noiseState * o.noiseQuantFactor.load() * levelB;
            } else {
                // q = 0, and anything below: string A's level with string A's sign.
                u = std::copysign(levelA, lA);
            }
            s = u * o.leakGainAB.load();
            heldLeak = s;
        }
        leakState = s + (leakState - s) * leakPole + antiDenormal;
        return leakState;
    }
    leakState = lA + (leakState - lA) * leakPole + antiDenormal;
    return leakState * o.leakGainAB.load();
}

// The strings' mix with its DC taken out. Each string loop passes DC with its loop gain
// alone (the loop low-pass does not damp it), so the loop's slowest mode is an offset: the
// pluck's window leaves one, and the cubic saturation makes one from a skewed waveform on
// every pass. Blocked here, after the loops, so that the strings' pitch and decay keep the
// loops' own response.
float Voice::blockStringDc(float mix) {
    stringDcOutput = mix - stringDcInput + stringDcCoefficient * stringDcOutput;
    stringDcInput = mix;
    return stringDcOutput;
}

float Voice::renderSample(float inA, float inB) {
    // The sample in progress is a local here, which the compiler keeps in registers.
    SampleInProgress current;
    if (!beginSample(inA, inB, current))
        return 0.0f;
    const double bodyOutput =
        current.bodyTicks ? body.tick(current.bodyInput, current.bodyWarp, current.bodyMorph) : 0.0;
    return finishSample(current, bodyOutput);
}

bool Voice::beginSample(float inA, float inB, BodyLanes& lanes, int lane) {
    if (!beginSample(inA, inB, inProgress))
        return false;
    if (inProgress.bodyTicks)
        lanes.add(lane, body, inProgress.bodyInput, inProgress.bodyWarp, inProgress.bodyMorph);
    return true;
}

float Voice::finishSample(const BodyLanes& lanes, int lane) {
    return finishSample(inProgress, inProgress.bodyTicks ? lanes.output(lane) : 0.0);
}

bool Voice::beginSample(float inA, float inB, SampleInProgress& current) {
    if (pending.waiting() || voiceState.load() == fading)
        advancePendingSlot();
    int currentState = voiceState.load();
    if (currentState == idle)
        return false;
    if (releaseCountdown >= 0) {
        // A note-off that came with this note's note-on, due at this sample.
        if (releaseCountdown == 0)
            release();
        --releaseCountdown;
    }

    const SynthState& o = owner;

    // String outputs, saturated by the cubic curve.
    float a = lineA.lastOutput() + inA;
    float b = lineB.lastOutput() + inB;
    const float sA = o.saturationCubeA.load();
    if (sA > 0.0f)
        a = (1.0f + sA) * a - sA * (a * a * a);
    const float sB = o.saturationCubeB.load();
    if (sB > 0.0f)
        b = (1.0f + sB) * b - sB * (b * b * b);

    // Loop low-passes.
    loopA = a + (loopA - a) * o.cutoffCoefA.load();
    loopB = b + (loopB - b) * o.cutoffCoefB.load();
    const float lA = loopA;
    const float lB = loopB;

    levelA = followA.process(lA);
    levelB = followB.process(lB);
    const float mixB = o.mixComplement.load();
    mixedLevel = levelA + (levelB - levelA) * mixB;
    // A runaway: the string levels passed any real level, or a loop went NaN or infinite
    // (the followers ignore a NaN input, so their levels alone would not show it; the input
    // sound can carry one in). The voice is silenced and cleared.
    if (!(levelA + levelB < runawayLevel) || !std::isfinite(lA + lB)) {
        silence(); // a note waiting in the slot still starts
        return false;
    }

    float x = leakageSourceAB(lA, lB);
    float y = lB * o.leakGainBA.load();

    const float limitLevelAB = limitAB.processWithoutJump(x);
    if (limitLevelAB > limiterThreshold)
        x = x * limiterScale(limitLevelAB);
    const float limitLevelBA = limitBA.processWithoutJump(y);
    if (limitLevelBA > limiterThreshold)
        y = y * limiterScale(limitLevelBA);

    if (o.leakABActive.load() || o.leakBAActive.load()) {
        dcBA = y + (dcBA - y) * dcBlockerPole;
        y = y - dcBA;
        dcAB = x + (dcAB - x) * dcBlockerPole;
        x = x - dcAB;
    }

    const float polarity = formula::polaritySign(o.parameter(param::lineBPolarity));
    const formula::BodyPosition position = formula::bodyPosition(o.parameter(param::filterPos));
    const bool bodyOn = o.bodyAActive.load() || o.bodyBActive.load();
    current.position = position;
    current.bodyTicks = bodyOn;
    if (position == formula::BodyPosition::output) {
        lineA.tick(lA * gainA + antiDenormal + y);
        lineB.tick(polarity * lB * gainB + antiDenormal + x);
        current.out = blockStringDc(a + (b - a) * mixB);
        if (bodyOn) {
            current.bodyWarp = bodyWarp();
            current.bodyMorph = bodyMorph();
            current.bodyInput = current.out + antiDenormal;
        }
    } else {
        if (bodyOn) {
            current.bodyWarp = bodyWarp();
            current.bodyMorph = bodyMorph();
            current.bodyInput =
                (position == formula::BodyPosition::leakageAB ? x : y) + antiDenormal;
        }
        current.a = a;
        current.b = b;
        current.lA = lA;
        current.lB = lB;
        current.x = x;
        current.y = y;
        current.mixB = mixB;
        current.polarity = polarity;
    }
    return true;
}

float Voice::finishSample(const SampleInProgress& current, double bodyOutput) {
    const SynthState& o = owner;
    float out;
    if (current.position == formula::BodyPosition::output) {
        out = current.out;
        if (current.bodyTicks)
            out = static_cast<float>(bodyOutput);
        out = out * velocityGain;
    } else {
        float x = current.x;
        float y = current.y;
        if (current.bodyTicks) {
            if (current.position == formula::BodyPosition::leakageAB)
                x = static_cast<float>(bodyOutput);
            else
                y = static_cast<float>(bodyOutput);
        }
        y = clampLeakage(y);
        x = clampLeakage(x);
        // In the leakage positions the B-to-A leakage is subtracted.
        lineA.tick(current.lA * gainA - y + antiDenormal);
        lineB.tick(current.polarity * current.lB * gainB + antiDenormal + x);
        out = blockStringDc(current.a + (current.b - current.a) * current.mixB) * velocityGain;
    }

    const float amplitude = ampEnv.tick();
    out = amplitude * out;
    if (voiceState.load() == fading)
        out = out * fadeGain;
    if (ampEnv.getStage() == AdsrEnvelope::offStage)
        voiceState = idle;

    // Wraps like the 32-bit counter it is, without signed overflow.
    sampleCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(sampleCount) + 1u);

    constexpr std::uint32_t lengthUpdateInterval = 8; // with "Quality" off
    if (!o.highQuality.load() &&
        (static_cast<std::uint32_t>(sampleCount) % lengthUpdateInterval) != 0) {
        lfoA.tick();
        lfoB.tick();
    } else {
        // A "Cutoff", "Saturation" or "Line B Polarity" change moves the loop's delay or its
        // damping, a leakage change the pull between the strings: the lengths follow, so
        // that the strings stay in tune while their tone changes.
        if (coupledStale || tuningInputs() != tuned)
            tuneLengths(static_cast<std::uint32_t>(sampleCount) -
                                    static_cast<std::uint32_t>(coupledSolvedAt) >=
                                coupledSolveInterval
                            ? Coupling::solve
                            : Coupling::keepRatio);
        const float bend = o.bendFactorSmoothed;
        if (lengthA > 0.0f)
            lineA.setDelay((lfoA.tick() * o.parameter(param::lfoAAmp) + 1.0f) * bend * lengthA);
        if (lengthB > 0.0f)
            lineB.setDelay((lfoB.tick() * o.parameter(param::lfoBAmp) + 1.0f) * bend * lengthB);
    }

    antiDenormal = -antiDenormal;

    if (static_cast<double>(mixedLevel) < deadLevel && sampleCount > deadLevelGrace)
        voiceState = idle;
    // The body filter's state can run away while the strings stay in range; its output then
    // shows it.
    if (!std::isfinite(out)) {
        silence();
        return 0.0f;
    }
    return out;
}

} // namespace plinkwell
