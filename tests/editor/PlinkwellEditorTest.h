#pragma once
// Shared ground for the editor's headless tests: the real instrument object built with a
// host callback that records what the plug-in tells the host, its editor, and the editor
// opened without a parent window (the kit's headless window, with a scripted pointer).

#include "editor/PlinkwellEditor.h"
#include "guikit/HeadlessWindow.h"
#include "plugin/PlinkwellPluginWithEditor.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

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

struct HostMessage {
    VstInt32 opcode;
    VstInt32 index;
    float opt;
};

// What the plug-ins of this process sent to the host, oldest first. The plug-in may call
// from any thread, so the record is guarded.
class HostRecord {
public:
    static HostRecord& instance() {
        static HostRecord record;
        return record;
    }
    void add(const HostMessage& message) {
        std::function<void(const HostMessage&)> hook;
        {
            std::lock_guard lock(mutex);
            messages.push_back(message);
            hook = onMessage;
        }
        if (hook)
            hook(message);
    }
    // Called, on the plug-in's calling thread, for every message after it is recorded.
    void setHook(std::function<void(const HostMessage&)> hook) {
        std::lock_guard lock(mutex);
        onMessage = std::move(hook);
    }
    std::vector<HostMessage> take() {
        std::lock_guard lock(mutex);
        return std::exchange(messages, {});
    }
    // The messages with one of the editor's opcodes: automation and gesture edges.
    std::vector<HostMessage> takeEditing() {
        std::vector<HostMessage> editing;
        for (const HostMessage& m : take())
            if (m.opcode == audioMasterAutomate || m.opcode == audioMasterBeginEdit ||
                m.opcode == audioMasterEndEdit)
                editing.push_back(m);
        return editing;
    }

private:
    std::mutex mutex;
    std::vector<HostMessage> messages;
    std::function<void(const HostMessage&)> onMessage;
};

inline VstIntPtr VSTCALLBACK recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr,
                                           void*, float opt) {
    HostRecord::instance().add({opcode, index, opt});
    return opcode == audioMasterVersion ? 2400 : 0;
}

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        plugin = std::make_unique<PlinkwellPluginWithEditor>(recordingHost);
        editor = plugin->plinkwellEditor();
        ASSERT_NE(editor, nullptr);
        HostRecord::instance().take();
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
        HostRecord::instance().setHook(nullptr);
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

    std::unique_ptr<PlinkwellPluginWithEditor> plugin;
    PlinkwellEditor* editor = nullptr;
};

} // namespace plinkwell::testing
