// The voice paths a host cannot reach directly: the pending slot and fading, the ends of a
// note, the three places of the body filter and the quantise/noise leakage source.

#include "engine/Voice.h"
#include "dsp/BodyTables.h"
#include "engine/SynthState.h"

#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace plinkwell {
namespace {

constexpr int testLineSize = 8192;

// Paths that differ only by the ±1e-14 denormal guard fed through a filter or a loop stay
// this close; real differences in sound are many orders of magnitude larger.
constexpr float guardLevelTolerance = 1e-7f;

// A clean two-string configuration: no saturation, no loop filter, no LFO depth, no
// leakage, no body, plain leakage source. Values go through SynthState::applyParameter, so
// the derived values are the instrument's own.
struct VoiceRig {
    SynthState state;
    std::unique_ptr<Voice> voice;

    VoiceRig() {
        set(param::bright, 0.5f);
        set(param::attack, 0.0f);
        set(param::release, 0.5f);
        set(param::gainA, 0.99f);
        set(param::gainB, 0.99f);
        set(param::lineBPolarity, 1.0f);
        set(param::leakageCut, 0.5f);
        set(param::filterPos, 1.0f);
        set(param::reso, 0.9f);
        set(param::warp, 0.5f);
        set(param::filterAttack, 0.1f);
        set(param::filterDecay, 0.1f);
        set(param::filterSustain, 0.5f);
        set(param::filterRelease, 0.1f);
        set(param::velToVol, 0.5f);
        set(param::mix, 0.5f);
        setBodyTypes(0, 0);
        setQuantizeNoise(0.5f);
        state.warpSmoothed = 0.5f;
        voice = std::make_unique<Voice>(state, testLineSize);
        voice->reset();
    }

    void set(int index, float value) { state.applyParameter(index, value); }

    // Body types by index 0..11: the middle of each twelfth.
    void setBodyTypes(int type1, int type2) {
        set(param::bodyType1, (static_cast<float>(type1) + 0.5f) / 12.0f);
        set(param::bodyType2, (static_cast<float>(type2) + 0.5f) / 12.0f);
    }

    void setQuantizeNoise(float q) { set(param::quantizeNoise, q); }

    void setLeakage(float ab, float ba) {
        set(param::leakAB, ab);
        set(param::leakBA, ba);
    }

    void place(int note, int velocity, int delay) { voice->scheduleNote(note, velocity, 0, delay); }

    std::vector<float> render(int samples, float input = 0.0f) {
        std::vector<float> out(static_cast<std::size_t>(samples));
        for (float& sample : out) {
            sample = voice->render(input, input);
            ++state.sampleClock;
        }
        return out;
    }
};

// The largest absolute difference between two renders.
float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float largest = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

// The fade of a stolen voice at the test rate, and the raised cosine it follows, computed in
// double from its definition: the k-th of its N samples is scaled by cos^2(pi/2 (k+1)/(N+1)).
const int fadeSamples = Voice::stealFadeSamples(44100.0f);

double fadeGain(int k) {
    const double c = std::cos(std::numbers::pi / 2.0 * (k + 1) / (fadeSamples + 1));
    return c * c;
}

// The voice's gain and the portable sine it uses round in float: relative to the level.
constexpr float fadeTolerance = 1e-6f;

// A voice holding note 60 for 2000 samples, and its twin that will go on holding it, for
// comparing what the stolen voice plays with what it would have played.
struct StealRig {
    VoiceRig stolen;
    VoiceRig twin;

    StealRig() {
        for (VoiceRig* rig : {&stolen, &twin}) {
            rig->place(60, 100, 0);
            rig->render(2000);
        }
    }
};

TEST(VoiceStealFade, TheFadeLastsThreeMillisecondsAtTheRateAndAtLeastOneSample) {
    struct Case {
        float rate;
        int samples;
    };
    const Case cases[] = {
        {44100.0f, 132},
        {48000.0f, 144},
        {8000.0f, 24},
        {192000.0f, 576},
        {100.0f, 1},
        {0.0f, 1},
        {-44100.0f, 1},
        {1e30f, 4096},
        {std::numeric_limits<float>::quiet_NaN(), 1},
        {std::numeric_limits<float>::infinity(), 4096},
    };
    for (const Case c : cases)
        EXPECT_EQ(Voice::stealFadeSamples(c.rate), c.samples) << "rate " << c.rate;
}

TEST(VoiceStealFade, ASoundingVoicePlaysOnUntilTheFrameThenFadesByARaisedCosineAndStartsTheNote) {
    StealRig rig;
    constexpr int delay = 3;
    rig.stolen.place(64, 100, delay);
    // Until the note's frame the voice plays exactly what it would have played.
    const std::vector<float> before = rig.stolen.render(delay);
    const std::vector<float> beforeTwin = rig.twin.render(delay);
    for (int i = 0; i < delay; ++i)
        ASSERT_EQ(before[i], beforeTwin[i]) << "sample " << i;
    EXPECT_EQ(rig.stolen.voice->state(), Voice::sounding);
    EXPECT_FLOAT_EQ(rig.stolen.voice->loopGainA(), 0.99f);

    // From the frame on the old note goes on, scaled by the fade.
    for (int k = 0; k < fadeSamples; ++k) {
        const float out = rig.stolen.render(1)[0];
        const float held = rig.twin.render(1)[0];
        ASSERT_EQ(rig.stolen.voice->state(), Voice::fading) << "fade sample " << k;
        ASSERT_EQ(rig.stolen.voice->note(), 60);
        ASSERT_NEAR(out, held * fadeGain(k), fadeTolerance * std::fabs(held) + 1e-12f)
            << "fade sample " << k;
        ASSERT_NEAR(rig.stolen.voice->level(), rig.twin.voice->level() * fadeGain(k),
                    fadeTolerance * rig.twin.voice->level())
            << "fade sample " << k;
    }
    // The note starts right after the fade.
    rig.stolen.render(1);
    EXPECT_EQ(rig.stolen.voice->state(), Voice::sounding);
    EXPECT_EQ(rig.stolen.voice->note(), 64);
    EXPECT_EQ(rig.stolen.voice->samplesSinceNoteStart(), 1);
    EXPECT_FALSE(rig.stolen.voice->pendingNote().waiting());
}

TEST(VoiceStealFade, TheFadeStepsLessThanTheHeldNoteByItsGainChangeAlone) {
    // The fade adds to the held note's own sample-to-sample change at most its gain's
    // largest change (pi / (2 (N + 1)) at the middle) times the note's level.
    StealRig rig;
    rig.stolen.place(64, 100, 0);
    const std::vector<float> fade = rig.stolen.render(fadeSamples);
    const std::vector<float> held = rig.twin.render(fadeSamples);
    float heldStep = 0.0f;
    float heldPeak = 0.0f;
    float fadeStep = 0.0f;
    for (std::size_t i = 1; i < fade.size(); ++i) {
        heldStep = std::max(heldStep, std::fabs(held[i] - held[i - 1]));
        fadeStep = std::max(fadeStep, std::fabs(fade[i] - fade[i - 1]));
    }
    for (const float x : held)
        heldPeak = std::max(heldPeak, std::fabs(x));
    const float gainStep = static_cast<float>(std::numbers::pi / (2.0 * (fadeSamples + 1)));
    ASSERT_GT(heldPeak, 0.1f);
    EXPECT_LE(fadeStep, heldStep + gainStep * heldPeak);
    // Into the fade and out of it: the first sample is the held one but for the first
    // gain, the last barely above silence.
    EXPECT_LE(std::fabs(fade.front()), std::fabs(held.front()));
    EXPECT_LE(std::fabs(fade.back()), 1e-3f * heldPeak);
}

TEST(VoiceStealFade, ANoteChosenDuringTheFadeReplacesTheWaitingOneAndTheFadeGoesOn) {
    struct Case {
        const char* name;
        int secondAt; // fade sample at which the second note is placed
        int delay;    // its frame's offset from there
        int startsAt; // fade sample (from the first note's frame) at which the second starts
    };
    const Case cases[] = {
        {"FrameInsideTheFade", fadeSamples / 2, 5, fadeSamples},
        {"FramePastTheFade", fadeSamples / 2, fadeSamples, fadeSamples / 2 + fadeSamples},
    };
    for (const Case& c : cases) {
        StealRig rig;
        rig.stolen.place(64, 100, 0);
        int k = 0;
        for (; k < c.secondAt; ++k) {
            rig.stolen.render(1);
            rig.twin.render(1);
        }
        rig.stolen.place(67, 90, c.delay);
        for (; k < fadeSamples; ++k) {
            const float out = rig.stolen.render(1)[0];
            const float held = rig.twin.render(1)[0];
            ASSERT_NEAR(out, held * fadeGain(k), fadeTolerance * std::fabs(held) + 1e-12f)
                << c.name << ": fade sample " << k;
        }
        // After the fade the voice is silent until the second note's frame.
        for (; k < c.startsAt; ++k) {
            ASSERT_EQ(rig.stolen.render(1)[0], 0.0f) << c.name << ": sample " << k;
            ASSERT_EQ(rig.stolen.voice->state(), Voice::idle) << c.name;
        }
        rig.stolen.render(1);
        EXPECT_EQ(rig.stolen.voice->note(), 67) << c.name;
        EXPECT_EQ(rig.stolen.voice->samplesSinceNoteStart(), 1) << c.name;
    }
}

TEST(VoiceStealFade, ANoteOffDuringTheFadeKeepsTheNotesLength) {
    // The note is held from its frame to the note-off; it starts one fade late and is
    // released as long after its start.
    struct Case {
        const char* name;
        int offAt;        // samples after the note's frame
        bool beforeFrame; // the note-off comes with the note-on, before its frame
    };
    const Case cases[] = {
        {"WithTheNoteOn", fadeSamples / 2, true},
        {"DuringTheFade", fadeSamples / 2, false},
        {"AfterTheFade", fadeSamples + 40, true},
    };
    constexpr int frame = 10;
    for (const Case& c : cases) {
        StealRig rig;
        rig.stolen.place(64, 100, frame);
        if (c.beforeFrame) {
            rig.stolen.voice->releaseWaitingNote(frame + c.offAt);
        } else {
            rig.stolen.render(frame + c.offAt);
            rig.stolen.voice->releaseWaitingNote(0);
        }
        const AdsrEnvelope& envelope = rig.stolen.voice->amplitudeEnvelope();
        while (rig.stolen.voice->note() != 64)
            rig.stolen.render(1);
        EXPECT_EQ(rig.stolen.voice->samplesSinceNoteStart(), 1) << c.name;
        // Started right after the fade; released c.offAt samples after its start.
        for (int i = 1; i < c.offAt; ++i) {
            ASSERT_NE(envelope.getStage(), AdsrEnvelope::releaseStage) << c.name << " " << i;
            rig.stolen.render(1);
        }
        rig.stolen.render(1);
        EXPECT_EQ(envelope.getStage(), AdsrEnvelope::releaseStage) << c.name;
    }
}

TEST(VoiceStealFade, ThePanicCommandsDuringTheFade) {
    // Controller 126 (forceIdle) ends the fade and the waiting note starts at once;
    // controller 120 (reset) silences the voice and drops the note.
    StealRig idled;
    idled.stolen.place(64, 100, 0);
    idled.stolen.render(fadeSamples / 2);
    idled.stolen.voice->forceIdle();
    idled.stolen.render(1);
    EXPECT_EQ(idled.stolen.voice->note(), 64);
    EXPECT_EQ(idled.stolen.voice->samplesSinceNoteStart(), 1);

    StealRig reset;
    reset.stolen.place(64, 100, 0);
    reset.stolen.render(fadeSamples / 2);
    reset.stolen.voice->reset();
    for (const float sample : reset.stolen.render(2 * fadeSamples))
        ASSERT_EQ(sample, 0.0f);
    EXPECT_EQ(reset.stolen.voice->state(), Voice::idle);
    EXPECT_FALSE(reset.stolen.voice->pendingNote().waiting());
}

TEST(VoiceStealFade, AVoiceReleasedToItsEndDuringTheFadeStartsTheNoteAtOnce) {
    // No fade is needed once the old note has ended by itself.
    VoiceRig rig;
    rig.set(param::release, 0.1f); // 16 p^4 = 0.0016 s: about 70 samples
    rig.place(60, 100, 0);
    rig.render(500);
    rig.voice->release();
    rig.place(64, 100, 0);
    int rendered = 0;
    while (rig.voice->note() != 64 && rendered < fadeSamples) {
        rig.render(1);
        ++rendered;
    }
    EXPECT_LT(rendered, fadeSamples);
    EXPECT_EQ(rig.voice->note(), 64);
}

TEST(VoicePendingSlot, ANegativeDelayStartsOnTheNextRenderAndALaterNoteReplacesAWaitingOne) {
    VoiceRig rig;
    rig.place(60, 100, -5);
    EXPECT_EQ(rig.voice->pendingNote().delay, 0);
    rig.render(1);
    EXPECT_EQ(rig.voice->state(), Voice::sounding);
    EXPECT_EQ(rig.voice->note(), 60);

    rig.place(62, 90, 10);
    rig.voice->scheduleNote(67, 30, 5, 2);
    const PendingNote& waiting = rig.voice->pendingNote();
    EXPECT_EQ(waiting.note, 67);
    EXPECT_EQ(waiting.velocity, 30);
    EXPECT_EQ(waiting.detune, 5);
    EXPECT_EQ(waiting.delay, 2);
    // The voice sounds: it fades from the note's frame and starts it after the fade.
    rig.render(2 + fadeSamples);
    EXPECT_EQ(rig.voice->note(), 60);
    rig.render(1);
    EXPECT_EQ(rig.voice->note(), 67);
    EXPECT_FALSE(rig.voice->pendingNote().waiting());
}

TEST(VoiceCommands, EachLfoRateReachesItsOwnOscillatorOnly) {
    constexpr Voice::Lfo lfos[] = {Voice::Lfo::lengthA, Voice::Lfo::lengthB, Voice::Lfo::warp};
    for (Voice::Lfo target : lfos) {
        VoiceRig rig;
        std::uint32_t before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = rig.voice->lfo(lfos[i]).increment();
        rig.voice->setLfoRate(target, 50.0f);
        // 50 Hz at 44.1 kHz: 50 / 44100 of the 2^32 phase cycle per sample.
        const auto expected = static_cast<std::uint32_t>(50.0 / 44100.0 * 4294967296.0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rig.voice->lfo(lfos[i]).increment(), lfos[i] == target ? expected : before[i])
                << "target " << static_cast<int>(target) << " oscillator " << i;
    }
}

TEST(VoiceCommands, ForceIdleSilencesAtOnceAndAWaitingNoteStillStarts) {
    VoiceRig rig;
    rig.place(60, 100, 0);
    rig.render(50);
    rig.voice->forceIdle();
    EXPECT_EQ(rig.voice->state(), Voice::idle);
    for (float sample : rig.render(100))
        ASSERT_EQ(sample, 0.0f);

    rig.place(64, 100, 3);
    rig.voice->forceIdle();
    EXPECT_TRUE(rig.voice->pendingNote().waiting());
    rig.render(4);
    EXPECT_EQ(rig.voice->state(), Voice::sounding);
    EXPECT_EQ(rig.voice->note(), 64);
}

TEST(VoicePendingSlot, AnIdleVoiceRendersNothingWhileANoteWaitsAndStartsItAtItsFrame) {
    // Idle after a note that ended: what its strings still hold is not heard, and nothing
    // of the voice runs before the new note's frame.
    VoiceRig rig;
    rig.place(60, 100, 0);
    rig.render(100);
    rig.voice->forceIdle();
    rig.place(64, 100, 2);
    for (int call = 1; call <= 2; ++call) {
        EXPECT_EQ(rig.render(1)[0], 0.0f) << "render " << call;
        EXPECT_EQ(rig.voice->state(), Voice::idle) << "render " << call;
        EXPECT_TRUE(rig.voice->pendingNote().waiting());
    }
    rig.render(1);
    EXPECT_EQ(rig.voice->state(), Voice::sounding);
    EXPECT_EQ(rig.voice->note(), 64);
    EXPECT_EQ(rig.voice->samplesSinceNoteStart(), 1);
}

TEST(VoiceReset, AResetVoiceRendersExactZerosEvenWithInput) {
    VoiceRig rig;
    rig.place(60, 127, 0);
    rig.render(500);
    rig.voice->reset();
    const std::vector<float> out = rig.render(2000, 0.25f);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << "sample " << i;
    EXPECT_EQ(rig.voice->state(), Voice::idle);
    EXPECT_EQ(rig.voice->note(), 0);
}

TEST(VoiceEndOfNote, ADeadVoiceEndsOnlyAfter44100RenderedSamples) {
    // At 1 kHz note 127 has a period below the sample from a line's output back to its
    // input: both strings have length 0 and,
    // with no feedback, carry nothing but the denormal guard, far below 1e-6.
    VoiceRig rig;
    rig.state.sampleRate = 1000.0f;
    rig.set(param::gainA, 0.0f);
    rig.set(param::gainB, 0.0f);
    rig.place(127, 100, 0);
    rig.render(44100);
    EXPECT_EQ(rig.voice->stringLengthA(), 0.0f);
    EXPECT_EQ(rig.voice->state(), Voice::sounding);
    rig.render(1);
    EXPECT_EQ(rig.voice->state(), Voice::idle);
}

TEST(VoiceEndOfNote, AReleasedVoiceEndsWhenItsAmplitudeEnvelopeReachesOff) {
    VoiceRig rig;
    constexpr float releaseParameter = 0.25f; // 16 p^4 = 0.0625 s
    rig.set(param::release, releaseParameter);
    rig.place(60, 100, 0);
    rig.render(64);
    rig.voice->release();

    // The envelope falls from 0.99 by 0.99 / (0.0625 * 44100 + 1) per sample.
    const double step = 0.99 / (0.0625 * 44100.0 + 1.0);
    const int expectedTicks = static_cast<int>(std::ceil(0.99 / step));
    int rendered = 0;
    while (rig.voice->state() != Voice::idle && rendered < 2 * expectedTicks) {
        rig.render(1);
        ++rendered;
    }
    EXPECT_NEAR(rendered, expectedTicks, 1);
    EXPECT_EQ(rig.voice->amplitudeEnvelope().getStage(), AdsrEnvelope::offStage);
    const std::vector<float> after = rig.render(100);
    for (float sample : after)
        ASSERT_EQ(sample, 0.0f);
}

TEST(VoiceLengthModulation, LengthsFollowThePitchBendAtTheFirstUpdateAfterNoteStart) {
    struct Case {
        bool highQuality;
        int firstUpdate; // render call on which the bent length first applies
    };
    for (const Case c : {Case{false, 8}, Case{true, 1}}) {
        VoiceRig rig;
        rig.set(param::quality, c.highQuality ? 1.0f : 0.0f);
        rig.state.bendFactorSmoothed = 0.5f;
        rig.place(45, 100, 0);
        for (int call = 1; call <= c.firstUpdate; ++call) {
            rig.render(1);
            const DelayLine& line = rig.voice->stringA();
            const float delay = static_cast<float>(line.delayInteger()) - line.fraction();
            const float expected = call < c.firstUpdate ? rig.voice->stringLengthA()
                                                        : 0.5f * rig.voice->stringLengthA();
            EXPECT_NEAR(delay, expected, 1e-3f)
                << "quality " << c.highQuality << " render " << call;
        }
    }
}

TEST(VoiceBody, WithBothTypesNoneTheFilterEnvelopeAndWarpLfoStandStill) {
    VoiceRig rig;
    rig.set(param::lfoWarpFreq, 0.5f);
    rig.place(60, 100, 0);
    const std::uint32_t phaseAtStart = rig.voice->lfo(Voice::Lfo::warp).phase();
    rig.render(1000);
    EXPECT_EQ(rig.voice->lfo(Voice::Lfo::warp).phase(), phaseAtStart);
    EXPECT_EQ(rig.voice->filterEnvelope().getValue(), 0.0f);
    EXPECT_EQ(rig.voice->filterEnvelope().getStage(), AdsrEnvelope::attackStage);
}

// The body filter sits on the output, in the A-to-B leakage or in the B-to-A leakage. In a
// leakage path it is heard only through that path: with the path closed, the voice sounds
// exactly as without a body (up to the denormal guard).
TEST(VoiceBody, TheFilterPositionDecidesWhichSignalTheBodyShapes) {
    struct Case {
        float position;
        float leakAB;
        float leakBA;
        bool bodyHeard;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 0.0f, true},  {2.0f / 3.0f, 0.0f, 0.0f, true},
        {0.0f, 0.0f, 0.0f, false}, {1.0f / 3.0f, 0.0f, 0.0f, false},
        {0.5f, 0.0f, 0.0f, false}, {0.0f, 0.5f, 0.0f, true},
        {0.0f, 0.0f, 0.5f, false}, {0.5f, 0.0f, 0.5f, true},
        {0.5f, 0.5f, 0.0f, false},
    };
    for (const Case& c : cases) {
        VoiceRig withBody;
        VoiceRig without;
        for (VoiceRig* rig : {&withBody, &without}) {
            rig->set(param::filterPos, c.position);
            rig->setLeakage(c.leakAB, c.leakBA);
            rig->place(57, 100, 0);
        }
        withBody.setBodyTypes(1, 5);
        const float difference = largestDifference(withBody.render(4000), without.render(4000));
        if (c.bodyHeard)
            EXPECT_GT(difference, 1e-3f)
                << "position " << c.position << " leaks " << c.leakAB << "/" << c.leakBA;
        else
            EXPECT_LT(difference, guardLevelTolerance)
                << "position " << c.position << " leaks " << c.leakAB << "/" << c.leakBA;
    }
}

// The body's morph as its latest refresh used it, from a section whose two sets differ:
// the coefficient is (a + (b - a) morph) x gain.
double bodyMorphOf(const BodyFilter& body, int section) {
    const double a = body.setA(section);
    const double b = body.setB(section);
    return (body.coefficient(section) / body.gain() - a) / (b - a);
}

// The section whose two sets differ most, of the first `order`.
int mostMorphedSection(const BodyFilter& body, int order) {
    int best = 0;
    for (int i = 1; i < order; ++i)
        if (std::fabs(body.setB(i) - body.setA(i)) > std::fabs(body.setB(best) - body.setA(best)))
            best = i;
    return best;
}

// The filter envelope's one-sample stages reach the body no faster than 1/512 of the range
// a sample, a released one's no faster than 1/2048 (docs/decisions.md, "The body's fastest
// morph" and "The body's release sweep"), but a note's first sample takes its value at once:
// the body starts empty. Refreshed every tick, so each sample shows it.
TEST(VoiceBody, TheMorphStartsOnTheEnvelopesValueAndFollowsItsInstantStagesAtMostAStepASample) {
    constexpr double inferenceTolerance = 1e-9; // the division above, far below a step
    VoiceRig rig;
    rig.setBodyTypes(1, 5);
    rig.set(param::filterAttack, 0.0f);
    rig.set(param::filterDecay, 0.0f);
    rig.set(param::filterSustain, 0.25f);
    rig.set(param::filterRelease, 0.0f);
    rig.voice->setBodyUpdateInterval(1);
    rig.place(57, 100, 0);
    rig.render(1);
    const BodyFilter& body = rig.voice->bodyFilter();
    const int section = mostMorphedSection(body, body.order());
    ASSERT_GT(std::fabs(body.setB(section) - body.setA(section)), 1e-3);
    EXPECT_NEAR(bodyMorphOf(body, section), 1.0, inferenceTolerance) << "an attack of 0";
    ASSERT_EQ(rig.voice->filterEnvelope().getValue(), 1.0f);

    // The decay of 0 falls to 0.25 in one tick; the morph follows in 384 steps of 1/512.
    // Then the release of 0 falls to 0 in one tick; the morph follows in 512 of 1/2048.
    const struct {
        double to;
        int ticks;
        double step;
    } moves[] = {{0.25, 384, 1.0 / 512.0}, {0.0, 512, 1.0 / 2048.0}};
    double previous = 1.0;
    for (const auto& move : moves) {
        if (move.to == 0.0)
            rig.voice->release();
        for (int n = 1; n <= move.ticks; ++n) {
            rig.render(1);
            const double morph = bodyMorphOf(body, section);
            ASSERT_NEAR(previous - morph, move.step, inferenceTolerance)
                << "tick " << n << " towards " << move.to;
            previous = morph;
        }
        EXPECT_NEAR(previous, move.to, inferenceTolerance);
        rig.render(1);
        EXPECT_NEAR(bodyMorphOf(body, section), move.to, inferenceTolerance) << "it stays";
        previous = move.to;
    }
}

std::vector<float> renderWithQuantizeNoise(float q, float leakAB) {
    VoiceRig rig;
    rig.setLeakage(leakAB, 0.0f);
    rig.setQuantizeNoise(q);
    rig.set(param::detuneB, 0.3f);
    rig.place(52, 110, 0);
    return rig.render(6000);
}

TEST(VoiceLeakage, ValuesFrom049To051InclusiveUseThePlainLeakagePath) {
    const std::vector<float> plain = renderWithQuantizeNoise(0.5f, 0.6f);
    for (float q : {0.49f, 0.495f, 0.505f, 0.51f})
        EXPECT_EQ(largestDifference(renderWithQuantizeNoise(q, 0.6f), plain), 0.0f) << "q " << q;
}

TEST(VoiceLeakage, QuantiseAndNoiseChangeTheSoundOnlyThroughTheAToBLeakage) {
    const std::vector<float> plainClosed = renderWithQuantizeNoise(0.5f, 0.0f);
    const std::vector<float> plainOpen = renderWithQuantizeNoise(0.5f, 0.6f);
    for (float q : {0.0f, 0.2f, 0.48f, 0.52f, 0.9f, 1.0f}) {
        EXPECT_LT(largestDifference(renderWithQuantizeNoise(q, 0.0f), plainClosed),
                  guardLevelTolerance)
            << "q " << q;
        EXPECT_GT(largestDifference(renderWithQuantizeNoise(q, 0.6f), plainOpen), 1e-3f)
            << "q " << q;
    }
    // Quantise and noise are different sources.
    EXPECT_GT(
        largestDifference(renderWithQuantizeNoise(0.2f, 0.6f), renderWithQuantizeNoise(0.9f, 0.6f)),
        1e-3f);
}

// A voice whose loops went NaN (a host's input can carry one in) is caught by the runaway
// check and cleared of everything that carries sound from one sample to the next: its next
// note plays exactly as on a voice that was reset at the same moment. Quantised leakage and
// a body on the output, so that the held leakage value and the body state take part.
TEST(VoiceRecovery, AVoiceThatWentNaNIsClearedAndItsNextNotePlaysAsAfterAReset) {
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    VoiceRig poisoned;
    VoiceRig reference;
    for (VoiceRig* rig : {&poisoned, &reference}) {
        rig->setQuantizeNoise(0.2f);
        rig->setLeakage(0.5f, 0.3f);
        rig->setBodyTypes(2, 4);
        rig->place(60, 100, 0);
        rig->render(300);
    }
    const std::vector<float> caught = poisoned.render(1, notANumber);
    EXPECT_EQ(caught[0], 0.0f);
    EXPECT_EQ(poisoned.voice->state(), Voice::idle);
    EXPECT_EQ(poisoned.voice->pan(), 0.5f);
    reference.voice->reset();
    ++reference.state.sampleClock; // the sample the poisoned voice rendered
    for (float sample : poisoned.render(100))
        ASSERT_EQ(sample, 0.0f);
    reference.render(100);

    for (VoiceRig* rig : {&poisoned, &reference})
        rig->place(64, 90, 3);
    const std::vector<float> after = poisoned.render(3000);
    const std::vector<float> expected = reference.render(3000);
    for (std::size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], expected[i]) << "sample " << i;
}

// An infinite or huge input sample sends the loops past any real level: the voice is
// silenced at once, never hands out a non-finite sample, and its next note plays.
TEST(VoiceRecovery, AnInfiniteOrHugeInputSilencesTheVoiceAndItsNextNotePlays) {
    for (float input : {std::numeric_limits<float>::infinity(), 3e38f}) {
        VoiceRig rig;
        rig.setBodyTypes(2, 2);
        rig.place(60, 100, 0);
        rig.render(50);
        for (float sample : rig.render(20, input))
            ASSERT_TRUE(std::isfinite(sample)) << "input " << input;
        EXPECT_EQ(rig.voice->state(), Voice::idle) << "input " << input;
        rig.place(62, 100, 0);
        const std::vector<float> next = rig.render(2000);
        float peak = 0.0f;
        for (float sample : next) {
            ASSERT_TRUE(std::isfinite(sample));
            peak = std::max(peak, std::fabs(sample));
        }
        EXPECT_GT(peak, 0.01f) << "input " << input;
        EXPECT_LT(peak, 10.0f) << "input " << input;
    }
}

} // namespace
} // namespace plinkwell
