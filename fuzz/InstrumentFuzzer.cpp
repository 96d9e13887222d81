// libFuzzer target: the built Plinkwell.so, loaded through hosting/ as a host loads it and
// driven by a script read from the fuzzer's bytes. A script is a sequence of host actions:
// parameter values (in range, or any 32-bit pattern: NaN, infinities, huge numbers), program
// selections, program and bank chunks (random bytes or a real chunk with values replaced),
// event lists of notes, controllers (panic controllers included), pitch bends and odd
// messages at any frame offset, blocks of any size up to 2048 frames (0 included), rendered
// replacing or accumulating, with silent, noisy or non-finite input, sample-rate changes,
// suspend and resume, and chords played while "Warp", "LFO Wrp. Amp", "LFO Wrp. Frq" and
// "Filter Sustain" move. A session starts at a sample clock of its own (silence rendered
// first), which seeds the "t-Random" bodies.
//
// A run fails (the process aborts, so libFuzzer keeps the input) on any sanitizer report
// (the module and this host are built with AddressSanitizer and UndefinedBehaviorSanitizer),
// on any NaN or infinite output sample, and on output far louder than the instrument plays:
// - while the script runs, a sample beyond sessionCeiling, or a block far louder than the
//   same block on a twin instance that gets every call alike but plays with "Quality" on,
//   where the body refreshes its coefficients on every tick (with "Quality" off they lag
//   the warp, and once paired with a warp they were not derived for they made the lattice
//   grow);
// - at its end, the same four-note chord played on this instance (after controller 120,
//   which silences and clears the voices and drops notes still waiting, so that what
//   survives is what a panic leaves: parameters, LFO phases, body filter counts, noise
//   positions, the sample clock) and on a fresh instance given the same
//   parameter values, sample rate, pitch bend and sample clock: the first may not be more
//   than probeRatio times as loud as the second;
// - at its end too, a chord on fresh instances given the session's parameter values, sample
//   rate and pitch bend, once while "Warp" moves (a ramp or steps) and three times with it
//   held at the start, middle and end of the range it moved over, all four with the same
//   warp LFO and "Filter Sustain" moved halfway alike: the moving chord may not be more
//   than movingWarpBound times as loud as the loudest held one (the bound of the body
//   filter's moving-warp tests, tests/dsp/BodyFilterMovingWarpTest.cpp). The LFO is in
//   the held chords too: a deep warp LFO at audio rates that swings the warp against the
//   top of its range rings several times louder than any held warp, with every tick
//   refreshed as well, which is the lattice's own transient and not what this bounds.
// The input sound is left out of the second check when the script fed any: it rings in the
// strings, and a fresh instance does not hear it.

#include "hosting/EventListPlayer.h"
#include "hosting/PluginInstance.h"
#include "hosting/PluginLibrary.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace plinkwell::fuzzing {
namespace {

constexpr int parameterCount = 38;
constexpr std::size_t recordSize = 176;
constexpr std::size_t bankSize = 5632;
constexpr VstInt32 largestBlock = 2048;
constexpr int largestEventList = 24;
constexpr int largestScript = 64;
// Far above anything the instrument plays for any parameters: a string loop is silenced
// once its level passes 100, a note's velocity gain is at most 2, eight voices sum. The
// runaways this guards against reached 7e6 and 7e8.
constexpr float sessionCeiling = 1e5f;
// The end-of-script chord may come out louder than on a fresh instance by what the LFOs'
// phases, the noise tables and the string followers carried over explain, but not by this.
constexpr float probeRatio = 32.0f;
constexpr float probeFloor = 1.0f; // peaks below this are never a failure
// A block may be louder than the twin's by what holding the leakage source for four samples
// and the string lengths for eight explains, but not by this; below twinFloor (the level
// that strings running away reach before they are silenced) nothing is compared.
constexpr float twinRatio = 32.0f;
constexpr float twinFloor = 50.0f;
constexpr int qualityIndex = 37;
constexpr int warpIndex = 22;
constexpr int lfoWarpFreqIndex = 23;
constexpr int lfoWarpAmpIndex = 24;
constexpr int filterSustainIndex = 29;
// A chord while "Warp" moves may be louder than with it held by the transient of the change
// (3.7 times at most in the tests' sweeps), but not by this; the stale coefficients of a
// moving warp made it 75 times.
constexpr float movingWarpBound = 8.0f;
// Silence before the warp probe's chords, in which the smoothed warp reaches the value the
// chord starts from: this long, and at least warpSettleFrames.
constexpr float warpSettleSeconds = 0.25f;
constexpr std::uint32_t warpSettleFrames = 8192;
// The sample clock a session starts at: up to this many frames of silence.
constexpr std::uint32_t largestStartClock = 1u << 18;
constexpr VstInt32 probeFrames = 2048;
// All Sound Off. (Controller 126 would keep the voices' strings and level followers, which
// a fresh instance does not have.)
constexpr int allSoundOff = 120;

const float sampleRates[] = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f};

PluginLibrary& library() {
    static PluginLibrary module([] {
        const char* path = std::getenv("PLINKWELL_LIBRARY");
        return std::string(path != nullptr ? path : PLINKWELL_FUZZ_MODULE);
    }());
    return module;
}

// PLINKWELL_FUZZ_TRACE=1 prints every action of a script, to read what a saved input does.
bool tracing() {
    static const bool on = std::getenv("PLINKWELL_FUZZ_TRACE") != nullptr;
    return on;
}

#define TRACE(...)                                                                                 \
    do {                                                                                           \
        if (tracing())                                                                             \
            std::fprintf(stderr, __VA_ARGS__);                                                     \
    } while (false)

[[noreturn]] void fail(const char* what, double value) {
    std::fprintf(stderr, "instrument_fuzzer: %s (%g)\n", what, value);
    std::abort();
}

std::unique_ptr<PluginInstance> newInstance() {
    HostOptions options;
    options.recordCalls = false;
    auto instance = PluginInstance::create(library(), options);
    if (!instance)
        fail("the module made no instance", 0.0);
    return instance;
}

// A value for setParameter: usually in 0..1, sometimes any bit pattern.
float parameterValue(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange(0, 3) == 0)
        return std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
    return in.ConsumeProbability<float>();
}

// How the warp probe's chords move: "Warp" from `from` to `to` (ramped as one change, or in
// eight steps), the warp LFO, and "Filter Sustain" moved halfway or not.
struct WarpMotion {
    float from, to, lfoDepth, lfoRate;
    bool steps;
    bool sustainMoves;
    float sustainTo;
};

class Session {
public:
    explicit Session(FuzzedDataProvider& in)
        : in(in), plugin(newInstance()), twin(newInstance()), left(largestBlock),
          right(largestBlock), twinLeft(largestBlock), twinRight(largestBlock),
          inLeft(largestBlock), inRight(largestBlock) {
        sampleRate = sampleRates[in.ConsumeIntegralInRange<std::size_t>(0, 5)];
        plugin->start(sampleRate, largestBlock);
        twin->start(sampleRate, largestBlock);
        twin->setParameter(qualityIndex, 1.0f);
        // Idle voices render zeros: the silence only moves the sample clock on.
        const auto start = in.ConsumeIntegralInRange<std::uint32_t>(0, largestStartClock);
        TRACE("sample clock %u\n", start);
        renderSilence(*plugin, start);
        renderSilence(*twin, start);
        clock = start;
        // Drawn first, so that a script that runs out of bytes still moves the warp.
        probeMotion = drawWarpMotion();
    }

    void run() {
        const int steps = in.ConsumeIntegralInRange(1, largestScript);
        for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step)
            act();
        warpProbe();
        probe();
    }

private:
    void act() {
        switch (in.ConsumeIntegralInRange(0, 11)) {
        case 0:
        case 1: {
            const int index = in.ConsumeIntegralInRange(-1, parameterCount + 1);
            const float value = parameterValue(in);
            TRACE("setParameter %d %.9g\n", index, value);
            plugin->setParameter(index, value);
            if (index != qualityIndex)
                twin->setParameter(index, value);
            break;
        }
        case 2: {
            const int program = in.ConsumeIntegralInRange(-1, 32);
            TRACE("setProgram %d\n", program);
            plugin->setProgram(program);
            twin->setProgram(program);
            twin->setParameter(qualityIndex, 1.0f);
            break;
        }
        case 3:
            sendChunk();
            break;
        case 4:
        case 5:
            sendEvents();
            break;
        case 6:
        case 7:
            renderBlock();
            break;
        case 8:
            if (in.ConsumeBool()) {
                TRACE("suspend, resume\n");
                for (PluginInstance* instance : {plugin.get(), twin.get()}) {
                    instance->suspend();
                    instance->resume();
                }
            } else {
                sampleRate = in.ConsumeBool()
                                 ? sampleRates[in.ConsumeIntegralInRange<std::size_t>(0, 5)]
                                 : in.ConsumeFloatingPointInRange(1000.0f, 400000.0f);
                TRACE("sample rate %g\n", sampleRate);
                for (PluginInstance* instance : {plugin.get(), twin.get()}) {
                    instance->suspend();
                    instance->setSampleRate(sampleRate);
                    instance->resume();
                }
            }
            break;
        case 10:
            automate();
            break;
        case 11:
            perform();
            break;
        default:
            for (int i = 0; i < parameterCount; ++i) {
                const std::string text = plugin->parameterDisplay(i);
                if (text.size() > 16)
                    fail("a display text grew past 16 characters", static_cast<double>(i));
            }
            break;
        }
    }

    // Automation as hosts send it between short blocks: one parameter moved step by step,
    // with a few frames rendered after each step.
    void automate() {
        // Half the time one of the values hosts move while notes sound: the body's warp, its
        // LFO and resonance, the MIDI-mapped "Leakage Cut" and "Filter Sustain".
        static constexpr int performed[] = {22, 22, 23, 24, 21, 10, 29};
        const int index =
            in.ConsumeBool()
                ? performed[in.ConsumeIntegralInRange<std::size_t>(0, std::size(performed) - 1)]
                : in.ConsumeIntegralInRange(0, parameterCount - 1);
        const int steps = in.ConsumeIntegralInRange(1, 8);
        TRACE("automate %d in %d steps\n", index, steps);
        for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
            // The ends of the range as often as anything between.
            const int kind = in.ConsumeIntegralInRange(0, 3);
            const float value = kind == 0   ? 0.0f
                                : kind == 1 ? 1.0f
                                            : in.ConsumeProbability<float>();
            TRACE("setParameter %d %.9g\n", index, value);
            plugin->setParameter(index, value);
            if (index != qualityIndex)
                twin->setParameter(index, value);
            renderFrames(in.ConsumeIntegralInRange<VstInt32>(0, 16), 0, true);
        }
    }

    // A chord, then the values a player moves while it sounds: the warp, its LFO and
    // "Filter Sustain", a few frames rendered after each change.
    void perform() {
        events.clear();
        const int notes = in.ConsumeIntegralInRange(1, 4);
        for (int n = 0; n < notes; ++n) {
            const auto key = in.ConsumeIntegralInRange<std::uint8_t>(24, 108);
            const auto velocity = in.ConsumeIntegralInRange<std::uint8_t>(1, 127);
            const VstInt32 offset = in.ConsumeIntegralInRange<VstInt32>(0, 64);
            TRACE("  note %d velocity %d at %d\n", key, velocity, offset);
            events.add({0x90, key, velocity}, offset);
        }
        plugin->processEvents(events.get());
        twin->processEvents(events.get());
        static constexpr int moved[] = {warpIndex, warpIndex, lfoWarpAmpIndex, lfoWarpFreqIndex,
                                        filterSustainIndex};
        const int steps = in.ConsumeIntegralInRange(1, 16);
        TRACE("perform in %d steps\n", steps);
        for (int step = 0; step < steps && in.remaining_bytes() > 0; ++step) {
            const int index =
                moved[in.ConsumeIntegralInRange<std::size_t>(0, std::size(moved) - 1)];
            const float value = in.ConsumeProbability<float>();
            TRACE("setParameter %d %.9g\n", index, value);
            plugin->setParameter(index, value);
            twin->setParameter(index, value);
            renderFrames(in.ConsumeIntegralInRange<VstInt32>(0, 512), 0, true);
        }
    }

    void sendChunk() {
        const bool wholeBank = in.ConsumeBool();
        std::vector<std::uint8_t> bytes = plugin->chunk(!wholeBank);
        const std::size_t size = wholeBank ? bankSize : recordSize;
        if (bytes.size() != size)
            fail("the chunk has the wrong size", static_cast<double>(bytes.size()));
        if (in.ConsumeBool()) {
            // Random bytes over the start of the chunk.
            const std::vector<std::uint8_t> noise =
                in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, size));
            std::copy(noise.begin(), noise.end(), bytes.begin());
        } else {
            // A few values replaced.
            const int changes = in.ConsumeIntegralInRange(1, 8);
            for (int c = 0; c < changes; ++c) {
                const std::size_t record =
                    in.ConsumeIntegralInRange<std::size_t>(0, size / recordSize - 1);
                const int index = in.ConsumeIntegralInRange(0, parameterCount - 1);
                const float value = parameterValue(in);
                std::memcpy(bytes.data() + record * recordSize +
                                4 * static_cast<std::size_t>(index),
                            &value, sizeof value);
            }
        }
        const VstIntPtr claimed = in.ConsumeIntegralInRange(0, 15) == 0
                                      ? in.ConsumeIntegralInRange<VstIntPtr>(0, bankSize + 8)
                                      : static_cast<VstIntPtr>(size);
        const VstIntPtr sent = std::min<VstIntPtr>(claimed, static_cast<VstIntPtr>(size));
        const VstIntPtr answer = plugin->setChunk(bytes.data(), sent, !wholeBank);
        twin->setChunk(bytes.data(), sent, !wholeBank);
        TRACE("setChunk %s: %ld\n", wholeBank ? "bank" : "program", static_cast<long>(answer));
        if (in.ConsumeBool()) {
            TRACE("setProgram %ld (applies the chunk)\n", static_cast<long>(plugin->program()));
            plugin->setProgram(plugin->program());
            twin->setProgram(twin->program());
            twin->setParameter(qualityIndex, 1.0f);
        }
    }

    void sendEvents() {
        events.clear();
        const int count = in.ConsumeIntegralInRange(0, largestEventList);
        for (int e = 0; e < count; ++e) {
            static constexpr std::uint8_t kinds[] = {0x90, 0x90, 0x90, 0x80, 0x80, 0xB0, 0xE0};
            std::uint8_t status = kinds[in.ConsumeIntegralInRange<std::size_t>(0, 6)];
            std::uint8_t data1 = in.ConsumeIntegralInRange<std::uint8_t>(0, 127);
            std::uint8_t data2 = in.ConsumeIntegralInRange<std::uint8_t>(0, 127);
            if (status == 0xB0 && in.ConsumeBool()) {
                // The controllers that mean something: mapped ones and the panic ones.
                static constexpr std::uint8_t controllers[] = {1, 105, 106, 107, 120, 123, 126};
                data1 = controllers[in.ConsumeIntegralInRange<std::size_t>(0, 6)];
            }
            if (in.ConsumeIntegralInRange(0, 31) == 0) {
                status = in.ConsumeIntegral<std::uint8_t>();
                data1 = in.ConsumeIntegral<std::uint8_t>();
                data2 = in.ConsumeIntegral<std::uint8_t>();
            }
            if ((status & 0xF0) == 0xE0)
                lastBend = {status, data1, data2};
            const VstInt32 offset = in.ConsumeIntegralInRange(0, 15) == 0
                                        ? in.ConsumeIntegral<VstInt32>()
                                        : in.ConsumeIntegralInRange<VstInt32>(0, largestBlock - 1);
            TRACE("  event %02x %d %d at %d\n", status, data1, data2, offset);
            events.add({status, data1, data2}, offset, in.ConsumeIntegral<std::int8_t>());
        }
        plugin->processEvents(events.get());
        twin->processEvents(events.get());
    }

    void renderBlock() {
        // Short blocks as often as the sizes hosts use, sometimes anything up to the largest.
        VstInt32 frames;
        switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            frames = in.ConsumeIntegralInRange<VstInt32>(0, 16);
            break;
        case 1:
            frames = in.ConsumeIntegralInRange<VstInt32>(17, 256);
            break;
        default:
            frames = in.ConsumeIntegralInRange<VstInt32>(0, largestBlock);
            break;
        }
        const int input = in.ConsumeIntegralInRange(0, 7);
        const bool replacing = in.ConsumeIntegralInRange(0, 3) != 0;
        renderFrames(frames, input, replacing);
    }

    // input: 0 silence, 1 noise, 2 noise with one sample of any bit pattern, 3 no buffers.
    void renderFrames(VstInt32 frames, int input, bool replacing) {
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {left.data(), right.data()};
        std::fill_n(inLeft.data(), frames, 0.0f);
        std::fill_n(inRight.data(), frames, 0.0f);
        if (input == 1 || input == 2) {
            // Noise up to full scale, or a few samples of anything at all.
            heardInput = true;
            for (VstInt32 i = 0; i < frames; ++i) {
                inLeft[static_cast<std::size_t>(i)] = in.ConsumeFloatingPointInRange(-1.0f, 1.0f);
                inRight[static_cast<std::size_t>(i)] = in.ConsumeFloatingPointInRange(-1.0f, 1.0f);
            }
            if (input == 2 && frames > 0) {
                const auto at = static_cast<std::size_t>(in.ConsumeIntegralInRange(0, frames - 1));
                inLeft[at] = std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
                inRight[at] = std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
            }
        }
        TRACE("block of %d frames, input %d, %s\n", frames, input,
              replacing ? "replacing" : "accumulating");
        if (!replacing) {
            std::fill_n(left.data(), frames, 0.0f);
            std::fill_n(right.data(), frames, 0.0f);
        }
        if (replacing)
            plugin->processReplacing(input == 3 ? nullptr : inputs, outputs, frames);
        else
            plugin->processAccumulating(inputs, outputs, frames);
        float* twinOutputs[2] = {twinLeft.data(), twinRight.data()};
        twin->processReplacing(input == 3 ? nullptr : inputs, twinOutputs, frames);
        clock += static_cast<std::uint32_t>(frames);
        blockPeak = 0.0f;
        check(frames, sessionCeiling, "a sample beyond the session ceiling");
        float twinPeak = 0.0f;
        for (VstInt32 i = 0; i < frames; ++i)
            twinPeak = std::max({twinPeak, std::fabs(twinLeft[static_cast<std::size_t>(i)]),
                                 std::fabs(twinRight[static_cast<std::size_t>(i)])});
        if (blockPeak > std::max(twinRatio * twinPeak, twinFloor))
            fail("a block far louder than with every tick refreshed", blockPeak / twinPeak);
    }

    void check(VstInt32 frames, float ceiling, const char* what) {
        for (VstInt32 i = 0; i < frames; ++i) {
            const float l = left[static_cast<std::size_t>(i)];
            const float r = right[static_cast<std::size_t>(i)];
            if (!std::isfinite(l) || !std::isfinite(r))
                fail("a non-finite output sample", std::isfinite(l) ? r : l);
            const float peak = std::max(std::fabs(l), std::fabs(r));
            if (peak > ceiling)
                fail(what, peak);
            blockPeak = std::max(blockPeak, peak);
        }
    }

    // Renders `frames` frames without input, the output thrown away.
    void renderSilence(PluginInstance& instance, std::uint32_t frames) {
        float* outputs[2] = {left.data(), right.data()};
        for (std::uint32_t remaining = frames; remaining > 0;) {
            const auto block = static_cast<VstInt32>(
                std::min<std::uint32_t>(remaining, static_cast<std::uint32_t>(largestBlock)));
            instance.processReplacing(nullptr, outputs, block);
            remaining -= static_cast<std::uint32_t>(block);
        }
    }

    // A fresh instance with this one's parameter values, sample rate and pitch bend.
    std::unique_ptr<PluginInstance> freshLikeThis() {
        auto fresh = newInstance();
        fresh->start(sampleRate, largestBlock);
        for (int i = 0; i < parameterCount; ++i)
            fresh->setParameter(i, plugin->parameter(i));
        EventList setup;
        if (lastBend[0] != 0)
            setup.add(lastBend, 0);
        fresh->processEvents(setup.get());
        return fresh;
    }

    WarpMotion drawWarpMotion() {
        WarpMotion m{};
        m.from = in.ConsumeProbability<float>();
        m.to = in.ConsumeProbability<float>();
        m.lfoDepth = in.ConsumeBool() ? in.ConsumeProbability<float>() : 0.0f;
        m.lfoRate = in.ConsumeProbability<float>();
        m.steps = in.ConsumeBool();
        m.sustainMoves = in.ConsumeBool();
        m.sustainTo = in.ConsumeProbability<float>();
        return m;
    }

    // The chord on a fresh instance at the session's sample clock plus the settling silence.
    float chordUnder(const WarpMotion& m) {
        auto fresh = freshLikeThis();
        fresh->setParameter(warpIndex, m.from);
        fresh->setParameter(lfoWarpAmpIndex, m.lfoDepth);
        fresh->setParameter(lfoWarpFreqIndex, m.lfoRate);
        const float sustain = plugin->parameter(filterSustainIndex);
        fresh->setParameter(filterSustainIndex, sustain);
        const auto settle =
            std::max(warpSettleFrames, static_cast<std::uint32_t>(warpSettleSeconds * sampleRate));
        renderSilence(*fresh, clock + settle);
        if (!m.steps)
            fresh->setParameter(warpIndex, m.to);
        EventList chord;
        for (int key : {48, 55, 60, 64})
            chord.add({0x90, static_cast<std::uint8_t>(key), 101}, key % 8);
        fresh->processEvents(chord.get());
        float* outputs[2] = {left.data(), right.data()};
        blockPeak = 0.0f;
        constexpr int blocks = 8;
        for (int block = 0; block < blocks; ++block) {
            if (m.steps)
                fresh->setParameter(warpIndex, m.from + (m.to - m.from) *
                                                            static_cast<float>(block + 1) /
                                                            static_cast<float>(blocks));
            if (block == blocks / 2 && m.sustainMoves)
                fresh->setParameter(filterSustainIndex, m.sustainTo);
            fresh->processReplacing(nullptr, outputs, probeFrames / blocks);
            check(probeFrames / blocks, sessionCeiling,
                  "a sample of the warp probe's chord beyond the session ceiling");
        }
        return blockPeak;
    }

    // The chord while "Warp" moves against the same chord with it held; see the header.
    void warpProbe() {
        const WarpMotion& m = probeMotion;
        const float low = std::min(m.from, m.to);
        const float high = std::max(m.from, m.to);
        TRACE("warp probe: %g -> %g%s, LFO depth %g rate %g, sustain %s %g\n", m.from, m.to,
              m.steps ? " in steps" : "", m.lfoDepth, m.lfoRate,
              m.sustainMoves ? "moved to" : "held, not", m.sustainTo);
        for (int i = 0; i < parameterCount; ++i)
            TRACE("  parameter %d = %.9g\n", i, plugin->parameter(i));
        const float moving = chordUnder(m);
        float held = 0.0f;
        for (const float at : {low, 0.5f * (low + high), high})
            held = std::max(held, chordUnder({at, at, m.lfoDepth, m.lfoRate, false, m.sustainMoves,
                                              m.sustainTo}));
        TRACE("warp probe: %g moving, %g held\n", moving, held);
        if (moving > std::max(movingWarpBound * held, probeFloor))
            fail("a chord while the warp moves far louder than with it held", moving / held);
    }

    // The same chord on a fresh instance and on this one; see the header.
    void probe() {
        if (heardInput)
            return;
        auto fresh = freshLikeThis();
        // The fresh instance's clock catches up through silent blocks (its voices are idle,
        // which it renders as zeros), so the chord gets the same pans and clock-seeded bodies.
        renderSilence(*fresh, clock);
        // Events the session handed over without a block after them (a frame past the end of
        // a block acts at its end) act in a block of no frames first, so that the stop
        // comes after every one of them, as it does on the fresh instance.
        float* flushOutputs[2] = {left.data(), right.data()};
        plugin->processReplacing(nullptr, flushOutputs, 0);
        EventList stop;
        stop.add({0xB0, allSoundOff, 0}, 0);
        plugin->processEvents(stop.get());

        const float freshPeak = playChord(*fresh);
        const float peak = playChord(*plugin);
        TRACE("probe: %g here, %g on a fresh instance\n", peak, freshPeak);
        if (peak > std::max(probeRatio * freshPeak, probeFloor))
            fail("the chord is far louder than on a fresh instance", peak / freshPeak);
    }

    float playChord(PluginInstance& instance) {
        EventList chord;
        for (int key : {48, 55, 60, 64})
            chord.add({0x90, static_cast<std::uint8_t>(key), 101}, key % 8);
        instance.processEvents(chord.get());
        float* outputs[2] = {left.data(), right.data()};
        blockPeak = 0.0f;
        for (VstInt32 done = 0; done < probeFrames; done += 512) {
            instance.processReplacing(nullptr, outputs, 512);
            check(512, sessionCeiling, "a sample of the probe chord beyond the session ceiling");
        }
        return blockPeak;
    }

    FuzzedDataProvider& in;
    std::unique_ptr<PluginInstance> plugin;
    std::unique_ptr<PluginInstance> twin; // every call alike, "Quality" on
    EventList events{largestEventList};
    std::vector<float> left, right, twinLeft, twinRight, inLeft, inRight;
    float sampleRate = 44100.0f;
    std::uint32_t clock = 0; // frames rendered, wrapping as the instrument's sample clock does
    std::array<std::uint8_t, 3> lastBend{};
    WarpMotion probeMotion{};
    bool heardInput = false;
    float blockPeak = 0.0f;
};

} // namespace
} // namespace plinkwell::fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!plinkwell::fuzzing::library().loaded()) {
        std::fprintf(stderr, "instrument_fuzzer: %s\n",
                     plinkwell::fuzzing::library().error().c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    plinkwell::fuzzing::Session session(in);
    session.run();
    return 0;
}
