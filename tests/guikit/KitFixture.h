#pragma once
// Small helpers shared by the kit's tests: a frame on the headless window, a listener and
// a plug-in that record what reaches them, and pixel checks that report the first
// mismatch.

#include "guikit/HeadlessWindow.h"
#include "guikit/Kit.h"
#include "guikit/headless/CreateHeadlessWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Readable values in gtest's messages.
inline void PrintTo(const CRect& r, std::ostream* out) {
    *out << '(' << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ')';
}
inline void PrintTo(const CPoint& p, std::ostream* out) {
    *out << '(' << p.h << ", " << p.v << ')';
}
inline void PrintTo(const CColor& c, std::ostream* out) {
    *out << '(' << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ')';
}

namespace kittest {

inline std::string describe(const CColor& c) {
    std::ostringstream text;
    text << '(' << int(c.red) << ',' << int(c.green) << ',' << int(c.blue) << ')';
    return text.str();
}

inline std::string describe(const CRect& r) {
    std::ostringstream text;
    text << '(' << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << ')';
    return text.str();
}

// Checks every pixel of `context` against `expected(x, y)` and reports the first that
// differs, with its position.
inline ::testing::AssertionResult pixelsMatch(const CDrawContext& context,
                                              const std::function<CColor(long, long)>& expected) {
    for (long y = 0; y < context.getHeight(); ++y) {
        for (long x = 0; x < context.getWidth(); ++x) {
            const CColor want = expected(x, y);
            const CColor got = context.getPixel(x, y);
            if (want != got) {
                return ::testing::AssertionFailure()
                       << "first mismatch at (" << x << ", " << y << "): expected "
                       << describe(want) << ", got " << describe(got);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The smallest rectangle (right/bottom exclusive) holding every pixel that is not
// `background`; empty when there is none.
inline CRect inkBounds(const CDrawContext& context, const CColor& background) {
    CRect bounds(context.getWidth(), context.getHeight(), -1, -1);
    bool any = false;
    for (long y = 0; y < context.getHeight(); ++y) {
        for (long x = 0; x < context.getWidth(); ++x) {
            if (context.getPixel(x, y) != background) {
                any = true;
                bounds.left = std::min(bounds.left, x);
                bounds.top = std::min(bounds.top, y);
                bounds.right = std::max(bounds.right, x + 1);
                bounds.bottom = std::max(bounds.bottom, y + 1);
            }
        }
    }
    return any ? bounds : CRect();
}

struct Notification {
    CControl* control;
    float value;
    bool hadContext;
};

// Records every valueChanged call with the value at that moment.
class RecordingListener : public CControlListener {
public:
    void valueChanged(CDrawContext* context, CControl* control) override {
        calls.push_back({control, control->getValue(), context != nullptr});
    }
    std::vector<Notification> calls;
};

// Host calls that the plug-in made, opcode and index.
struct HostCall {
    VstInt32 opcode;
    VstInt32 index;
};

inline std::vector<HostCall>& hostCalls() {
    static std::vector<HostCall> calls;
    return calls;
}

inline VstIntPtr VSTCALLBACK recordingHost(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr,
                                           void*, float) {
    hostCalls().push_back({opcode, index});
    return 1;
}

// A plug-in that is its editor's controller, as a VST 2 plug-in is: each of the
// controller's operations is the AudioEffect's own, so what the editor base asks of its
// controller reaches the host callback.
class ControlledEffect : public AudioEffect, public plinkwell::EditController {
public:
    ControlledEffect(audioMasterCallback host, VstInt32 programs, VstInt32 parameters)
        : AudioEffect(host, programs, parameters) {}

    int parameterCount() const override { return numParams; }
    float parameterValue(int index) override { return getParameter(index); }
    // The kit's tests show no texts.
    void parameterDisplay(int, char* text, std::size_t capacity) override {
        noText(text, capacity);
    }
    void parameterUnit(int, char* text, std::size_t capacity) override { noText(text, capacity); }
    void beginParameterEdit(int index) override { beginEdit(index); }
    void performParameterEdit(int index, float value) override {
        setParameterAutomated(index, value);
    }
    void endParameterEdit(int index) override { endEdit(index); }
    int programCount() override { return numPrograms; }
    int currentProgram() override { return getProgram(); }
    void programName(int, char* text, std::size_t capacity) override { noText(text, capacity); }
    void hostIdle() override { masterIdle(); }

private:
    static void noText(char* text, std::size_t capacity) {
        if (capacity > 0)
            text[0] = '\0';
    }
};

// A plug-in with the recording host callback.
class RecordingEffect : public ControlledEffect {
public:
    RecordingEffect() : ControlledEffect(recordingHost, 1, 4) { hostCalls().clear(); }
};

// An editor that opens a frame of the given size on the headless window and can run
// code when its update runs.
class TestEditor : public AEffGUIEditor {
public:
    explicit TestEditor(ControlledEffect* effect, CRect size = CRect(0, 0, 200, 100))
        : AEffGUIEditor(effect, *effect, plinkwell::createHeadlessWindow), size(size) {
        rect = ERect{static_cast<VstInt16>(size.top), static_cast<VstInt16>(size.left),
                     static_cast<VstInt16>(size.bottom), static_cast<VstInt16>(size.right)};
    }
    ~TestEditor() override { close(); }

    long open(void* ptr) override {
        AEffGUIEditor::open(ptr);
        frame = new CFrame(size, ptr, this, windowFactory());
        return 1;
    }
    void close() override {
        delete frame;
        frame = nullptr;
    }
    void update() override { ++updates; }

    plinkwell::HeadlessWindow& window() {
        return *dynamic_cast<plinkwell::HeadlessWindow*>(frame->platformWindow());
    }

    CRect size;
    int updates = 0;
};

inline plinkwell::HeadlessWindow& headless(CFrame& frame) {
    return *dynamic_cast<plinkwell::HeadlessWindow*>(frame.platformWindow());
}

} // namespace kittest
