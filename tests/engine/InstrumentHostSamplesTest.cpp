// What the instrument takes from and gives to the host's buffers: an input sample that no
// real sound holds (NaN, an infinity, 1e30) must not silence the strings, and every real
// sample must reach them unchanged; the output holds no NaN, infinity or subnormal, however
// small "Volume" is, and keeps its bits at every volume that leaves it in the normal range.

#include "tests/engine/InstrumentRig.h"

#include "dsp/Random.h"
#include "engine/HostSamples.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

struct InputCase {
    float given;
    float heard;
};

TEST(HostInputSample, NonFiniteSamplesAreSilenceHugeOnesAreBoundedAndRealOnesKeepTheirBits) {
    const float bound = hostsample::inputBound;
    const InputCase cases[] = {
        {nan, 0.0f},
        {-nan, 0.0f},
        {inf, 0.0f},
        {-inf, 0.0f},
        {1e30f, bound},
        {-1e30f, -bound},
        {std::numeric_limits<float>::max(), bound},
        {std::nextafter(bound, inf), bound},
        {bound, bound},
        {-bound, -bound},
        {0.3f, 0.3f},
        {-0.7f, -0.7f},
        {-0.0f, -0.0f},
        {std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::denorm_min()},
    };
    for (const InputCase& c : cases)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(hostsample::input(c.given)),
                  std::bit_cast<std::uint32_t>(c.heard))
            << "input " << c.given;
}

constexpr int droneFrames = 8192;
constexpr int droneKey = 48;

// A quiet sawtooth on both channels, the kind of sound the strings ring with.
std::vector<float> quietSawtooth(float phase) {
    std::vector<float> samples(droneFrames);
    for (int i = 0; i < droneFrames; ++i)
        samples[static_cast<std::size_t>(i)] =
            0.01f * (std::fmod(static_cast<float>(i) * 0.013f + phase, 2.0f) - 1.0f);
    return samples;
}

struct Drone {
    std::vector<float> left, right;
    bool sounding = false;
};

// The program with one voice holding a note while the strings hear the input.
Drone playDrone(int program, const std::vector<float>& inLeft, const std::vector<float>& inRight) {
    seedRandom(1);
    InstrumentRig rig;
    rig.selectProgram(program);
    rig.setPolyphony(1);
    rig.instrument->noteOn(droneKey, 100, 0, 0);
    Drone drone;
    drone.left.assign(droneFrames, 0.0f);
    drone.right.assign(droneFrames, 0.0f);
    const float* inputs[2] = {inLeft.data(), inRight.data()};
    float* outputs[2] = {drone.left.data(), drone.right.data()};
    rig.instrument->render(inputs, outputs, droneFrames, true);
    drone.sounding = rig.instrument->voice(0).state() != Voice::idle;
    return drone;
}

// Every factory program with "Polyphony" 1, the most a single input sample can reach a
// string. The bad samples come one after another on both channels; the drone sounds to the
// end, exactly as with silence in place of the non-finite samples and the bound in place
// of the huge ones.
TEST(HostInputSample, AHeldDroneKeepsSoundingThroughANaNAnInfinityAndAHugeSample) {
    constexpr int programCount = 8;
    constexpr float audible = 1e-3f;
    struct BadSample {
        int frame;
        float left, right;
    };
    const BadSample bad[] = {
        {700, nan, -nan}, {900, inf, -inf}, {1100, 1e30f, -1e30f}, {1300, -3e38f, 3e38f}};
    for (int program = 0; program < programCount; ++program) {
        std::vector<float> badLeft = quietSawtooth(0.0f), badRight = quietSawtooth(1.0f);
        std::vector<float> heardLeft = badLeft, heardRight = badRight;
        for (const BadSample& b : bad) {
            const auto i = static_cast<std::size_t>(b.frame);
            badLeft[i] = b.left;
            badRight[i] = b.right;
            heardLeft[i] =
                std::isfinite(b.left) ? std::copysign(hostsample::inputBound, b.left) : 0.0f;
            heardRight[i] =
                std::isfinite(b.right) ? std::copysign(hostsample::inputBound, b.right) : 0.0f;
        }
        const Drone played = playDrone(program, badLeft, badRight);
        const Drone expected = playDrone(program, heardLeft, heardRight);
        EXPECT_TRUE(played.sounding) << "program " << program;
        float lastPeak = 0.0f;
        for (std::size_t i = 0; i < played.left.size(); ++i) {
            ASSERT_EQ(played.left[i], expected.left[i]) << "program " << program << " frame " << i;
            ASSERT_EQ(played.right[i], expected.right[i])
                << "program " << program << " frame " << i;
            if (i + 1024 >= played.left.size())
                lastPeak = std::max(lastPeak, std::fabs(played.left[i]));
        }
        EXPECT_GT(lastPeak, audible) << "program " << program;
    }
}

struct OutputCase {
    float rendered;
    float handedOut;
};

TEST(HostOutputSample, NonFiniteAndSubnormalSamplesAreSilenceAndNormalOnesKeepTheirBits) {
    const float smallest = std::numeric_limits<float>::min();
    const OutputCase cases[] = {
        {nan, 0.0f},
        {inf, 0.0f},
        {-inf, 0.0f},
        {std::nextafter(smallest, 0.0f), 0.0f},
        {-std::nextafter(smallest, 0.0f), 0.0f},
        {3.3e-40f, 0.0f},
        {std::numeric_limits<float>::denorm_min(), 0.0f},
        {smallest, smallest},
        {-smallest, -smallest},
        {1e-30f, 1e-30f},
        {0.25f, 0.25f},
        {-0.9f, -0.9f},
        {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
    };
    for (const OutputCase& c : cases)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(hostsample::output(c.rendered)),
                  std::bit_cast<std::uint32_t>(c.handedOut))
            << "sample " << c.rendered;
}

// Program 0's chord at one "Volume", with the gain it gave.
struct VolumeRender {
    std::vector<float> left, right;
    float gain = 0.0f;
};

VolumeRender renderChordAt(float volume) {
    constexpr int frames = 4096;
    seedRandom(1);
    InstrumentRig rig;
    rig.set(param::volume, volume);
    for (int key : {48, 55, 64})
        rig.instrument->noteOn(key, 100, 0, 0);
    rig.render(frames);
    return {rig.left, rig.right, rig.instrument->synthState().outputGain.load()};
}

// The voices do not hear "Volume", so each sample at any volume is the sample at volume 1
// (gain 1, the voices' sum itself) times the gain, computed as the instrument computes it,
// unless that product is subnormal, which the host gets as 0. The volumes: ordinary ones,
// whose products are all normal and must keep every bit; 2^-30 (gain 2^-120), where the
// quietest samples fall below the normal range; 1e-10 (gain 1e-40, itself subnormal), where
// every sample did.
TEST(HostOutputSample, NoVolumeHandsOutASubnormalAndNormalVolumesKeepEveryBit) {
    struct VolumeCase {
        float volume;
        bool flushesSome;
        bool flushesAll;
    };
    const VolumeCase cases[] = {
        {0.9f, false, false},  {0.5f, false, false},
        {0.01f, false, false}, {std::ldexp(1.0f, -30), true, false},
        {1e-10f, true, true},
    };
    const VolumeRender full = renderChordAt(1.0f);
    ASSERT_EQ(full.gain, 1.0f);
    for (const VolumeCase& c : cases) {
        const VolumeRender quiet = renderChordAt(c.volume);
        int flushed = 0;
        int sounding = 0;
        for (std::size_t i = 0; i < full.left.size(); ++i) {
            for (const auto& [before, after] : {std::pair{full.left[i], quiet.left[i]},
                                                std::pair{full.right[i], quiet.right[i]}}) {
                ASSERT_NE(std::fpclassify(after), FP_SUBNORMAL)
                    << "volume " << c.volume << " frame " << i;
                const float product = before * quiet.gain;
                const bool flush = std::fpclassify(product) == FP_SUBNORMAL;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(after),
                          std::bit_cast<std::uint32_t>(flush ? 0.0f : product))
                    << "volume " << c.volume << " frame " << i;
                flushed += flush ? 1 : 0;
                sounding += before != 0.0f ? 1 : 0;
            }
        }
        ASSERT_GT(sounding, 0);
        EXPECT_EQ(flushed > 0, c.flushesSome) << "volume " << c.volume;
        EXPECT_EQ(flushed == sounding, c.flushesAll) << "volume " << c.volume;
    }
}

} // namespace
} // namespace plinkwell
