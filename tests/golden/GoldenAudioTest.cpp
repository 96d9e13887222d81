// Golden audio: the built module (from PLINKWELL_LIBRARY), loaded and played as a host plays
// it, must render every case of GoldenCases bit for bit as recorded in references/.
//
// What a case is. One factory program or a variation of one, at one sample rate and block
// size, plays the same note script (chord, melody with notes starting inside blocks, pitch
// bend, controllers 1 and 126, more notes than voices, a release into silence); see
// GoldenCases.h. Each case is rendered on a fresh thread with a fresh instance, because a
// voice's noise table continues the creating thread's pseudo-random sequence.
//
// What is compared. The exact bit patterns of both output channels of every frame. A
// reference (one text file per case, references/NAME.txt) keeps a hash of all frames, a hash
// per span of 256 frames and the exact samples of 64 frames after each frame where the
// script does something; see GoldenReference.h. A failure names the first differing frame,
// its expected and actual values, the frames around it and how much of the render differs.
//
// The sound is a contract: any change of a single output bit is either a bug or an intended
// change of sound. So:
//   - Regenerate the references only when the sound is MEANT to change, in a commit of its
//     own whose message says that the sound changes and why. Never regenerate them to make
//     a failing refactoring, optimisation, compiler or platform change pass: find out why it
//     changes the sound instead.
//   - The switch: PLINKWELL_GOLDEN=write (for example
//     `PLINKWELL_GOLDEN=write ctest --preset release -R GoldenAudio`) renders every case twice,
//     refuses to write a render that does not repeat itself, rewrites the reference files,
//     reports what it wrote and passes. Any other value of PLINKWELL_GOLDEN is an error.
//
// The references folder is compiled in (PLINKWELL_GOLDEN_REFERENCES) and can be overridden
// by the environment variable of the same name, so that a build for another platform can
// run this same test against its own module. Nothing here is specific to a platform.

#include "tests/golden/GoldenCases.h"
#include "tests/golden/GoldenReference.h"

#include "hosting/PluginInstance.h"
#include "hosting/PluginLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#ifndef PLINKWELL_GOLDEN_REFERENCES
#define PLINKWELL_GOLDEN_REFERENCES ""
#endif

namespace plinkwell::golden {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::filesystem::path referencesFolder() {
    const std::string overridden = environment("PLINKWELL_GOLDEN_REFERENCES");
    return overridden.empty() ? std::filesystem::path(PLINKWELL_GOLDEN_REFERENCES)
                              : std::filesystem::path(overridden);
}

std::filesystem::path referencePath(const GoldenCase& goldenCase) {
    return referencesFolder() / (goldenCase.name + ".txt");
}

PluginLibrary& pluginLibrary() {
    static PluginLibrary library(environment("PLINKWELL_LIBRARY"));
    return library;
}

// Plays the case through a fresh instance created, driven and closed on a thread of its own.
// Fails the test (and returns silence) when the module gives no instance.
StereoBuffer render(const GoldenCase& goldenCase) {
    StereoBuffer out;
    std::string error;
    std::thread([&] {
        LoadReport report;
        std::unique_ptr<PluginInstance> plugin =
            PluginInstance::create(pluginLibrary(), {}, &report);
        if (plugin == nullptr) {
            error = report.error;
            return;
        }
        plugin->start(static_cast<float>(goldenCase.sampleRate), goldenCase.blockSize);
        plugin->setProgram(goldenCase.program);
        for (const ParameterSetting& setting : goldenCase.settings)
            plugin->setParameter(setting.index, setting.value);

        const std::int64_t frames = renderFrames(goldenCase.sampleRate);
        const StereoBuffer input = goldenCase.withInput ? inputSound(frames) : StereoBuffer();
        EventListPlayer player(*plugin, goldenCase.blockSize);
        if (goldenCase.withInput)
            player.setInput(&input);
        player.render(noteScript(goldenCase.sampleRate, goldenCase.crowded), frames, out);
    }).join();
    EXPECT_TRUE(error.empty()) << "no instance from '" << pluginLibrary().path() << "': " << error;
    return out;
}

// Where a reference keeps exact samples: where a change of sound shows first. A change in
// the string loops first reaches the output one loop period after a note starts (the output
// taps the delay lines before the loop's filters), so the opening window holds the first
// 1024 frames, more than a period of the opening chord's lowest note at 96 kHz; changes
// in what an event does (a pluck, a bend, a controller, a steal) show within a few frames
// of the event, so each event frame gets a short window.
std::vector<WindowRequest> keptWindows(int sampleRate, bool crowded) {
    constexpr std::int64_t openingFrames = 1024;
    constexpr std::int64_t eventFrames = 64;
    std::vector<WindowRequest> windows{{0, openingFrames}};
    for (const TimedEvent& event : noteScript(sampleRate, crowded))
        windows.push_back({event.frame, eventFrames});
    return windows;
}

// The largest magnitude and the last frame above the silence level; fails the test when the
// render holds a NaN or an infinity.
struct Loudness {
    float peak = 0.0f;
    std::int64_t lastSounding = -1;
};

Loudness loudness(const StereoBuffer& audio) {
    constexpr float silenceLevel = 3.1622776e-5f; // -90 dBFS
    Loudness result;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        for (float sample : {audio.left[i], audio.right[i]}) {
            EXPECT_TRUE(std::isfinite(sample)) << "frame " << i << " is " << sample;
            if (!std::isfinite(sample))
                return result;
            result.peak = std::max(result.peak, std::fabs(sample));
            if (std::fabs(sample) > silenceLevel)
                result.lastSounding = static_cast<std::int64_t>(i);
        }
    }
    return result;
}

// A reference is written only from a render that sounds, holds finite samples only and
// comes out the same a second time.
void writeReference(const GoldenCase& goldenCase, const StereoBuffer& audio) {
    constexpr float audibleLevel = 0.01f;
    const Loudness level = loudness(audio);
    ASSERT_FALSE(::testing::Test::HasFailure()) << "nothing was written";
    ASSERT_GT(level.peak, audibleLevel) << goldenCase.name << " is silent; nothing was written";
    const StereoBuffer again = render(goldenCase);
    ASSERT_EQ(compare(makeReference(goldenCase.name, goldenCase.sampleRate, goldenCase.blockSize,
                                    audio, {}),
                      again),
              std::nullopt)
        << "two renders of " << goldenCase.name << " differ; nothing was written";
    const std::filesystem::path path = referencePath(goldenCase);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    write(file, makeReference(goldenCase.name, goldenCase.sampleRate, goldenCase.blockSize, audio,
                              keptWindows(goldenCase.sampleRate, goldenCase.crowded)));
    file.close();
    ASSERT_TRUE(file) << "could not write " << path;
    std::cout << "wrote " << path.string() << " (" << audio.frames() << " frames, "
              << std::filesystem::file_size(path) << " bytes; peak " << level.peak
              << ", above -90 dBFS until frame " << level.lastSounding << ")\n";
}

} // namespace

// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo(const GoldenCase& goldenCase, std::ostream* out) {
    *out << goldenCase.name;
}

namespace {

class GoldenAudio : public ::testing::TestWithParam<GoldenCase> {
protected:
    void SetUp() override {
        ASSERT_FALSE(environment("PLINKWELL_LIBRARY").empty())
            << "PLINKWELL_LIBRARY must name the built plug-in module";
        ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error();
        ASSERT_FALSE(referencesFolder().empty())
            << "PLINKWELL_GOLDEN_REFERENCES must name the folder of the reference files";
        const std::string mode = environment("PLINKWELL_GOLDEN");
        ASSERT_TRUE(mode.empty() || mode == "write")
            << "PLINKWELL_GOLDEN is \"" << mode << "\"; the only switch is PLINKWELL_GOLDEN=write";
        writing = mode == "write";
    }

    bool writing = false;
};

TEST_P(GoldenAudio, RendersEveryOutputBitAsRecorded) {
    const GoldenCase& goldenCase = GetParam();
    const StereoBuffer audio = render(goldenCase);
    ASSERT_EQ(static_cast<std::int64_t>(audio.frames()), renderFrames(goldenCase.sampleRate));
    if (writing) {
        writeReference(goldenCase, audio);
        return;
    }

    const std::filesystem::path path = referencePath(goldenCase);
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "no reference " << path.string()
                      << "; a new case gets one with PLINKWELL_GOLDEN=write";
    std::string error;
    const std::optional<GoldenReference> reference = read(file, error);
    ASSERT_TRUE(reference) << path.string() << ": " << error;
    ASSERT_EQ(reference->caseName, goldenCase.name) << path.string();
    ASSERT_EQ(reference->sampleRate, goldenCase.sampleRate) << path.string();
    ASSERT_EQ(reference->blockSize, goldenCase.blockSize) << path.string();

    const std::optional<std::string> difference = compare(*reference, audio);
    if (difference)
        ADD_FAILURE() << goldenCase.name << " (program " << goldenCase.program << ", "
                      << goldenCase.sampleRate << " Hz, blocks of " << goldenCase.blockSize
                      << ") no longer renders as recorded in " << path.string() << ":\n"
                      << *difference;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenAudio, ::testing::ValuesIn(goldenCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace plinkwell::golden
