// The plug-in's side of its editor: registering an editor sets the has-editor flag and
// makes the plug-in its owner, and the dispatcher hands the editor opcodes (size query,
// open with the host's display, close, idle, draw, keys, knob mode and the host's wheel
// message) to it with their arguments and its answers. A recording editor stands in.

#include "vst2/AEffEditor.h"
#include "vst2/AudioEffectX.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// Shared by the recording editors, and emptied by the fixture's constructor. Tests outside the
// fixture do not read it.
std::vector<std::string> editorLog;

class RecordingEditor : public AEffEditor {
public:
    // Passing the effect to the base constructor is what registers the editor. From then on the
    // effect owns it, so the tests create editors with new and do not delete them.
    explicit RecordingEditor(AudioEffect* effect, bool* deleted = nullptr)
        : AEffEditor(effect), deleted(deleted) {
        // The fields are in the order top, left, bottom, right, which makes this 851 wide and 311
        // high.
        rect = ERect{0, 0, 311, 851};
    }
    ~RecordingEditor() override {
        if (deleted != nullptr) {
            *deleted = true;
        }
    }
    long getRect(ERect** out) override {
        editorLog.push_back("getRect");
        *out = &rect;
        return 1;
    }
    // Notes the host's display during the call itself, to show that it is already available while
    // the editor opens. The base's open() must still be called, because it stores the window that
    // getSystemWindow() returns.
    long open(void* ptr) override {
        editorLog.push_back("open");
        openedWith = ptr;
        displayAtOpen = getHostDisplay();
        AEffEditor::open(ptr);
        return 1;
    }
    void close() override { editorLog.push_back("close"); }
    void idle() override { editorLog.push_back("idle"); }
    // Keeps the address only, to show that the host's own rectangle arrives and not a copy.
    void draw(ERect* area) override {
        editorLog.push_back("draw");
        drawnArea = area;
    }
    // Copies the key, so that the test can look at it after the call has returned. keyAnswer lets
    // a test choose between used (1) and not used (-1).
    long onKeyDown(VstKeyCode& key) override {
        editorLog.push_back("keyDown");
        lastKey = key;
        return keyAnswer;
    }
    long onKeyUp(VstKeyCode& key) override {
        editorLog.push_back("keyUp");
        lastKey = key;
        return keyAnswer;
    }
    long setKnobMode(int mode) override {
        editorLog.push_back("knobMode " + std::to_string(mode));
        return 1;
    }
    bool onWheel(float distance) override {
        editorLog.push_back("wheel");
        lastWheel = distance;
        return true;
    }

    ERect rect;
    bool* deleted;
    void* openedWith = nullptr;
    void* displayAtOpen = nullptr;
    ERect* drawnArea = nullptr;
    VstKeyCode lastKey{};
    long keyAnswer = 1;
    float lastWheel = 0;
};

class EditorHookupTest : public ::testing::Test {
protected:
    // No host callback is needed, because these tests look only at calls from the host to the
    // plug-in.
    EditorHookupTest() : effect(nullptr, 1, 1) { editorLog.clear(); }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0) {
        AEffect* record = effect.getAeffect();
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }

    AudioEffectX effect;
};

TEST_F(EditorHookupTest, ConstructingAnEditorRegistersItAndSetsTheFlag) {
    // Checked first, so that the flag found afterwards must come from constructing the editor.
    EXPECT_EQ(effect.getAeffect()->flags & effFlagsHasEditor, 0);
    auto* editor = new RecordingEditor(&effect);
    EXPECT_EQ(effect.getEditor(), editor);
    EXPECT_NE(effect.getAeffect()->flags & effFlagsHasEditor, 0);
}

TEST(EditorOwnership, ThePluginDeletesItsEditor) {
    bool deleted = false;
    {
        AudioEffectX effect(nullptr, 1, 1);
        // The pointer is dropped on purpose: the effect deletes the editor at the end of the inner
        // block, while the bool outside it survives to be checked.
        new RecordingEditor(&effect, &deleted);
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}

TEST_F(EditorHookupTest, SizeQueryWritesTheEditorsRectangleIntoTheHostsPointer) {
    auto* editor = new RecordingEditor(&effect);
    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 1);
    // The host receives the address of the editor's own member, so the rectangle is valid only
    // while the editor exists. ASSERT guards the reads below.
    ASSERT_EQ(rect, &editor->rect);
    EXPECT_EQ(rect->right, 851);
    EXPECT_EQ(rect->bottom, 311);
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, nullptr), 0) << "no place to write to";
}

TEST_F(EditorHookupTest, OpenPassesTheParentWindowAndTheHostsDisplay) {
    auto* editor = new RecordingEditor(&effect);
    int parent = 0;
    int display = 0;
    // The display travels in value and the parent window in ptr. Two unrelated addresses stand in
    // for them, so mixing them up would fail; neither is read as a real handle.
    EXPECT_EQ(dispatch(effEditOpen, 0, reinterpret_cast<VstIntPtr>(&display), &parent), 1);
    EXPECT_EQ(editor->openedWith, &parent);
    EXPECT_EQ(editor->displayAtOpen, &display);
    EXPECT_EQ(editor->getSystemWindow(), &parent);
}

TEST_F(EditorHookupTest, CloseIdleAndDrawReachTheEditorAndAnswerZero) {
    auto* editor = new RecordingEditor(&effect);
    ERect area{1, 2, 3, 4};
    // idle, draw and close return nothing, so the 0 is the dispatcher's own and the log must show
    // that they ran.
    EXPECT_EQ(dispatch(effEditIdle), 0);
    EXPECT_EQ(dispatch(effEditDraw, 0, 0, &area), 0);
    EXPECT_EQ(dispatch(effEditClose), 0);
    EXPECT_EQ(editorLog, (std::vector<std::string>{"idle", "draw", "close"}));
    EXPECT_EQ(editor->drawnArea, &area);
}

TEST_F(EditorHookupTest, KeysCarryCharacterVirtualKeyAndModifiersAndAnswerWhetherUsed) {
    auto* editor = new RecordingEditor(&effect);
    // The character comes in index, the virtual key in value and the modifier bits as a float in
    // opt, which holds such small whole numbers exactly.
    EXPECT_EQ(dispatch(effEditKeyDown, 'x', VKEY_UP, nullptr, MODIFIER_SHIFT), 1);
    EXPECT_EQ(editor->lastKey.character, 'x');
    EXPECT_EQ(editor->lastKey.virt, VKEY_UP);
    EXPECT_EQ(editor->lastKey.modifier, MODIFIER_SHIFT);
    // The editor answers -1 for a key it did not use, which the host must see as 0 and not as a
    // non-zero result.
    editor->keyAnswer = -1;
    EXPECT_EQ(dispatch(effEditKeyUp, 0, VKEY_LEFT, nullptr, MODIFIER_ALTERNATE | MODIFIER_CONTROL),
              0);
    EXPECT_EQ(editor->lastKey.virt, VKEY_LEFT);
    EXPECT_EQ(editor->lastKey.modifier, MODIFIER_ALTERNATE | MODIFIER_CONTROL);
    EXPECT_EQ(editorLog, (std::vector<std::string>{"keyDown", "keyUp"}));
}

TEST_F(EditorHookupTest, ModifierFloatsOutsideAByteGiveNoModifiers) {
    auto* editor = new RecordingEditor(&effect);
    // Values just below and just above 0 to 255, one too large for a 32-bit integer, and NaN.
    // Converting a float that does not fit the integer type is undefined in C++, so the range has
    // to be checked before the conversion.
    const float strange[] = {-1.0f, 256.0f, 1e10f, std::numeric_limits<float>::quiet_NaN()};
    for (float opt : strange) {
        // Starts with all eight bits set, so that the 0 below must have been written by this call.
        editor->lastKey.modifier = 0xff;
        dispatch(effEditKeyDown, 0, VKEY_UP, nullptr, opt);
        EXPECT_EQ(editor->lastKey.modifier, 0) << "opt " << opt;
        // A strange modifier value costs only the modifiers; the key itself must still arrive.
        EXPECT_EQ(editor->lastKey.virt, VKEY_UP) << "opt " << opt;
    }
}

TEST_F(EditorHookupTest, KnobModeAndTheHostsWheelMessageReachTheEditor) {
    auto* editor = new RecordingEditor(&effect);
    EXPECT_EQ(dispatch(effSetEditKnobMode, 0, 2), 1);
    // The wheel message is recognised by index and value together, and the distance comes in opt.
    const VstInt32 wheelIndex = fourCharCode('s', 't', 'C', 'A');
    const VstIntPtr wheelValue = fourCharCode('W', 'h', 'e', 'e');
    EXPECT_EQ(dispatch(effVendorSpecific, wheelIndex, wheelValue, nullptr, -1.0f), 1);
    EXPECT_EQ(editor->lastWheel, -1.0f);
    // Other vendor-specific calls are not the wheel.
    EXPECT_EQ(dispatch(effVendorSpecific, wheelIndex, 0, nullptr, 1.0f), 0);
    // A single "wheel" entry shows that the call with the right index but value 0 did not reach
    // the editor.
    EXPECT_EQ(editorLog, (std::vector<std::string>{"knobMode 2", "wheel"}));
}

TEST_F(EditorHookupTest, WithoutAnEditorEveryEditorOpcodeAnswersZero) {
    const VstInt32 wheelIndex = fourCharCode('s', 't', 'C', 'A');
    const VstIntPtr wheelValue = fourCharCode('W', 'h', 'e', 'e');
    ERect* rect = nullptr;
    EXPECT_EQ(dispatch(effEditGetRect, 0, 0, &rect), 0);
    EXPECT_EQ(rect, nullptr);
    for (VstInt32 opcode : {effEditOpen, effEditClose, effEditIdle, effEditDraw, effEditKeyDown,
                            effEditKeyUp, effSetEditKnobMode}) {
        // The arguments are not zero, so the 0 that comes back cannot be one of them handed
        // through.
        EXPECT_EQ(dispatch(opcode, 'a', 1), 0) << "opcode " << opcode;
    }
    EXPECT_EQ(dispatch(effVendorSpecific, wheelIndex, wheelValue, nullptr, 1.0f), 0);
}

TEST(EditorBase, PostedUpdateRunsOnceAtTheNextIdleAndDefaultsAnswerUnused) {
    // Overrides update() alone, so the other answers checked below are those of the base editor.
    class CountingEditor : public AEffEditor {
    public:
        using AEffEditor::AEffEditor;
        void update() override { ++updates; }
        int updates = 0;
    };
    AudioEffectX effect(nullptr, 1, 1);
    auto* editor = new CountingEditor(&effect);
    editor->idle();
    EXPECT_EQ(editor->updates, 0);
    // Asks for an update without running it. The first idle() carries it out and drops the
    // request, so the second finds nothing to do and the count stays at 1.
    editor->postUpdate();
    editor->idle();
    editor->idle();
    EXPECT_EQ(editor->updates, 1);
    ERect* rect = reinterpret_cast<ERect*>(&effect); // anything but null
    EXPECT_EQ(editor->getRect(&rect), 0);
    // The base has no rectangle to offer and must overwrite the pointer with null, so that a host
    // does not go on to use a stale address.
    EXPECT_EQ(rect, nullptr);
    VstKeyCode key{};
    EXPECT_EQ(editor->onKeyDown(key), -1);
    EXPECT_FALSE(editor->onWheel(1));
    int parent = 0;
    // The base answers 0 but still remembers the parent window, which editors that call it from
    // their own open() rely on.
    EXPECT_EQ(editor->open(&parent), 0);
    EXPECT_EQ(editor->getSystemWindow(), &parent);
}

} // namespace
