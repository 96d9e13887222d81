#pragma once
// Shared ground for the editor's headless tests: the real instrument object built with the
// tests' in-process host, which records what the plug-in tells the host, its editor, and the
// editor opened without a parent window (the kit's headless window, with a scripted pointer).

#include "editor/PlinkwellEditor.h"
#include "guikit/HeadlessWindow.h"
#include "guikit/headless/CreateHeadlessWindow.h"
#include "plugin/PlinkwellPluginWithEditor.h"
#include "tests/support/InProcessHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace plinkwell::testing {

// The thread sanitizer's runtime defines operator new itself, so a build under it cannot
// replace it: nothing is counted there and no failure can be injected.
#if defined(__SANITIZE_THREAD__)
#define PLINKWELL_TESTS_REPLACE_NEW 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PLINKWELL_TESTS_REPLACE_NEW 0
#endif
#endif
#ifndef PLINKWELL_TESTS_REPLACE_NEW
#define PLINKWELL_TESTS_REPLACE_NEW 1
#endif
constexpr bool allocationsCounted = PLINKWELL_TESTS_REPLACE_NEW;

// Requests made to operator new by the calling thread so far (this binary replaces it,
// where allocationsCounted).
extern thread_local long allocationsOnThisThread;

constexpr int editorParameterCount = 38;
constexpr int editorWidth = 851;
constexpr int editorHeight = 311;

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = host.create<PlinkwellPluginWithEditor>(createHeadlessWindow);
        editor = plugin->plinkwellEditor();
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        if (editor != nullptr) {
            // The knob mode is one value for the whole process: leave the host's default.
            editor->setKnobMode(kCircularMode);
            if (editor->isOpen())
                editor->close();
        }
        editor = nullptr;
        plugin.reset();
    }

    // Opens the editor headless, paints it as a window's first exposure does, and idles
    // once, as a host does after opening.
    void openEditor() {
        ASSERT_EQ(editor->open(nullptr), 1);
        frame()->draw(nullptr);
        editor->idle();
    }
    CFrame* frame() const { return editor->getFrame(); }
    HeadlessWindow& window() const {
        return dynamic_cast<HeadlessWindow&>(*frame()->platformWindow());
    }
    std::string displayOf(int index) const {
        char text[256] = {};
        plugin->getParameterDisplay(index, text);
        return text;
    }
    std::string readoutOf(int index) const {
        ValueDisplay* readout = editor->group(index).display;
        return readout != nullptr ? readout->getText() : std::string();
    }
    float controlValueOf(int index) const { return editor->group(index).control->getValue(); }

    InProcessHost host; // outlives the plug-in
    std::unique_ptr<PlinkwellPluginWithEditor> plugin;
    PlinkwellEditor* editor = nullptr;
};

} // namespace plinkwell::testing
