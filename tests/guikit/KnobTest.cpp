// The knob: where its handle sits for a value (the 40 x 40 knob with inset 8 and a 7 x 7
// handle), and how it follows scripted drags in both modes, the Control-click, the wheel
// and the arrow keys, what reaches its listener, and the gesture edges that reach the
// plug-in's host. The knob sits inside a panel, so every drag also checks the conversion
// to the panel's coordinates.

#include "KitFixture.h"

#include <cmath>

using kittest::HostCall;
using kittest::hostCalls;
using plinkwell::PointerState;

namespace {

constexpr CColor kFaceColour{22, 112, 150, 0};
constexpr CColor kHandleColour{228, 189, 31, 0};
constexpr long kTag = 3;
// Knob rectangle inside the panel, and the panel's place in the frame.
constexpr CRect kKnobRect(10, 20, 50, 60);
constexpr CPoint kPanelOrigin(20, 10);
// Values computed from pixel positions in single precision.
constexpr float kValueTolerance = 1e-5f;

// Redraws the control at once, as the editor does, so that a notification means "the
// value differs from the last one shown".
class DrawingListener : public CControlListener {
public:
    void valueChanged(CDrawContext* context, CControl* control) override {
        values.push_back(control->getValue());
        if (context != nullptr) {
            control->update(context);
        } else {
            control->setDirty(false);
        }
    }
    std::vector<float> values;
};

CBitmap* solidBitmap(long width, long height, const CColor& colour) {
    auto* bitmap = new CBitmap(width, height);
    for (long y = 0; y < height; ++y) {
        for (long x = 0; x < width; ++x) {
            bitmap->setPixel(x, y, colour);
        }
    }
    return bitmap;
}

// The point of the knob at angle `degrees` (counter-clockwise from +x, y up) and
// `distance` pixels from its centre, in frame coordinates.
CPoint atAngle(double degrees, double distance) {
    const double radians = degrees * std::acos(-1.0) / 180.0;
    const double centreX = kPanelOrigin.h + kKnobRect.left + kKnobRect.width() / 2.0;
    const double centreY = kPanelOrigin.v + kKnobRect.top + kKnobRect.height() / 2.0;
    return CPoint(std::lround(centreX + std::cos(radians) * distance),
                  std::lround(centreY - std::sin(radians) * distance));
}

// The value the circular mode gives for an angle outside the dead zone: 225 degrees is
// 0, clockwise through 270 degrees to 1.
float valueAtAngle(double degrees) {
    return static_cast<float>((225.0 - degrees) / 270.0);
}

class KnobTest : public ::testing::Test {
protected:
    void SetUp() override {
        editor = new kittest::TestEditor(&effect, CRect(0, 0, 120, 100));
        editor->open(nullptr);
        frame = editor->getFrame();
        panel = new CViewContainer(
            CRect(kPanelOrigin.h, kPanelOrigin.v, kPanelOrigin.h + 80, kPanelOrigin.v + 80), frame);
        CBitmap* face = solidBitmap(40, 40, kFaceColour);
        CBitmap* handle = solidBitmap(7, 7, kHandleColour);
        knob = new CKnob(kKnobRect, &listener, kTag, face, handle, CPoint(0, 0));
        face->forget();
        handle->forget();
        knob->setInsetValue(8);
        panel->addView(knob);
        frame->addView(panel);
        frame->draw();
        hostCalls().clear();
    }
    void TearDown() override { editor->setKnobMode(kCircularMode); }

    // Presses at `points[0]` with `buttons`, moves through the rest holding them and
    // releases at the last one.
    void drag(const std::vector<CPoint>& points, long buttons = kLButton) {
        std::vector<PointerState> states;
        states.reserve(points.size());
        for (const CPoint& p : points) {
            states.push_back({buttons, p});
        }
        states.push_back({0, points.back()});
        editor->window().script(states);
        CPoint where = points.front();
        frame->mouse(nullptr, where);
    }

    void drawKnobTo(CDrawContext& context) { knob->draw(&context); }

    kittest::RecordingEffect effect;
    kittest::TestEditor* editor = nullptr; // owned by the effect
    CFrame* frame = nullptr;
    CViewContainer* panel = nullptr;
    CKnob* knob = nullptr;
    DrawingListener listener;
};

TEST_F(KnobTest, HandleSitsWhereTheAngleFormulaPutsIt) {
    struct Case {
        float value;
        CPoint centre;  // relative to the knob
        CPoint topLeft; // of the 7 x 7 handle
    };
    // r = 20, r - inset = 12; a = 225 - 270 * value degrees.
    const Case cases[] = {
        {0.0f, {12, 28}, {9, 25}},   {0.25f, {9, 15}, {6, 12}},  {0.5f, {20, 8}, {17, 5}},
        {0.75f, {31, 15}, {28, 12}}, {1.0f, {28, 28}, {25, 25}},
    };
    for (const Case& c : cases) {
        knob->setValue(c.value);
        EXPECT_EQ(knob->valueToPoint(), c.centre) << "value " << c.value;
        COffscreenContext image(nullptr, 60, 70, kBlackCColor);
        drawKnobTo(image);
        // Find the handle's pixels in the drawn picture.
        CRect handle(1000, 1000, -1, -1);
        for (long y = 0; y < image.getHeight(); ++y) {
            for (long x = 0; x < image.getWidth(); ++x) {
                if (image.getPixel(x, y) == kHandleColour) {
                    handle.left = std::min(handle.left, x);
                    handle.top = std::min(handle.top, y);
                    handle.right = std::max(handle.right, x + 1);
                    handle.bottom = std::max(handle.bottom, y + 1);
                }
            }
        }
        const CRect expected(kKnobRect.left + c.topLeft.h, kKnobRect.top + c.topLeft.v,
                             kKnobRect.left + c.topLeft.h + 7, kKnobRect.top + c.topLeft.v + 7);
        EXPECT_EQ(handle, expected) << "value " << c.value << ": " << kittest::describe(handle);
    }
}

TEST(KnobInset, FollowsTheHandleWidthOrIsThreeWithout) {
    CBitmap* handle = new CBitmap(7, 7);
    CKnob* withHandle = new CKnob(CRect(0, 0, 40, 40), nullptr, 0, nullptr, handle, CPoint());
    CKnob* plain = new CKnob(CRect(0, 0, 40, 40), nullptr, 0, nullptr, nullptr, CPoint());
    EXPECT_EQ(withHandle->getInsetValue(), 6); // trunc(7 / 2 + 2.5)
    EXPECT_EQ(plain->getInsetValue(), 3);
    handle->forget();
    withHandle->forget();
    plain->forget();
}

TEST(KnobWithoutHandle, DrawsAWhiteLineWithAGreyShadowBelowLeft) {
    CKnob* knob = new CKnob(CRect(0, 0, 40, 40), nullptr, 0, nullptr, nullptr, CPoint());
    knob->setValue(0.5f); // straight up: centre (20, 20) to (20, 3)
    COffscreenContext image(nullptr, 40, 40, kBlackCColor);
    knob->draw(&image);
    for (long y = 4; y < 20; ++y) {
        EXPECT_EQ(image.getPixel(20, y), kWhiteCColor) << "handle line at y " << y;
        EXPECT_EQ(image.getPixel(19, y + 1), kGreyCColor) << "shadow at y " << y + 1;
    }
    knob->forget();
}

TEST_F(KnobTest, CircularClickJumpsToTheClickedAngle) {
    struct Case {
        double degrees;
        float value;
    };
    const Case cases[] = {{90, 0.5f},
                          {180, valueAtAngle(180)},
                          {0, valueAtAngle(0)},
                          {200, valueAtAngle(200)},
                          {-30, valueAtAngle(-30)}};
    for (const Case& c : cases) {
        knob->setValue(0.25f);
        knob->setDirty(false);
        listener.values.clear();
        drag({atAngle(c.degrees, 14)});
        // The angle is measured from whole pixels, so allow for that rounding.
        EXPECT_NEAR(knob->getValue(), c.value, 0.03f) << c.degrees << " degrees";
        EXPECT_EQ(listener.values.size(), 1u) << c.degrees << " degrees";
    }
}

TEST_F(KnobTest, CircularValueFromPointMatchesTheAngleExactlyOnTheAxes) {
    // Points on the axes through the centre (20, 20) of the knob.
    struct Case {
        CPoint local;
        float value;
    };
    const Case cases[] = {
        {{20, 2}, 0.5f},              // up: 90 degrees
        {{2, 20}, valueAtAngle(180)}, // left
        {{38, 20}, valueAtAngle(0)},  // right
        {{15, 38}, 0.0f},             // dead zone, left of the bottom centre
        {{25, 38}, 1.0f},             // dead zone, right of it
        {{2, 38}, 0.0f},              // exactly 225 degrees: vmin
        {{38, 38}, 1.0f},             // exactly -45 degrees: vmax
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(knob->valueFromPoint(c.local), c.value, kValueTolerance)
            << "(" << c.local.h << ", " << c.local.v << ")";
    }
}

TEST_F(KnobTest, CircularDragHoldsTheEndInsteadOfJumpingAcrossTheDeadZone) {
    knob->setValue(0.5f);
    knob->setDirty(false);
    const CPoint right = atAngle(0, 15);
    const CPoint deadRight = atAngle(-80, 15);
    const CPoint deadLeft = atAngle(-100, 15);
    const CPoint left = atAngle(180, 15);
    drag({right, deadRight, deadLeft, left, right});
    // right, then the dead zone's right half (vmax); crossing to its left half and on to
    // the left side would jump to the other end, so the value holds at vmax until the
    // pointer is back on the right.
    ASSERT_EQ(listener.values.size(), 3u);
    EXPECT_NEAR(listener.values[0], valueAtAngle(0), 0.01f);
    EXPECT_EQ(listener.values[1], 1.0f);
    EXPECT_NEAR(listener.values[2], valueAtAngle(0), 0.01f);
}

TEST_F(KnobTest, CircularDragFromTheLowEndHoldsVmin) {
    knob->setValue(0.5f);
    knob->setDirty(false);
    drag({atAngle(180, 15), atAngle(-100, 15), atAngle(-80, 15), atAngle(0, 15)});
    ASSERT_EQ(listener.values.size(), 2u);
    EXPECT_NEAR(listener.values[0], valueAtAngle(180), 0.01f);
    EXPECT_EQ(listener.values[1], 0.0f);
    EXPECT_EQ(knob->getValue(), 0.0f);
}

TEST_F(KnobTest, LinearDragUpOrRightIncreases200PixelsForTheRange) {
    editor->setKnobMode(kLinearMode);
    struct Case {
        long dx;
        long dy;
        float value;
    };
    const Case cases[] = {{0, -20, 0.6f}, {20, 0, 0.6f},   {10, -10, 0.6f}, {0, 20, 0.4f},
                          {-40, 0, 0.3f}, {0, -150, 1.0f}, {0, 150, 0.0f}};
    for (const Case& c : cases) {
        knob->setValue(0.5f);
        knob->setDirty(false);
        const CPoint start = atAngle(90, 10);
        drag({start, CPoint(start.h + c.dx, start.v + c.dy)});
        EXPECT_NEAR(knob->getValue(), c.value, kValueTolerance) << c.dx << ", " << c.dy;
    }
}

TEST_F(KnobTest, LinearDragWithShiftIsOneAndAHalfTimesFiner) {
    editor->setKnobMode(kLinearMode);
    knob->setValue(0.5f);
    const CPoint start = atAngle(90, 10);
    drag({start, CPoint(start.h, start.v - 30)}, kLButton | kShift);
    EXPECT_NEAR(knob->getValue(), 0.5f + 30.0f / 300.0f, kValueTolerance);
}

TEST_F(KnobTest, LinearDragRebasesWhenShiftChangesSoTheKnobDoesNotJump) {
    editor->setKnobMode(kLinearMode);
    knob->setValue(0.5f);
    knob->setDirty(false);
    const CPoint start = atAngle(90, 10);
    const CPoint up20(start.h, start.v - 20);
    const CPoint up50(start.h, start.v - 50);
    editor->window().script({{kLButton, start},
                             {kLButton, up20},
                             {kLButton | kShift, up20},
                             {kLButton | kShift, up50},
                             {0, up50}});
    CPoint where = start;
    frame->mouse(nullptr, where);
    // 20 pixels at 200 for the range, then 30 more at 300.
    EXPECT_NEAR(knob->getValue(), 0.5f + 0.1f + 0.1f, kValueTolerance);
}

TEST_F(KnobTest, AltInvertsTheHostsKnobMode) {
    // Circular host mode with Alt: linear, so a click at the top does not jump.
    knob->setValue(0.2f);
    const CPoint top = atAngle(90, 14);
    drag({top, CPoint(top.h, top.v - 20)}, kLButton | kAlt);
    EXPECT_NEAR(knob->getValue(), 0.3f, kValueTolerance);
    // Linear host mode with Alt: circular, so the click jumps to the top's 0.5.
    editor->setKnobMode(kLinearMode);
    knob->setValue(0.2f);
    drag({top}, kLButton | kAlt);
    EXPECT_NEAR(knob->getValue(), 0.5f, 0.03f);
}

TEST_F(KnobTest, ControlClickSetsTheDefaultWithoutAGesture) {
    knob->setValue(0.9f);
    knob->setDirty(false);
    drag({atAngle(0, 14)}, kLButton | kControl);
    EXPECT_EQ(knob->getValue(), 0.5f);
    ASSERT_EQ(listener.values.size(), 1u);
    EXPECT_TRUE(hostCalls().empty())
        << "no begin or end of an edit, first opcode " << hostCalls().front().opcode;
    EXPECT_EQ(frame->getEditView(), nullptr);
}

TEST_F(KnobTest, ControlClickAtTheDefaultAlreadyShownCallsNoListener) {
    knob->setValue(0.5f);
    knob->setDirty(false);
    drag({atAngle(0, 14)}, kLButton | kControl);
    EXPECT_TRUE(listener.values.empty());
}

TEST_F(KnobTest, ControlWithAnotherModifierIsADragNotTheDefault) {
    knob->setValue(0.9f);
    drag({atAngle(90, 14)}, kLButton | kControl | kShift);
    EXPECT_NEAR(knob->getValue(), 0.5f, 0.03f) << "jumped to the top's angle";
    ASSERT_FALSE(hostCalls().empty());
    EXPECT_EQ(hostCalls().front().opcode, audioMasterBeginEdit);
}

TEST_F(KnobTest, WithoutTheLeftButtonOrWhenDisabledNothingHappens) {
    knob->setValue(0.25f);
    drag({atAngle(90, 14)}, kRButton);
    EXPECT_EQ(knob->getValue(), 0.25f);
    knob->setMouseEnabled(false);
    drag({atAngle(90, 14)});
    EXPECT_EQ(knob->getValue(), 0.25f);
    EXPECT_TRUE(hostCalls().empty());
}

TEST_F(KnobTest, DragIsAGestureThatReachesThePluginsHostAndLeavesTheKnobTheEditView) {
    drag({atAngle(90, 14), atAngle(45, 14)});
    ASSERT_GE(hostCalls().size(), 2u);
    EXPECT_EQ(hostCalls().front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(hostCalls().front().index, kTag);
    EXPECT_EQ(hostCalls().back().opcode, audioMasterEndEdit);
    EXPECT_EQ(hostCalls().back().index, kTag);
    for (std::size_t i = 1; i + 1 < hostCalls().size(); ++i) {
        EXPECT_EQ(hostCalls()[i].opcode, audioMasterIdle) << "call " << i;
    }
    EXPECT_EQ(frame->getEditView(), knob);
}

TEST_F(KnobTest, AfterADragTheKnobTakesTheArrowKeysAndDropsAreRefused) {
    // A second knob in the same panel, added later, would get the keys first otherwise.
    auto* other = new CKnob(CRect(55, 20, 75, 40), &listener, kTag + 1, nullptr, nullptr, CPoint());
    other->setValue(0.5f);
    panel->addView(other);
    knob->setValue(0.5f);
    drag({atAngle(90, 14)});
    VstKeyCode up{0, VKEY_UP, 0};
    EXPECT_EQ(editor->onKeyDown(up), 1);
    EXPECT_NEAR(knob->getValue(), 0.6f, kValueTolerance);
    EXPECT_EQ(other->getValue(), 0.5f);
    CPoint onPanel(kPanelOrigin.h + 5, kPanelOrigin.v + 5);
    EXPECT_FALSE(frame->onDrop(nullptr, 1, kDropFiles, onPanel));
}

TEST_F(KnobTest, WheelStepsByWheelIncAndATenthWithShift) {
    struct Case {
        float distance;
        long buttons;
        float value;
    };
    const Case cases[] = {{1, 0, 0.6f},        {-1, 0, 0.4f}, {1, kShift, 0.51f},
                          {-2, kShift, 0.48f}, {10, 0, 1.0f}, {-10, 0, 0.0f}};
    for (const Case& c : cases) {
        knob->setValue(0.5f);
        editor->window().setPointer(atAngle(90, 5), c.buttons);
        EXPECT_TRUE(editor->onWheel(c.distance));
        EXPECT_NEAR(knob->getValue(), c.value, kValueTolerance)
            << "distance " << c.distance << " buttons " << c.buttons;
    }
}

TEST_F(KnobTest, WheelIsRefusedWhenTheMouseIsDisabled) {
    knob->setValue(0.5f);
    knob->setMouseEnabled(false);
    editor->window().setPointer(atAngle(90, 5));
    EXPECT_FALSE(editor->onWheel(1));
    EXPECT_EQ(knob->getValue(), 0.5f);
}

TEST_F(KnobTest, ArrowKeysStepByWheelIncAndATenthWithShiftWithoutAContext) {
    struct Case {
        unsigned char virt;
        unsigned char modifier;
        float value;
    };
    const Case cases[] = {{VKEY_UP, 0, 0.6f},
                          {VKEY_RIGHT, 0, 0.6f},
                          {VKEY_DOWN, 0, 0.4f},
                          {VKEY_LEFT, 0, 0.4f},
                          {VKEY_UP, MODIFIER_SHIFT, 0.51f},
                          {VKEY_LEFT, MODIFIER_SHIFT, 0.49f}};
    for (const Case& c : cases) {
        knob->setValue(0.5f);
        knob->setDirty(false);
        knob->setMouseEnabled(false); // keys work regardless
        VstKeyCode key{0, c.virt, c.modifier};
        EXPECT_EQ(knob->onKeyDown(key), 1);
        EXPECT_NEAR(knob->getValue(), c.value, kValueTolerance) << "key " << int(c.virt);
        ASSERT_FALSE(listener.values.empty());
    }
    kittest::RecordingListener recorder;
    knob->setListener(&recorder);
    VstKeyCode up{0, VKEY_UP, 0};
    knob->onKeyDown(up);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_FALSE(recorder.calls[0].hadContext);
}

TEST_F(KnobTest, OtherKeysAreLeftToOthersAndAtTheEndNothingIsReported) {
    knob->setValue(1.0f);
    knob->setDirty(false);
    VstKeyCode space{' ', VKEY_SPACE, 0};
    EXPECT_EQ(knob->onKeyDown(space), -1);
    VstKeyCode letter{'a', 0, 0};
    EXPECT_EQ(knob->onKeyDown(letter), -1);
    VstKeyCode up{0, VKEY_UP, 0};
    EXPECT_EQ(knob->onKeyDown(up), 1);
    EXPECT_EQ(knob->getValue(), 1.0f);
    EXPECT_TRUE(listener.values.empty()) << "already at the end and drawn there";
}

} // namespace
