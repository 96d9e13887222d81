// What the editor costs, measured through the built module as a host sees it:
//   - a parameter change from a thread other than the window's (host automation, or the
//     audio thread's MIDI controllers), with the editor closed and with it open: the open
//     editor only marks the change, so the two should cost about the same;
//   - the idle that follows a program change, which shows all 38 new values (control
//     values, display strings, redraw of the dirty views into the window's image).
// The editor is opened without a parent window (the headless window), on a thread of its
// own, so the benchmark's thread is "another thread" to it.

#include "hosting/PluginInstance.h"
#include "hosting/PluginLibrary.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

namespace {

constexpr int parameterCount = 38;
constexpr int factoryPrograms = 8;

plinkwell::PluginLibrary& library() {
    static plinkwell::PluginLibrary module(PLINKWELL_LIBRARY);
    return module;
}

std::unique_ptr<plinkwell::PluginInstance> makeInstance(bool openEditor) {
    plinkwell::HostOptions options;
    options.recordCalls = false;
    auto instance = plinkwell::PluginInstance::create(library(), options);
    if (instance == nullptr)
        return nullptr;
    instance->open();
    if (openEditor) {
        std::thread([&] {
            instance->dispatch(effEditOpen);
            instance->dispatch(effEditDraw); // the first paint
        }).join();
    }
    return instance;
}

void setParameterFromAnotherThread(benchmark::State& state) {
    const bool editorOpen = state.range(0) != 0;
    auto instance = makeInstance(editorOpen);
    if (instance == nullptr) {
        state.SkipWithError("cannot load the module");
        return;
    }
    int index = 0;
    float value = 0.0f;
    for (auto _ : state) {
        instance->setParameter(index, value);
        index = index + 1 == parameterCount ? 0 : index + 1;
        value = value >= 1.0f ? 0.0f : value + 0.01f;
    }
    state.SetLabel(editorOpen ? "editor open" : "editor closed");
    if (editorOpen)
        instance->dispatch(effEditClose);
}
BENCHMARK(setParameterFromAnotherThread)->Arg(0)->Arg(1);

void idleAfterProgramChange(benchmark::State& state) {
    auto instance = makeInstance(true);
    if (instance == nullptr) {
        state.SkipWithError("cannot load the module");
        return;
    }
    int program = 0;
    for (auto _ : state) {
        state.PauseTiming();
        program = (program + 1) % factoryPrograms;
        instance->setProgram(program);
        state.ResumeTiming();
        instance->dispatch(effEditIdle);
    }
    instance->dispatch(effEditClose);
}
BENCHMARK(idleAfterProgramChange)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
