// The bodies of all sounding voices ticking together in vector lanes must not change a bit
// of the output: two instruments, one rendering in lanes and one voice by voice, get the
// same random stream of blocks, notes and parameter changes and must write the same
// samples. The stream changes what makes lanes differ from each other: the filter order
// between notes (voices of different orders sound together), "Quality" (refresh every
// sample or every 8th, at phases that differ per voice), the body's position and types, the
// polyphony (frozen voices), and notes starting, stealing and ending at any frame. The
// lanes run under every instruction set this machine runs (the instrument's core is held to
// each in turn; the module always takes the best).

#include "tests/engine/InstrumentRig.h"

#include "dsp/Random.h"

#include "tests/dsp/LaneInstructionSets.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

// The parameters the stream moves, with the ranges that matter for them.
struct Moved {
    int index;
    float low;
    float high;
};
constexpr Moved movedParameters[] = {
    {param::filterOrder, 0.0f, 1.0f},   {param::filterOrder, 0.9f, 1.0f},
    {param::quality, 0.0f, 1.0f},       {param::filterPos, 0.0f, 1.0f},
    {param::bodyType1, 0.0f, 1.0f},     {param::bodyType2, 0.0f, 1.0f},
    {param::polyphony, 0.0f, 1.0f},     {param::polyphony, 0.9f, 1.0f},
    {param::warp, 0.0f, 1.0f},          {param::lfoWarpAmp, 0.0f, 1.0f},
    {param::quantizeNoise, 0.0f, 1.0f}, {param::leakAB, 0.0f, 0.6f},
    {param::release, 0.0f, 0.3f},       {param::reso, 0.5f, 1.0f},
};

TEST(InstrumentLaneRendering, GivesEveryOutputBitOfVoiceByVoiceRendering) {
    for (const LaneInstructions set : laneSetsThisMachineRuns())
        for (int program = 0; program < 8; ++program) {
            SCOPED_TRACE(laneSetName(set));
            // A voice's noise table continues the pseudo-random sequence of the thread that builds
            // it: both instruments start from the same point of it.
            seedRandom(1);
            InstrumentRig lanes;
            seedRandom(1);
            InstrumentRig voiceByVoice;
            voiceByVoice.instrument->setLaneRendering(false);
            lanes.instrument->holdLanesTo(set);
            ASSERT_EQ(lanes.instrument->laneInstructions(), set);
            std::mt19937 random(1000u + static_cast<unsigned>(program));
            auto both = [&](auto change) {
                change(lanes);
                change(voiceByVoice);
            };
            both([&](InstrumentRig& r) {
                r.selectProgram(program);
                r.set(param::polyphony, 1.0f);
            });
            std::uniform_int_distribution<int> blockSize(1, 700);
            std::uniform_int_distribution<int> key(30, 96);
            std::uniform_int_distribution<int> velocity(1, 127);
            std::uniform_int_distribution<int> eventCount(0, 4);
            std::uniform_int_distribution<std::size_t> whichParameter(
                0, std::size(movedParameters) - 1);
            std::uniform_real_distribution<float> unit(0.0f, 1.0f);
            std::int64_t frame = 0;
            // The stream must reach what it is meant to: sound, several bodies ticking at once,
            // and among them bodies of different orders.
            bool sounded = false;
            bool severalBodies = false;
            bool mixedOrders = false;
            for (int block = 0; block < 120; ++block) {
                const int frames = blockSize(random);
                const int events = eventCount(random);
                for (int e = 0; e < events; ++e) {
                    const int k = key(random);
                    const int v = velocity(random);
                    const int offset = std::uniform_int_distribution<int>(0, frames - 1)(random);
                    const int kind = std::uniform_int_distribution<int>(0, 3)(random);
                    if (kind <= 1) {
                        both([&](InstrumentRig& r) { r.instrument->noteOn(k, v, 0, offset); });
                    } else if (kind == 2) {
                        both([&](InstrumentRig& r) { r.instrument->releaseKey(k); });
                    } else {
                        const Moved& m = movedParameters[whichParameter(random)];
                        const float value = m.low + (m.high - m.low) * unit(random);
                        both([&](InstrumentRig& r) { r.set(m.index, value); });
                    }
                }
                lanes.render(frames);
                voiceByVoice.render(frames);
                for (int i = 0; i < frames; ++i) {
                    const auto at = static_cast<std::size_t>(i);
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes.left[at]),
                              std::bit_cast<std::uint32_t>(voiceByVoice.left[at]))
                        << "program " << program << ", frame " << frame + i << ": "
                        << lanes.left[at] << " vs " << voiceByVoice.left[at];
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(lanes.right[at]),
                              std::bit_cast<std::uint32_t>(voiceByVoice.right[at]))
                        << "program " << program << ", frame " << frame + i;
                }
                frame += frames;
                for (int i = 0; i < frames; ++i)
                    sounded = sounded || lanes.left[static_cast<std::size_t>(i)] != 0.0f;
                int bodies = 0;
                int firstOrder = 0;
                const SynthState& synth = lanes.instrument->synthState();
                const bool bodyOn = synth.bodyAActive.load() || synth.bodyBActive.load();
                for (int v = 0; v < synth.polyphony.load() && bodyOn; ++v) {
                    const Voice& voice = lanes.instrument->voice(v);
                    if (voice.state() == Voice::idle)
                        continue;
                    if (++bodies == 1)
                        firstOrder = voice.bodyFilter().order();
                    else if (voice.bodyFilter().order() != firstOrder)
                        mixedOrders = true;
                }
                severalBodies = severalBodies || bodies > 1;
            }
            EXPECT_TRUE(sounded) << "program " << program;
            if (program != 5) { // program 5 has no body
                EXPECT_TRUE(severalBodies) << "program " << program;
                EXPECT_TRUE(mixedOrders) << "program " << program;
            }
        }
}

} // namespace
} // namespace plinkwell
