// Proves that a fault inside the DLL under wine fails a test with its address: this program
// makes the plug-in read through an output pointer that points nowhere, and ctest passes
// only when the fault report (tests/windows/TestMain.cpp) names an access violation at an
// address inside Plinkwell.dll. It is never part of a normal test binary.

#include "hosting/EventListPlayer.h"
#include "hosting/PluginInstance.h"
#include "hosting/PluginLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace plinkwell {
namespace {

TEST(FaultReport, AFaultInsideTheDllEndsTheProgramWithItsAddress) {
    const char* path = std::getenv("PLINKWELL_LIBRARY");
    ASSERT_NE(path, nullptr);
    PluginLibrary library(path);
    ASSERT_TRUE(library.loaded()) << library.error();
    auto instance = PluginInstance::create(library);
    ASSERT_NE(instance, nullptr);
    instance->start(44100.0f, 64);
    // A sounding note, so the block is really rendered.
    EventList notes;
    notes.add(noteOnEvent(0, 60, 100).midi, 0);
    instance->processEvents(notes.get());

    // Channel pointers at an address no process maps: the accumulating render faults in
    // the plug-in's own loop as it adds into the first output sample.
    float silence[64] = {};
    float* inputs[2] = {silence, silence};
    auto* nowhere = reinterpret_cast<float*>(static_cast<std::uintptr_t>(16));
    float* outputs[2] = {nowhere, nowhere};
    AEffect* effect = instance->effect();
    effect->process(effect, inputs, outputs, 64);
    FAIL() << "the plug-in wrote to address 16 without a fault";
}

} // namespace
} // namespace plinkwell
