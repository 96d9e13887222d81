// Notes under a moving warp ("Warp" ramps and steps, deep warp LFOs) on every factory
// program: a chord's peak stays within movingWarpBound times the loudest of the same chord,
// at the same sample clock (which seeds "t-Random" bodies), with the warp held at the
// start, middle and end of the range it moves over (the bound and its measure:
// tests/dsp/BodyFilterMovingWarpTest.cpp). Held, a chord of "t-Random" bodies is as loud as
// its set makes it, over full scale for some sets even at velocity 2; moving, it used to
// grow hundreds of times past that where stale coefficients ran with a warp they were not
// derived for.

#include "tests/engine/InstrumentRig.h"

#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

constexpr float movingWarpBound = 8.0f;
constexpr int blockFrames = 512;
constexpr int chordBlocks = 8;

// How the warp moves while the chord sounds.
struct WarpMotion {
    float before;        // "Warp" before the chord
    float atNote;        // "Warp" from the chord's block on
    float lfoDepth;      // "LFO Wrp. Amp"
    float lfoRate;       // "LFO Wrp. Frq"
    bool stepsAfterNote; // "Warp" stepped between before and atNote, block by block
    float filterSustain; // "Filter Sustain", moved to 0 halfway through the chord
};

// The range the voices' warp covers: the parameter's, widened by the LFO's swing.
std::pair<float, float> warpRange(const WarpMotion& m) {
    const float swing = 0.5f * m.lfoDepth;
    const float low = std::min(m.before, m.atNote) - swing;
    const float high = std::max(m.before, m.atNote) + swing;
    return {std::clamp(low, 0.0001f, 0.999f), std::clamp(high, 0.0001f, 0.999f)};
}

// A chord of keys 60, 64, 68 after `silence` frames, its peak over chordBlocks blocks.
float chordPeak(int program, std::uint32_t silence, const WarpMotion& m, int velocity) {
    seedRandom(1);
    InstrumentRig f;
    f.selectProgram(program);
    f.set(param::lfoWarpAmp, m.lfoDepth);
    f.set(param::lfoWarpFreq, m.lfoRate);
    f.set(param::warp, m.before);
    f.set(param::filterSustain, m.filterSustain);
    // Idle voices render zeros: silence only moves the sample clock on.
    for (std::uint32_t left = silence; left > 0;) {
        const int frames = static_cast<int>(std::min<std::uint32_t>(left, 8192u));
        f.render(frames);
        left -= static_cast<std::uint32_t>(frames);
    }
    if (!m.stepsAfterNote)
        f.set(param::warp, m.atNote);
    for (const int key : {60, 64, 68})
        f.instrument->noteOn(key, velocity, 0, 0);
    float peak = 0.0f;
    for (int block = 0; block < chordBlocks; ++block) {
        if (m.stepsAfterNote)
            f.set(param::warp, m.before + (m.atNote - m.before) * static_cast<float>(block + 1) /
                                              static_cast<float>(chordBlocks));
        if (block == chordBlocks / 2)
            f.set(param::filterSustain, 0.0f);
        f.render(blockFrames);
        for (int i = 0; i < blockFrames; ++i)
            peak = std::max({peak, std::fabs(f.left[static_cast<std::size_t>(i)]),
                             std::fabs(f.right[static_cast<std::size_t>(i)])});
    }
    return peak;
}

// The same chord with the warp held (and no warp LFO) at three points of the range.
float heldPeak(int program, std::uint32_t silence, const WarpMotion& m, int velocity) {
    const auto [low, high] = warpRange(m);
    float loudest = 0.0f;
    for (const float at : {low, 0.5f * (low + high), high}) {
        const WarpMotion held{at, at, 0.0f, m.lfoRate, false, m.filterSustain};
        loudest = std::max(loudest, chordPeak(program, silence, held, velocity));
    }
    return loudest;
}

::testing::AssertionResult withinBound(int program, std::uint32_t silence, const WarpMotion& m,
                                       int velocity) {
    const float moving = chordPeak(program, silence, m, velocity);
    const float held = heldPeak(program, silence, m, velocity);
    if (std::isfinite(moving) && moving <= movingWarpBound * held)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "program " << program << ", clock " << silence << ", warp " << m.before << " -> "
           << m.atNote << ", LFO depth " << m.lfoDepth << " rate " << m.lfoRate << ": peak "
           << moving << " where held warps reach " << held;
}

// Program 0 at the clock whose "t-Random" set the stale coefficients made grow 1.08 times
// per sample: it peaked at 1346.8 (+62.6 dBFS), 1680 frames over full scale, where the held
// chords reach 18.
TEST(InstrumentMovingWarp, ProgramZerosChordAfterAWarpJumpAtTheClockThatBurstStaysInBound) {
    const WarpMotion jump{0.25f, 0.791955292f, 0.05f, 0.001f, false, 1.0f};
    EXPECT_TRUE(withinBound(0, 224253, jump, 2));
}

TEST(InstrumentMovingWarp, EveryFactoryProgramUnderWarpRampsStepsAndDeepLfosStaysInBound) {
    const WarpMotion motions[] = {
        {0.25f, 0.791955292f, 0.05f, 0.001f, false, 1.0f}, // a jump, ramped over a block
        {0.95f, 0.1f, 0.0f, 0.001f, false, 0.5f},          // down across the range
        {0.2f, 0.9f, 0.0f, 0.001f, true, 1.0f},            // automation, step by step
        {0.5f, 0.5f, 1.0f, 1.0f, false, 0.8f},             // full depth at 200 Hz
        {0.7f, 0.7f, 0.6f, 0.3f, false, 1.0f},             // 18 Hz, against the top
    };
    // At least 8192 frames of silence at every clock: the smoothed warp reaches the value
    // set before the chord, so the held chords hold it from their first frame.
    const std::uint32_t clocks[] = {8192, 24099, 226899, 1000003};
    for (int program = 0; program < 8; ++program) {
        for (const WarpMotion& m : motions) {
            for (const std::uint32_t clock : clocks)
                EXPECT_TRUE(withinBound(program, clock, m, 100));
        }
    }
}

} // namespace
} // namespace plinkwell
