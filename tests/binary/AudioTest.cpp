// What a host hears: silence when idle, the two process calls, pitch across the keyboard and
// under pitch bend, pan, polyphony and stealing, the MIDI controllers, sample-exact note
// starts, and output that does not depend on the host's block size.

#include "tests/binary/ModuleFixture.h"

#include "engine/Voice.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace plinkwell::testing {
namespace {

// One cent: the pitch of every note must agree with the note table this closely.
constexpr double pitchToleranceCents = 1.0;
// Float rounding differs when the same voices are summed in another order, and the
// ±1e-14 denormal guard, whose sign is not reset at a note start, may differ in phase.
constexpr float voiceSumTolerance = 1e-6f;
// L/R against pan/(1-pan): a few float roundings of the products.
constexpr double panRatioTolerance = 1e-5;
constexpr int defaultVelocity = 100;

// ---- The period the loop implies -------------------------------------------------------

// The note table: entry 0 times the semitone ratio, n times.
double noteFrequency(int note) {
    double f = 8.175798915636872;
    for (int i = 0; i < note; ++i)
        f *= 1.059463094359;
    return f;
}

// The frequency at which the string loop closes in phase for a line length L. The loop is:
// the delay line's four-point Lagrange read of length L, one sample between a tick and the
// next read, and the one-pole low-pass y[n] = (1 − c) x[n] + c y[n − 1] with
// c = 0.95 (1 − Cutoff). The open loop's phase is 2π at the fundamental; solved by fixed-
// point iteration on the phase delay, which varies slowly with frequency. (The single-string
// sound loses little per period, so the loop's damping moves its pitch by far less than a
// cent and is left out.)
double loopFrequency(double sampleRate, double length, double cutoff) {
    const double whole = std::ceil(length);
    const double fraction = whole - length;
    const double d = 3.0 - fraction;
    const double taps[4] = {-(d - 1) * (d - 2) * (d - 3) / 6, d * (d - 2) * (d - 3) / 2,
                            -d * (d - 1) * (d - 3) / 2, d * (d - 1) * (d - 2) / 6};
    const double pole = 0.95 * (1.0 - cutoff);
    double omega = 2.0 * std::numbers::pi / (length + 1.0);
    for (int iteration = 0; iteration < 100; ++iteration) {
        std::complex<double> lagrange = 0.0;
        for (int k = 0; k < 4; ++k)
            lagrange += taps[k] * std::polar(1.0, -omega * k);
        const double interpolatorLag = -std::arg(lagrange);
        const double lowPassLag = std::atan2(pole * std::sin(omega), 1.0 - pole * std::cos(omega));
        // (whole − 3) whole samples before the taps, plus the sample between tick and read.
        const double phase = omega * (whole - 2.0) + interpolatorLag + lowPassLag;
        omega *= 2.0 * std::numbers::pi / phase;
    }
    return omega * sampleRate / (2.0 * std::numbers::pi);
}

// The line length whose loop sounds the note table's frequency: the voice tunes its strings
// so. Found by secant steps on loopFrequency, from the length that ignores the loop's delay.
double tunedLength(double sampleRate, int note, double cutoff) {
    const double target = noteFrequency(note);
    double previous = sampleRate / target;
    double length = previous - 1.0;
    double previousError = loopFrequency(sampleRate, previous, cutoff) - target;
    for (int step = 0; step < 30; ++step) {
        const double error = loopFrequency(sampleRate, length, cutoff) - target;
        if (error == 0.0 || error == previousError)
            break;
        const double next = length - error * (length - previous) / (error - previousError);
        previous = length;
        previousError = error;
        length = next;
    }
    return length;
}

double cents(double measured, double expected) {
    return 1200.0 * std::log2(measured / expected);
}

// ---- Measuring the fundamental ---------------------------------------------------------

// Band-pass (two passes of a second-order section, Q 4, unity gain at the centre) so that
// only the fundamental crosses zero; then a least-squares line through the upward zero
// crossings gives the period. A band-pass does not move the frequency of a steady or
// decaying sinusoid, and the crossings of a decaying one stay periodic.
double measureFrequency(const std::vector<float>& signal, std::size_t begin, std::size_t end,
                        double sampleRate, double centreHz) {
    constexpr double quality = 4.0;
    const double w0 = 2.0 * std::numbers::pi * centreHz / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * quality);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0;
    const double a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> x(signal.begin(), signal.begin() + static_cast<std::ptrdiff_t>(end));
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : x) {
            const double y = b0 * v + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    std::vector<double> crossings;
    for (std::size_t n = begin; n + 1 < end; ++n)
        if (x[n] < 0.0 && x[n + 1] >= 0.0)
            crossings.push_back(static_cast<double>(n) + x[n] / (x[n] - x[n + 1]));
    if (crossings.size() < 8)
        return 0.0;
    const double count = static_cast<double>(crossings.size());
    double sumK = 0, sumT = 0, sumKK = 0, sumKT = 0;
    for (std::size_t k = 0; k < crossings.size(); ++k) {
        const double kk = static_cast<double>(k);
        sumK += kk;
        sumT += crossings[k];
        sumKK += kk * kk;
        sumKT += kk * crossings[k];
    }
    const double period = (count * sumKT - sumK * sumT) / (count * sumKK - sumK * sumK);
    return sampleRate / period;
}

class Audio : public PluginTest {
protected:
    // Plays one held note of the single-string sound and measures its fundamental over a
    // stretch where the band-pass has settled.
    double measuredPitch(float sampleRate, int note, double expectedHz,
                         const std::vector<TimedEvent>& before = {}) {
        plugin->setSampleRate(sampleRate);
        useSingleString();
        const double period = sampleRate / expectedHz;
        const auto skip = static_cast<std::size_t>(std::max(4096.0, 24.0 * period));
        const auto length = static_cast<std::size_t>(std::max(16384.0, 40.0 * period));
        std::vector<TimedEvent> events = before;
        const std::int64_t noteFrame = defaultBlockSize;
        events.push_back(noteOnEvent(noteFrame, note, defaultVelocity));
        const auto out = render(events, noteFrame + static_cast<std::int64_t>(skip + length));
        std::vector<float> mono(out.left.begin() + noteFrame, out.left.end());
        return measureFrequency(mono, skip, mono.size(), sampleRate, expectedHz);
    }
};

TEST_F(Audio, IdleReplacingWritesZerosAndIdleAccumulatingLeavesTheBuffer) {
    constexpr float prefill = 0.5f;
    StereoBuffer replaced(1024, prefill);
    player->renderBlock({}, 512, replaced.left.data(), replaced.right.data(), true);
    for (std::size_t i = 0; i < 512; ++i)
        ASSERT_TRUE(replaced.left[i] == 0.0f && replaced.right[i] == 0.0f) << "frame " << i;
    EXPECT_EQ(replaced.left[512], prefill) << "wrote past the block";

    StereoBuffer accumulated(512, prefill);
    player->renderBlock({}, 512, accumulated.left.data(), accumulated.right.data(), false);
    for (std::size_t i = 0; i < 512; ++i)
        ASSERT_TRUE(accumulated.left[i] == prefill && accumulated.right[i] == prefill)
            << "frame " << i;
}

TEST_F(Audio, AccumulatingAddsExactlyWhatReplacingWrites) {
    auto twin = loadInstance();
    ASSERT_NE(twin, nullptr);
    twin->start(defaultSampleRate, defaultBlockSize);
    EventListPlayer twinPlayer(*twin, defaultBlockSize);
    const std::vector<TimedEvent> chord = {noteOnEvent(0, 48, 90), noteOnEvent(100, 55, 110),
                                           noteOnEvent(700, 64, 70), noteOffEvent(4096, 48)};
    constexpr std::int64_t frames = 8192;
    const auto replaced = render(chord, frames);

    StereoBuffer accumulated(frames);
    for (std::size_t i = 0; i < accumulated.frames(); ++i) {
        accumulated.left[i] = 0.25f * std::sin(0.01f * static_cast<float>(i));
        accumulated.right[i] = -0.125f * std::cos(0.003f * static_cast<float>(i));
    }
    const StereoBuffer known = accumulated;
    twinPlayer.renderAccumulating(chord, frames, accumulated);
    ASSERT_GT(peakLevel(replaced), 0.0f);
    for (std::size_t i = 0; i < accumulated.frames(); ++i) {
        ASSERT_EQ(accumulated.left[i], known.left[i] + replaced.left[i]) << "left frame " << i;
        ASSERT_EQ(accumulated.right[i], known.right[i] + replaced.right[i]) << "right frame " << i;
    }
}

struct PitchCase {
    float sampleRate;
    int note;
};

class PitchAcrossTheKeyboard : public Audio, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(PitchAcrossTheKeyboard, MatchesTheNoteTableWithinACent) {
    const PitchCase c = GetParam();
    const double expected = noteFrequency(c.note);
    const double measured = measuredPitch(c.sampleRate, c.note, expected);
    ASSERT_GT(measured, 0.0) << "no steady pitch found";
    EXPECT_NEAR(cents(measured, expected), 0.0, pitchToleranceCents)
        << "note " << c.note << " at " << c.sampleRate << " Hz: expected " << expected
        << " Hz, measured " << measured << " Hz (table " << noteFrequency(c.note) << " Hz)";
}

std::vector<PitchCase> pitchCases() {
    std::vector<PitchCase> cases;
    for (float rate : {44100.0f, 96000.0f})
        for (int note : {24, 36, 48, 60, 69, 84, 96})
            cases.push_back({rate, note});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Notes, PitchAcrossTheKeyboard, ::testing::ValuesIn(pitchCases()),
                         [](const ::testing::TestParamInfo<PitchCase>& info) {
                             return "note" + std::to_string(info.param.note) + "at" +
                                    std::to_string(static_cast<int>(info.param.sampleRate));
                         });

TEST_F(Audio, PitchBendReachesTwoHundredCentsEachWay) {
    constexpr int note = 48;
    // Bend positions: b = (lsb / 128 + msb) / 64 − 1; the delay factor is 2^(−200 b / 1200).
    const struct {
        int position;
        double b;
    } bends[] = {{0, -1.0}, {16383, (127.0 / 128.0 + 127.0) / 64.0 - 1.0}};
    const double unbent = noteFrequency(note);
    const double length = tunedLength(defaultSampleRate, note, 0.9);
    for (const auto& bend : bends) {
        plugin = loadInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->start(defaultSampleRate, defaultBlockSize);
        player = std::make_unique<EventListPlayer>(*plugin, defaultBlockSize);
        const double factor = std::pow(2.0, -200.0 * bend.b / 1200.0);
        // The bend scales the tuned line length, not the loop's whole delay.
        const double expected = loopFrequency(defaultSampleRate, factor * length, 0.9);
        const double measured =
            measuredPitch(defaultSampleRate, note, expected, {pitchBendEvent(0, bend.position)});
        ASSERT_GT(measured, 0.0);
        EXPECT_NEAR(cents(measured, expected), 0.0, pitchToleranceCents)
            << "bend position " << bend.position;
        // About ±200 cents from the unbent note; the loop's fixed extra delay keeps it a
        // fraction of a cent short.
        EXPECT_NEAR(cents(measured, unbent), 200.0 * bend.b, 2.0) << "bend " << bend.position;
    }
}

TEST_F(Audio, WithoutRandomPanBothChannelsAreEqual) {
    plugin->setProgram(firstInitProgram);
    plugin->setParameter(param::randomPan, 0.0f);
    settle();
    const auto out = render({noteOnEvent(0, 50, 80), noteOnEvent(300, 62, 120)}, 8192);
    ASSERT_GT(peakLevel(out), 0.0f);
    for (std::size_t i = 0; i < out.frames(); ++i)
        ASSERT_EQ(out.left[i], out.right[i]) << "frame " << i;
}

TEST_F(Audio, RandomPanSplitsAVoiceByPanAndOneMinusPan) {
    useSingleString();
    plugin->setParameter(param::randomPan, 1.0f);
    constexpr int note = 60;
    constexpr std::int64_t noteFrame = 100;
    const auto out = render({noteOnEvent(noteFrame, note, defaultVelocity)}, 8192);

    // The pan draw: seeded with the sample clock at the note's start (frames rendered since
    // construction, the settling block's among them), trunc(200 v) and the note; one draw
    // of the shared generator, mod 1000.
    const float velocity = static_cast<float>(defaultVelocity) * (1.0f / 127.0f);
    std::uint32_t state = static_cast<std::uint32_t>(noteFrame + settleFrames) +
                          static_cast<std::uint32_t>(200.0f * velocity) + note;
    state = state * 214013u + 2531011u;
    const int draw = static_cast<int>((state >> 16) & 0x7fffu) % 1000;
    const double pan = (draw * 0.001 - 0.5) * 1.0 + 0.5;

    ASSERT_GT(peakLevel(out), 0.0f);
    for (std::size_t i = 0; i < out.frames(); ++i) {
        // left = y pan, right = y (1 − pan), so left (1 − pan) = right pan.
        const double l = out.left[i], r = out.right[i];
        ASSERT_NEAR(l * (1.0 - pan), r * pan, panRatioTolerance * (std::fabs(l) + std::fabs(r)))
            << "frame " << i << " left " << l << " right " << r << " pan " << pan;
    }
}

TEST_F(Audio, ANoteStartsOnTheSampleOfItsFrameOffset) {
    const struct {
        VstInt32 blockSize;
        std::int64_t frame;
    } cases[] = {{512, 0},   {512, 1},  {512, 137}, {512, 511},
                 {512, 700}, {64, 700}, {1, 700},   {100, 350}};
    for (const auto& c : cases) {
        plugin = loadInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->start(defaultSampleRate, c.blockSize);
        plugin->setProgram(firstInitProgram);
        settle();
        player = std::make_unique<EventListPlayer>(*plugin, c.blockSize);
        const auto out = render({noteOnEvent(c.frame, 60, defaultVelocity)}, c.frame + 2048);
        EXPECT_EQ(firstNonZero(out), std::optional<std::size_t>(static_cast<std::size_t>(c.frame)))
            << "blocks of " << c.blockSize << ", note at frame " << c.frame;
    }
}

TEST_F(Audio, OutputDoesNotDependOnTheHostsBlockSize) {
    // Program 0, made block-size neutral. Note-offs and controllers act at the start of their
    // block, so they sit on frames that start a block for every size tried.
    const std::vector<TimedEvent> events = {
        noteOnEvent(0, 48, 100),    noteOnEvent(37, 55, 60),      noteOnEvent(613, 60, 127),
        noteOnEvent(1500, 67, 90),  controllerEvent(2048, 1, 30), noteOffEvent(4096, 55),
        noteOnEvent(5000, 72, 80),  noteOffEvent(8192, 48),       controllerEvent(8192, 106, 90),
        noteOnEvent(9001, 43, 110), noteOffEvent(12288, 60),      noteOffEvent(16384, 67),
    };
    constexpr std::int64_t frames = 24000;
    std::vector<StereoBuffer> results;
    for (VstInt32 blockSize : {512, 64, 1, 128}) {
        plugin = loadInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->start(defaultSampleRate, blockSize);
        apply(blockSizeNeutral());
        settle();
        player = std::make_unique<EventListPlayer>(*plugin, blockSize);
        results.push_back(render(events, frames));
    }
    ASSERT_GT(peakLevel(results[0]), 0.0f);
    for (std::size_t r = 1; r < results.size(); ++r)
        for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i) {
            ASSERT_EQ(results[r].left[i], results[0].left[i]) << "run " << r << " frame " << i;
            ASSERT_EQ(results[r].right[i], results[0].right[i]) << "run " << r << " frame " << i;
        }
}

TEST_F(Audio, OnePolyphonyVoiceFadesTheOldNoteOutAndThenPlaysTheNew) {
    // The old note fades out from the new one's frame; the new note starts right after the
    // fade and plays as it would alone from there.
    constexpr std::int64_t second = 3000;
    const std::int64_t fade = Voice::stealFadeSamples(defaultSampleRate);
    const std::vector<TimedEvent> both = {noteOnEvent(0, 48, 100), noteOnEvent(second, 55, 100)};
    const std::vector<TimedEvent> newOnly = {noteOnEvent(second + fade, 55, 100)};

    useSingleString();
    plugin->setParameter(param::polyphony, 0.0f);
    const auto stolen = render(both, 12000);

    plugin = loadInstance();
    ASSERT_NE(plugin, nullptr);
    plugin->start(defaultSampleRate, defaultBlockSize);
    player = std::make_unique<EventListPlayer>(*plugin, defaultBlockSize);
    useSingleString();
    plugin->setParameter(param::polyphony, 0.0f);
    const auto alone = render(newOnly, 12000);

    ASSERT_GT(peakLevel(alone), 0.0f);
    const auto fadeEnd = static_cast<std::size_t>(second + fade);
    // The old note's peak over the period before the steal (note 48 at 44.1 kHz: about 340
    // frames); its fade's last sample is a tiny part of it.
    float oldPeak = 0.0f;
    for (auto i = static_cast<std::size_t>(second) - 400; i < static_cast<std::size_t>(second); ++i)
        oldPeak = std::max(oldPeak, std::fabs(stolen.left[i]));
    ASSERT_GT(oldPeak, 0.0f);
    EXPECT_LT(std::fabs(stolen.left[fadeEnd - 1]), 1e-3f * oldPeak);
    for (auto i = fadeEnd; i < stolen.frames(); ++i)
        ASSERT_NEAR(stolen.left[i], alone.left[i], voiceSumTolerance) << "frame " << i;
}

TEST_F(Audio, TwoPolyphonyVoicesKeepTheOldNoteSounding) {
    constexpr std::int64_t second = 3000;
    const float twoVoices = 1.0f / 7.0f + 0.01f; // floor(7 v) + 1 = 2
    auto renderWith = [&](const std::vector<TimedEvent>& events) {
        plugin = loadInstance();
        plugin->start(defaultSampleRate, defaultBlockSize);
        player = std::make_unique<EventListPlayer>(*plugin, defaultBlockSize);
        useSingleString();
        plugin->setParameter(param::polyphony, twoVoices);
        return render(events, 12000);
    };
    const auto both = renderWith({noteOnEvent(0, 48, 100), noteOnEvent(second, 55, 100)});
    const auto first = renderWith({noteOnEvent(0, 48, 100)});
    const auto secondAlone = renderWith({noteOnEvent(second, 55, 100)});
    ASSERT_GT(peakLevel(first, second), 0.0f);
    for (std::size_t i = 0; i < both.frames(); ++i)
        ASSERT_NEAR(both.left[i], first.left[i] + secondAlone.left[i], voiceSumTolerance)
            << "frame " << i;
}

TEST_F(Audio, ANinthNoteAtTheSameFrameReplacesTheSoftestWaitingNote) {
    // Eight notes at one frame fill the eight voices, where they wait for the next sample;
    // the ninth at that frame replaces the one waiting with the lowest velocity (the fourth
    // here), so the result sounds like the other seven plus the ninth.
    const int velocities[8] = {100, 90, 110, 80, 120, 95, 105, 115};
    const int keys[8] = {40, 44, 47, 52, 56, 59, 64, 68};
    constexpr std::int64_t chordFrame = 90;
    std::vector<TimedEvent> all, survivors;
    for (int i = 0; i < 8; ++i) {
        all.push_back(noteOnEvent(chordFrame, keys[i], velocities[i]));
        if (i != 3)
            survivors.push_back(all.back());
    }
    all.push_back(noteOnEvent(chordFrame, 71, 70));
    survivors.push_back(all.back());

    auto renderWith = [&](const std::vector<TimedEvent>& events) {
        plugin = loadInstance();
        plugin->start(defaultSampleRate, defaultBlockSize);
        player = std::make_unique<EventListPlayer>(*plugin, defaultBlockSize);
        useSingleString();
        return render(events, 8192);
    };
    const auto played = renderWith(all);
    const auto expected = renderWith(survivors);
    ASSERT_GT(peakLevel(expected), 0.0f);
    for (std::size_t i = 0; i < played.frames(); ++i)
        ASSERT_NEAR(played.left[i], expected.left[i], voiceSumTolerance) << "frame " << i;
}

TEST_F(Audio, VolumeZeroIsSilent) {
    plugin->setParameter(param::volume, 0.0f);
    const auto out =
        render({noteOnEvent(0, 48, 127), noteOnEvent(10, 60, 127), noteOnEvent(20, 67, 127)}, 8192);
    EXPECT_EQ(firstNonZero(out), std::nullopt);
}

TEST_F(Audio, Controller126SilencesEveryVoiceAtItsFrame) {
    constexpr std::int64_t cut = 4096 + 100; // inside a block
    const auto out = render({noteOnEvent(0, 48, 100), noteOnEvent(5, 55, 100),
                             noteOnEvent(9, 62, 100), controllerEvent(cut, 126, 0)},
                            cut + 4096);
    ASSERT_GT(peakLevel(out), 0.0f);
    std::optional<std::size_t> lastSound;
    for (std::size_t i = 0; i < static_cast<std::size_t>(cut); ++i)
        if (out.left[i] != 0.0f || out.right[i] != 0.0f)
            lastSound = i;
    EXPECT_EQ(lastSound, std::optional<std::size_t>(cut - 1)) << "sound stopped before the cut";
    EXPECT_EQ(firstNonZero(out, cut), std::nullopt) << "sound after controller 126";
}

TEST_F(Audio, Controller126LetsALaterNoteOfTheSameBlockPlay) {
    constexpr std::int64_t cut = 4096 + 10; // inside a block
    const auto out = render(
        {noteOnEvent(0, 48, 100), controllerEvent(cut, 126, 0), noteOnEvent(cut + 190, 60, 100)},
        cut + 2048);
    EXPECT_NE(out.left[static_cast<std::size_t>(cut - 1)], 0.0f);
    EXPECT_EQ(firstNonZero(out, cut), std::optional<std::size_t>(cut + 190));
}

TEST_F(Audio, ModWheelSetsFilterSustainAndAsksTheHostToRefresh) {
    plugin->clearHostCalls();
    render({controllerEvent(0, 1, 127)}, 512);
    EXPECT_EQ(plugin->parameter(param::filterSustain), 1.0f);
    EXPECT_GE(plugin->countHostCalls(audioMasterUpdateDisplay), 1);
    EXPECT_EQ(plugin->countHostCalls(audioMasterAutomate), 0) << "reported as automation";

    render({controllerEvent(0, 1, 64)}, 512);
    EXPECT_EQ(plugin->parameter(param::filterSustain), 64.0f * 0.007874016f);
    render({controllerEvent(0, 1, 0)}, 512);
    EXPECT_EQ(plugin->parameter(param::filterSustain), 0.0f);
}

TEST_F(Audio, MappedControllersReachTheirParametersOnAnyChannel) {
    const struct {
        int controller;
        int parameter;
    } map[] = {{1, param::filterSustain},
               {105, param::leakageCut},
               {106, param::reso},
               {107, param::warp}};
    int channel = 0;
    for (const auto& m : map) {
        render({controllerEvent(0, m.controller, 127, channel)}, 64);
        EXPECT_EQ(plugin->parameter(m.parameter), 1.0f) << "controller " << m.controller;
        render({controllerEvent(0, m.controller, 0, channel + 7)}, 64);
        EXPECT_EQ(plugin->parameter(m.parameter), 0.0f) << "controller " << m.controller;
        channel += 3;
    }
}

TEST_F(Audio, UnmappedControllersChangeNothing) {
    std::vector<float> before;
    before.reserve(parameterCount);
    for (int index = 0; index < parameterCount; ++index)
        before.push_back(plugin->parameter(index));
    plugin->clearHostCalls();
    std::vector<TimedEvent> controllers;
    for (int controller : {0, 2, 7, 10, 64, 104, 108, 120, 123, 127})
        controllers.push_back(controllerEvent(0, controller, 99));
    render(controllers, 512);
    for (int index = 0; index < parameterCount; ++index)
        EXPECT_EQ(plugin->parameter(index), before[static_cast<std::size_t>(index)])
            << "parameter " << index;
    EXPECT_EQ(plugin->countHostCalls(audioMasterUpdateDisplay), 0);
}

TEST_F(Audio, SuspendSilencesSoundingNotesAtOnce) {
    const auto playing = render({noteOnEvent(0, 48, 100), noteOnEvent(0, 60, 100)}, 4096);
    ASSERT_GT(peakLevel(playing, 3584), 0.0f);
    plugin->suspend();
    plugin->resume();
    const auto after = render({}, 4096);
    EXPECT_EQ(firstNonZero(after), std::nullopt);
}

TEST_F(Audio, EveryFactoryProgramPlaysAChordWithFiniteAudibleOutput) {
    // The eight presets and one "Init" program, each with "Quality" off and on.
    for (int program = 0; program <= firstInitProgram; ++program) {
        plugin = loadInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->start(defaultSampleRate, defaultBlockSize);
        player = std::make_unique<EventListPlayer>(*plugin, defaultBlockSize);
        plugin->setProgram(program);
        for (float quality : {0.0f, 1.0f}) {
            plugin->setParameter(param::quality, quality);
            const std::vector<TimedEvent> chord = {
                noteOnEvent(0, 36, 127),  noteOnEvent(3, 48, 100), noteOnEvent(7, 55, 80),
                noteOnEvent(11, 60, 127), noteOnEvent(13, 64, 60), noteOnEvent(17, 67, 110),
                noteOnEvent(19, 72, 127), noteOnEvent(23, 84, 90), noteOnEvent(29, 96, 127),
                noteOffEvent(44100, 36),  noteOffEvent(44100, 48), noteOffEvent(44100, 55),
                noteOffEvent(44100, 60),  noteOffEvent(44100, 64), noteOffEvent(44100, 67),
                noteOffEvent(44100, 72),  noteOffEvent(44100, 84), noteOffEvent(44100, 96),
            };
            const auto out = render(chord, 88200);
            EXPECT_EQ(firstNonFinite(out), std::nullopt)
                << "program " << program << " quality " << quality;
            EXPECT_GT(peakLevel(out), 1e-4f) << "program " << program << " is silent";
        }
    }
}

} // namespace
} // namespace plinkwell::testing
