// Proves that a fault inside the DLL under wine fails a test with its address: each case
// makes the plug-in fault, in its audio loop (an output pointer that points nowhere) or in
// its editor's window procedure (called back from inside the host's message dispatch, run
// in an X server by the window tests), and ctest passes only when the fault report
// (tests/windows/TestMain.cpp, the main of every Windows test program) names an access
// violation at an address inside Plinkwell.dll. One case per run, as the first fault ends
// the program; never part of a normal test binary.

#include "tests/binary/ModuleFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

namespace plinkwell {
namespace {

TEST(FaultReport, AFaultInsideTheDllEndsTheProgramWithItsAddress) {
    ASSERT_TRUE(testing::pluginLibrary().loaded()) << testing::pluginLibrary().error();
    auto instance = testing::loadInstance();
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

// A fault in the DLL's window procedure, which Windows calls back from inside the host's
// own message dispatch: the editor's window is given a window record that points nowhere,
// and the next message it is sent makes the procedure read through it.
TEST(FaultReport, AFaultInTheEditorsWindowProcedureEndsTheProgramWithItsAddress) {
    ASSERT_TRUE(testing::pluginLibrary().loaded()) << testing::pluginLibrary().error();
    auto instance = testing::loadInstance();
    ASSERT_NE(instance, nullptr);
    instance->open();
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 900, 400, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent, nullptr);
    ASSERT_EQ(instance->dispatch(effEditOpen, 0, 0, parent), 1);
    HWND editorWindow = GetWindow(parent, GW_CHILD);
    ASSERT_NE(editorWindow, nullptr);
    SetWindowLongPtrW(editorWindow, GWLP_USERDATA, static_cast<LONG_PTR>(16));
    SendMessageW(editorWindow, WM_TIMER, 1, 0);
    FAIL() << "the editor's window procedure ran on a record at address 16 without a fault";
}

} // namespace
} // namespace plinkwell
