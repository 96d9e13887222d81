// The editor base: the size query, the update that open and setParameter post and idle
// runs once, the process-wide knob mode, keys and wheel without a frame, and the idle
// work inside drag loops: rate-limited by the window's clock and followed by the host's
// idle, without re-entering idle from inside the host's idle.

#include "KitFixture.h"

using kittest::hostCalls;

namespace {

class EditorTest : public ::testing::Test {
protected:
    EditorTest() : editor(new kittest::TestEditor(&effect, CRect(0, 0, 851, 311))) {}
    void TearDown() override { editor->setKnobMode(kCircularMode); }

    long hostIdles() const {
        long count = 0;
        for (const kittest::HostCall& call : hostCalls()) {
            count += call.opcode == audioMasterIdle ? 1 : 0;
        }
        return count;
    }

    kittest::RecordingEffect effect;
    kittest::TestEditor* editor; // owned by the effect
};

TEST_F(EditorTest, RegistersWithThePluginAndAnswersTheSizeBeforeOpen) {
    EXPECT_EQ(effect.getEditor(), editor);
    EXPECT_NE(effect.getAeffect()->flags & effFlagsHasEditor, 0);
    ERect* rect = nullptr;
    EXPECT_EQ(editor->getRect(&rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 851);
    EXPECT_EQ(rect->bottom - rect->top, 311);
}

TEST_F(EditorTest, OpenPostsAnUpdateThatTheNextIdleRunsOnce) {
    editor->open(nullptr);
    EXPECT_EQ(editor->updates, 0);
    editor->idle();
    EXPECT_EQ(editor->updates, 1);
    editor->idle();
    EXPECT_EQ(editor->updates, 1);
    editor->setParameter(3, 0.5f);
    editor->idle();
    EXPECT_EQ(editor->updates, 2);
}

TEST_F(EditorTest, KnobModeIsSharedByEveryEditorInTheProcess) {
    kittest::RecordingEffect other;
    auto* second = new kittest::TestEditor(&other);
    EXPECT_EQ(editor->setKnobMode(kLinearMode), 1);
    EXPECT_EQ(AEffGUIEditor::getKnobMode(), kLinearMode);
    second->open(nullptr);
    EXPECT_EQ(second->getFrame()->getKnobMode(), kLinearMode);
}

TEST_F(EditorTest, KeysAndWheelAreUnusedWithoutAFrame) {
    VstKeyCode key{0, VKEY_UP, 0};
    EXPECT_EQ(editor->onKeyDown(key), -1);
    EXPECT_EQ(editor->onKeyUp(key), -1);
    EXPECT_FALSE(editor->onWheel(1));
}

TEST_F(EditorTest, DoIdleStuffIdlesAtMostOncePerHundredMillisecondsOfTheWindowClock) {
    editor->open(nullptr);
    plinkwell::HeadlessWindow& window = editor->window();
    hostCalls().clear();
    editor->doIdleStuff(); // t = 0: the first call idles
    EXPECT_EQ(hostIdles(), 1);
    EXPECT_EQ(window.pumpCalls(), 1);
    EXPECT_EQ(window.totalSlept(), 0u);
    // Too soon: each call waits 4 ms and gives up while the deadline is more than 50 ms away.
    editor->doIdleStuff();
    EXPECT_EQ(window.totalSlept(), 4u);
    EXPECT_EQ(hostIdles(), 1);
    window.advanceClock(40); // t = 44: deadline 100 is 56 away, then 52 after the wait
    editor->doIdleStuff();
    EXPECT_EQ(hostIdles(), 1);
    EXPECT_EQ(window.ticks(), 48u);
    editor->doIdleStuff(); // t = 52 after the wait: within 50 ms, so it goes ahead
    EXPECT_EQ(hostIdles(), 2);
    EXPECT_EQ(window.pumpCalls(), 2);
    window.advanceClock(200); // long past the next deadline: no wait at all
    const unsigned long slept = window.totalSlept();
    editor->doIdleStuff();
    EXPECT_EQ(hostIdles(), 3);
    EXPECT_EQ(window.totalSlept(), slept);
}

TEST_F(EditorTest, DoIdleStuffRedrawsDirtyViews) {
    editor->open(nullptr);
    CFrame* frame = editor->getFrame();
    auto* view = new CView(CRect(0, 0, 10, 10));
    frame->addView(view);
    frame->draw();
    view->setDirty();
    editor->doIdleStuff();
    EXPECT_FALSE(view->isDirty());
}

TEST_F(EditorTest, HostsRepaintRequestRedrawsTheAreaItNamesOrTheWholeWindow) {
    constexpr CColor kBackdrop{128, 128, 128, 0};
    editor->open(nullptr);
    CFrame* frame = editor->getFrame();
    auto* backdrop = new CBitmap(851, 311);
    for (long y = 0; y < 311; ++y) {
        for (long x = 0; x < 851; ++x) {
            backdrop->setPixel(x, y, kBackdrop);
        }
    }
    frame->setBackground(backdrop);
    backdrop->forget();
    CDrawContext* backing = frame->backingContext();
    const auto spoil = [&] {
        backing->setFillColor(kBlackCColor);
        backing->fillRect(CRect(-1, -1, 851, 311));
    };
    // ERect holds top, left, bottom, right: the area x 100..299, y 10..49.
    spoil();
    ERect area{10, 100, 50, 300};
    editor->draw(&area);
    EXPECT_EQ(kittest::inkBounds(*backing, kBlackCColor), CRect(100, 10, 300, 50));
    spoil();
    editor->draw(nullptr);
    EXPECT_EQ(kittest::inkBounds(*backing, kBlackCColor), CRect(0, 0, 851, 311));
}

// A host whose idle callback idles the editor again, as some hosts do.
AEffGUIEditor* reenteringEditor = nullptr;
int reentrantIdles = 0;

VstIntPtr VSTCALLBACK reenteringHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterIdle && reenteringEditor != nullptr) {
        ++reentrantIdles;
        reenteringEditor->idle();
    }
    return 0;
}

class CountingFrameEditor : public kittest::TestEditor {
public:
    using kittest::TestEditor::TestEditor;
    void update() override {
        ++updates;
        postUpdate(); // always more to do
    }
};

TEST(EditorIdle, IsNotReenteredFromTheHostsIdle) {
    kittest::ControlledEffect effect(reenteringHost, 1, 1);
    auto* editor = new CountingFrameEditor(&effect);
    reenteringEditor = editor;
    editor->open(nullptr);
    editor->doIdleStuff();
    EXPECT_EQ(reentrantIdles, 1);
    EXPECT_EQ(editor->updates, 1) << "the idle called from inside the host's idle did nothing";
    reenteringEditor = nullptr;
}

TEST_F(EditorTest, GestureEdgesFromTheFrameReachTheHostThroughThePlugin) {
    editor->open(nullptr);
    hostCalls().clear();
    editor->getFrame()->beginEdit(7);
    editor->getFrame()->endEdit(7);
    ASSERT_EQ(hostCalls().size(), 2u);
    EXPECT_EQ(hostCalls()[0].opcode, audioMasterBeginEdit);
    EXPECT_EQ(hostCalls()[0].index, 7);
    EXPECT_EQ(hostCalls()[1].opcode, audioMasterEndEdit);
    EXPECT_EQ(hostCalls()[1].index, 7);
}

TEST_F(EditorTest, ForwardsTheHostsWheelToTheFrameAtTheCurrentPointer) {
    editor->open(nullptr);
    CFrame* frame = editor->getFrame();
    kittest::RecordingListener listener;
    auto* knob = new CKnob(CRect(10, 10, 50, 50), &listener, 1, nullptr, nullptr, CPoint());
    knob->setValue(0.5f);
    frame->addView(knob);
    editor->window().setPointer(CPoint(30, 30));
    EXPECT_TRUE(editor->onWheel(-1));
    EXPECT_NEAR(knob->getValue(), 0.4f, 1e-6f);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_TRUE(listener.calls[0].hadContext);
    editor->window().setPointer(CPoint(80, 80));
    EXPECT_FALSE(editor->onWheel(-1)) << "no view under the pointer";
}

} // namespace

// A close from another thread abandons the pointer first, so a drag loop on the window's
// thread reads the buttons as released and ends; the next open reads them again.
TEST_F(EditorTest, AnAbandonedPointerReadsNoButtonsUntilTheNextOpen) {
    editor->open(nullptr);
    CFrame* frame = editor->getFrame();
    ASSERT_NE(frame, nullptr);
    kittest::headless(*frame).setPointer(CPoint(10, 10), kLButton | kShift);
    EXPECT_EQ(frame->readMouseButtons(), kLButton | kShift);
    editor->abandonPointer();
    EXPECT_EQ(frame->readMouseButtons(), 0);
    editor->close();
    editor->open(nullptr);
    frame = editor->getFrame();
    kittest::headless(*frame).setPointer(CPoint(10, 10), kLButton);
    EXPECT_EQ(frame->readMouseButtons(), kLButton);
}
