// What the instrument takes from the host's buffers: an input sample that no real sound
// holds (NaN, an infinity, 1e30) must not silence the strings, and every real sample must
// reach them unchanged.

#include "tests/engine/InstrumentRig.h"

#include "dsp/Random.h"
#include "engine/HostSamples.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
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
            heardLeft[i] = std::isfinite(b.left) ? std::copysign(hostsample::inputBound, b.left)
                                                 : 0.0f;
            heardRight[i] = std::isfinite(b.right)
                                ? std::copysign(hostsample::inputBound, b.right)
                                : 0.0f;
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

} // namespace
} // namespace plinkwell
