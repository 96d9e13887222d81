// The headless host itself, on instruments other than ours: it must drive any VST 2
// instrument, here DPF's Kars (no inputs, one output), which the benchmarks use as a peer,
// and keep each instance's host calls apart.

#include "tests/binary/ModuleFixture.h"

#include <cmath>
#include <filesystem>

namespace plinkwell::testing {
namespace {

constexpr const char* monoPeerPath = "/usr/lib/vst/Kars-vst.so";
// (K + m) − K for two different K differs by float rounding only.
constexpr float roundingTolerance = 1e-6f;

class MonoPeer : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(_WIN32)
        GTEST_SKIP() << "the peer is a Linux plug-in";
#endif
        if (!std::filesystem::exists(monoPeerPath))
            GTEST_SKIP() << monoPeerPath << " is not installed (Debian's dpf-plugins-vst)";
        library = std::make_unique<PluginLibrary>(monoPeerPath);
        ASSERT_TRUE(library->loaded()) << library->error();
        instance = PluginInstance::create(*library);
        ASSERT_NE(instance, nullptr);
        ASSERT_EQ(instance->effect()->numOutputs, 1);
        instance->start(defaultSampleRate, defaultBlockSize);
        player = std::make_unique<EventListPlayer>(*instance, defaultBlockSize);
    }
    void TearDown() override {
        player.reset();
        instance.reset();
        library.reset();
    }

    std::unique_ptr<PluginLibrary> library;
    std::unique_ptr<PluginInstance> instance;
    std::unique_ptr<EventListPlayer> player;
};

TEST_F(MonoPeer, ItsOneOutputIsHeardEquallyOnBothSides) {
    StereoBuffer out;
    player->render({noteOnEvent(100, 60, 100)}, 8192, out);
    ASSERT_GT(peakLevel(out), 0.0f);
    for (std::size_t i = 0; i < out.frames(); ++i)
        ASSERT_EQ(out.left[i], out.right[i]) << "frame " << i;
}

TEST_F(MonoPeer, AccumulatingAddsItsOutputToBothSides) {
    StereoBuffer out(8192);
    for (std::size_t i = 0; i < out.frames(); ++i) {
        out.left[i] = 0.25f;
        out.right[i] = -0.5f;
    }
    const StereoBuffer known = out;
    player->renderAccumulating({noteOnEvent(0, 48, 100)}, 8192, out);
    float peak = 0.0f;
    for (std::size_t i = 0; i < out.frames(); ++i) {
        const float addedLeft = out.left[i] - known.left[i];
        const float addedRight = out.right[i] - known.right[i];
        ASSERT_NEAR(addedLeft, addedRight, roundingTolerance) << "frame " << i;
        peak = std::fmax(peak, std::fabs(addedLeft));
    }
    EXPECT_GT(peak, 0.0f);
}

class HostCalls : public PluginTest {};

TEST_F(HostCalls, EachInstanceRecordsOnlyItsOwnCalls) {
    auto second = loadInstance();
    ASSERT_NE(second, nullptr);
    plugin->clearHostCalls();
    second->clearHostCalls();
    second->start(defaultSampleRate, defaultBlockSize); // resumes: asks for MIDI
    EXPECT_EQ(plugin->countHostCalls(audioMasterWantMidi), 0);
    EXPECT_EQ(second->countHostCalls(audioMasterWantMidi), 1);

    render({controllerEvent(0, 1, 90)}, 64); // a mapped controller: a display refresh
    EXPECT_GE(plugin->countHostCalls(audioMasterUpdateDisplay), 1);
    EXPECT_EQ(second->countHostCalls(audioMasterUpdateDisplay), 0);
}

} // namespace
} // namespace plinkwell::testing
