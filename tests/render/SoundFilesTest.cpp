// Input sounds as the plug-in's two inputs take them: the channels kept, the samples exact
// when no resampling is needed, and the length limit.

#include "tools/render/core/SoundFiles.h"
#include "tests/render/ScratchFolder.h"
#include "tests/render/ToolRunner.h"
#include "tools/render/core/RenderError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plinkwell::render::testing {
namespace {

// More frames than one piece of the reader holds for three channels, with an odd remainder,
// so that the pieces must join without a gap or a repeat.
constexpr std::size_t kLongerThanAPiece = 70001;

std::vector<float> ramp(std::size_t count, float start, float step) {
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = start + step * static_cast<float>(i % 1000);
    return values;
}

void expectSamples(const std::vector<float>& actual, const std::vector<float>& expected,
                   const char* side) {
    ASSERT_EQ(actual.size(), expected.size()) << side;
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(actual[i], expected[i]) << side << " frame " << i;
}

TEST(InputSound, KeepsTheFirstTwoChannelsAndPutsAMonoFileOnBoth) {
    ScratchFolder folder;
    const std::vector<float> first = ramp(kLongerThanAPiece, -0.5f, 0.001f);
    const std::vector<float> second = ramp(kLongerThanAPiece, 0.25f, -0.0005f);
    const std::vector<float> third(kLongerThanAPiece, 0.9f);
    writeSound(folder.file("three.wav"), 48000, {first, second, third});
    writeSound(folder.file("mono.wav"), 48000, {second});

    const StereoBuffer three = readInputSound(folder.file("three.wav"), 48000);
    expectSamples(three.left, first, "left");
    expectSamples(three.right, second, "right");
    const StereoBuffer mono = readInputSound(folder.file("mono.wav"), 48000);
    expectSamples(mono.left, second, "mono left");
    expectSamples(mono.right, second, "mono right");
}

TEST(InputSound, TakesThirtyMinutesAndRefusesAFrameMore) {
    // At one frame per second, thirty minutes are 1800 frames.
    ScratchFolder folder;
    writeSound(folder.file("long.wav"), 1, {std::vector<float>(1800, 0.1f)});
    writeSound(folder.file("longer.wav"), 1, {std::vector<float>(1801, 0.1f)});
    EXPECT_EQ(readInputSound(folder.file("long.wav"), 1).frames(), 1800u);
    try {
        readInputSound(folder.file("longer.wav"), 1);
        ADD_FAILURE() << "a sound longer than 30 minutes was read";
    } catch (const RenderError& error) {
        EXPECT_EQ(std::string(error.what()),
                  folder.file("longer.wav") + ": longer than 30 minutes");
    }
}

} // namespace
} // namespace plinkwell::render::testing
