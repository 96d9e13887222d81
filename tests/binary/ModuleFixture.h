#pragma once
// Shared ground for the tests that drive the built Plinkwell.so as a host does: the module,
// loaded once per process from the path in PLINKWELL_LIBRARY, a fresh instance per test,
// started at 44.1 kHz, and a few helpers to play events and inspect audio.

#include "engine/ParameterIndex.h"
#include "hosting/EventListPlayer.h"
#include "hosting/PluginInstance.h"
#include "hosting/PluginLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace plinkwell::testing {

constexpr float defaultSampleRate = 44100.0f;
constexpr VstInt32 defaultBlockSize = 512;
constexpr int programCount = 32;
constexpr int parameterCount = 38;
constexpr int firstInitProgram = 8;

// The module under test, loaded on first use and kept for the whole process.
inline PluginLibrary& pluginLibrary() {
    static PluginLibrary library([] {
        const char* path = std::getenv("PLINKWELL_LIBRARY");
        return std::string(path != nullptr ? path : "");
    }());
    return library;
}

// Creates an instance on a thread of its own. Each voice's noise table continues the
// calling thread's pseudo-random sequence, so an instance built after other work on the
// same thread sounds slightly different; a fresh thread starts every instance from the same
// state, which lets tests compare two instances sample for sample.
inline std::unique_ptr<PluginInstance> loadInstance(const HostOptions& options = {}) {
    LoadReport report;
    std::unique_ptr<PluginInstance> instance;
    std::thread([&] {
        instance = PluginInstance::create(pluginLibrary(), options, &report);
    }).join();
    EXPECT_NE(instance, nullptr) << "could not create an instance of '" << pluginLibrary().path()
                                 << "': " << report.error;
    return instance;
}

// Index of the first sample that is NaN or infinite in either channel, if any.
inline std::optional<std::size_t> firstNonFinite(const StereoBuffer& buffer) {
    for (std::size_t i = 0; i < buffer.frames(); ++i)
        if (!std::isfinite(buffer.left[i]) || !std::isfinite(buffer.right[i]))
            return i;
    return std::nullopt;
}

// Index of the first sample that is not exactly zero in either channel, if any.
inline std::optional<std::size_t> firstNonZero(const StereoBuffer& buffer, std::size_t from = 0) {
    for (std::size_t i = from; i < buffer.frames(); ++i)
        if (buffer.left[i] != 0.0f || buffer.right[i] != 0.0f)
            return i;
    return std::nullopt;
}

inline float peakLevel(const StereoBuffer& buffer, std::size_t from = 0) {
    float peak = 0.0f;
    for (std::size_t i = from; i < buffer.frames(); ++i)
        peak = std::fmax(peak, std::fmax(std::fabs(buffer.left[i]), std::fabs(buffer.right[i])));
    return peak;
}

// One parameter setting of a test's sound.
struct ParameterValue {
    int index;
    float value;
};

// Turns the current program into one plucked string heard alone: string A only ("Mix" 1
// gives the output string A's signal), no coupling, no body filter, no saturation, no
// modulation, centre pan, full volume, eight voices, a loop low-pass of known pole, and a
// brightness of 0, which plucks one sine cycle, so the tone is nearly a pure fundamental.
// Start from an "Init" program so that every other value is the documented default.
inline std::vector<ParameterValue> singleStringSound(float cutoffA = 0.9f, float gainA = 0.999f) {
    return {
        {param::leakAB, 0.0f},      {param::leakBA, 0.0f},        {param::detuneB, 0.0f},
        {param::bodyType1, 0.0f},   {param::bodyType2, 0.0f},     {param::saturationA, 0.0f},
        {param::saturationB, 0.0f}, {param::lfoAAmp, 0.0f},       {param::lfoBAmp, 0.0f},
        {param::lfoWarpAmp, 0.0f},  {param::quantizeNoise, 0.5f}, {param::mix, 1.0f},
        {param::gainA, gainA},      {param::cutoffA, cutoffA},    {param::randomPan, 0.0f},
        {param::volume, 1.0f},      {param::polyphony, 1.0f},     {param::quality, 0.0f},
        {param::bright, 0.0f},      {param::velToBright, 0.0f},   {param::attack, 0.0f},
    };
}

// Settings under which two renders of the same notes agree even where their voices lived
// different pasts (another block size once meant another wait before a note; now events
// act at their frames, and a stolen voice fades from the note's frame): what runs on
// across notes must not reach a new note's sound, so the LFOs, which keep their phase
// across notes, have depths 0, and "Quality" on refreshes the body's coefficients every
// tick, whatever its lifetime tick count.
inline std::vector<ParameterValue> blockSizeNeutral() {
    return {{param::lfoAAmp, 0.0f},
            {param::lfoBAmp, 0.0f},
            {param::lfoWarpAmp, 0.0f},
            {param::quality, 1.0f}};
}

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("PLINKWELL_LIBRARY"), nullptr)
            << "PLINKWELL_LIBRARY must name the built Plinkwell.so";
        ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error();
        plugin = loadInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->start(defaultSampleRate, defaultBlockSize);
        player = std::make_unique<EventListPlayer>(*plugin, defaultBlockSize);
    }

    void apply(const std::vector<ParameterValue>& values) {
        for (const ParameterValue& setting : values)
            plugin->setParameter(setting.index, setting.value);
    }

    // Selects an "Init" program and shapes it into the single-string sound; then settles
    // the ramped control values with a silent block, so that what follows does not depend
    // on the size of the first block.
    void useSingleString(float cutoffA = 0.9f, float gainA = 0.999f) {
        plugin->setProgram(firstInitProgram);
        apply(singleStringSound(cutoffA, gainA));
        settle();
    }

    // A block of settleFrames while every voice is idle: it sounds nothing and lands the
    // ramped values on their targets (an empty block moves nothing).
    static constexpr int settleFrames = 1;
    void settle() {
        float silence[2][settleFrames] = {};
        float written[2][settleFrames] = {};
        float* inputs[2] = {silence[0], silence[1]};
        float* outputs[2] = {written[0], written[1]};
        plugin->processReplacing(inputs, outputs, settleFrames);
    }

    StereoBuffer render(const std::vector<TimedEvent>& events, std::int64_t frames) {
        StereoBuffer out;
        player->render(events, frames, out);
        return out;
    }

    std::unique_ptr<PluginInstance> plugin;
    std::unique_ptr<EventListPlayer> player;
};

} // namespace plinkwell::testing
