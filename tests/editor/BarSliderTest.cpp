// The bar slider: the bar it draws for each style and value, its private image's life,
// and every way the user changes it (absolute, creeping and fine drags, Control-click,
// wheel, arrow keys), driven through a headless editor window with a scripted pointer.
//
// Pixels: drawRect(R) paints R's outline including column R.right and row R.bottom, and
// the flood fill from a point inside colours what it encloses, so a bar R covers x
// R.left..R.right and y R.top..R.bottom inclusive.

#include "editor/BarSlider.h"

#include "editor/SectionPanel.h"

#include "ViewTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace plinkwell {
namespace {

using namespace viewtest;

// The editor's "Mix" slider: 14 x 120 pixels in the "Filter" panel, parameter 34.
const CRect filterRect(500, 20, 840, 193);
// In the panel's coordinates, not the window's; windowPoint() adds the panel's corner.
const CRect mixRect(17, 29, 31, 149);
constexpr long mixTag = 34;
constexpr long mixHeight = 120;
// The pointer's range: 116 pixels (height - 4) from 2 below the top.
constexpr long pointerTop = 29 + 2;
// Kept as a float so that the division in absoluteValue() is not an integer one. Rows 31 to 147
// span the values 1 to 0.
constexpr float pointerRange = mixHeight - 4;
// What one pass of a Shift drag moves the value, whatever the pointer's distance; the full range
// takes 4000 passes.
constexpr float creepStep = 0.00025f;
// A tenth of the creeping step, made once per right click with Shift.
constexpr float fineStep = 0.000025f;

// ---------------------------------------------------------------------------------------
// Drawing

struct BarCase {
    const char* name;
    long style;
    long width;
    long height;
    float value;
    CRect bar; // pixels in the bar colour, slider coordinates, right and bottom exclusive
};

TEST(BarSliderDraw, BarCoversTheRowsOrColumnsItsStyleAndValueGive) {
    // Bipolar 14 x 120: columns 2..11, middle row m = 115 / 2 + 2 = 59, far end
    // e = 2 + t(115 (1 - value)).
    const BarCase cases[] = {
        {"bipolar at 1: rows 2..59", kVertical | kBipolar, 14, 120, 1.0f, CRect(2, 2, 12, 60)},
        {"bipolar at 0: rows 59..117", kVertical | kBipolar, 14, 120, 0.0f, CRect(2, 59, 12, 118)},
        {"bipolar at 0.5: row 59 only", kVertical | kBipolar, 14, 120, 0.5f, CRect(2, 59, 12, 60)},
        {"bipolar at 0.75: e = 2 + t(28.75)", kVertical | kBipolar, 14, 120, 0.75f,
         CRect(2, 30, 12, 60)},
        {"bipolar at 0.25: e = 2 + t(86.25)", kVertical | kBipolar, 14, 120, 0.25f,
         CRect(2, 59, 12, 89)},
        {"bottom-anchored at 0.5: from 117 - 57", kVertical | kBottom, 14, 120, 0.5f,
         CRect(2, 60, 12, 118)},
        {"top-anchored at 0.25: to 2 + 28", kVertical | kTop, 14, 120, 0.25f, CRect(2, 2, 12, 31)},
        {"no anchor at 0: a line at the top", kVertical, 14, 120, 0.0f, CRect(2, 2, 12, 3)},
        {"left-anchored at 0.5: to 2 + 57", kHorizontal | kLeft, 120, 14, 0.5f,
         CRect(2, 2, 60, 12)},
        {"right-anchored at 0.5: from 117 - 57", kHorizontal | kRight, 120, 14, 0.5f,
         CRect(60, 2, 118, 12)},
    };
    // A corner away from the origin tells slider coordinates from container coordinates: a bar
    // drawn without the offset would land on the wrong pixels.
    const CPoint place(17, 29);
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        CViewContainer holder(CRect(0, 0, 160, 160), nullptr);
        const CRect rect(place.h, place.v, place.h + c.width, place.v + c.height);
        auto* slider = new BarSlider(rect, nullptr, 0, blue, yellow, c.style);
        holder.addView(slider);
        slider->setValue(c.value);
        COffscreenContext scene(nullptr, 160, 160, kBlackCColor);

        slider->draw(&scene);

        // The whole scene is compared, not just the slider, so paint that spills over its edge
        // fails too.
        for (long y = 0; y < 160; ++y) {
            for (long x = 0; x < 160; ++x) {
                const CPoint local(x - place.h, y - place.v);
                CColor expected = kBlackCColor;
                if (rect.pointInside(CPoint(x, y))) {
                    expected = c.bar.pointInside(local) ? yellow : blue;
                }
                // Stops at the first wrong pixel, since a shifted bar would otherwise report a
                // failure for a great many of the 25600.
                ASSERT_TRUE(pixelIs(scene, x, y, expected))
                    << "slider pixel (" << local.h << ", " << local.v << ")";
            }
        }
        // Drawing has to clear the mark that the new value left, or the slider would still count
        // as needing a redraw.
        EXPECT_FALSE(slider->isDirty());
    }
}

TEST(BarSliderDraw, VerticalConstructorAddsTheVerticalStyle) {
    // The style passed in is bipolar alone; the vertical flag has to come from the constructor
    // chosen by the first argument.
    HeldView<BarSlider> slider(
        new BarSlider(BarSlider::vertical, mixRect, nullptr, mixTag, blue, yellow, kBipolar));
    EXPECT_EQ(slider->getStyle(), kVertical | kBipolar);
}

TEST(BarSliderDraw, OwnsItsImageOnlyWhileAttached) {
    CViewContainer holder(CRect(0, 0, 60, 180), nullptr);
    auto* slider =
        new BarSlider(BarSlider::vertical, mixRect, nullptr, mixTag, blue, yellow, kBipolar);
    // Removal gives up the container's reference. Without this one the slider could be gone before
    // hasOffscreen() is asked again; the forget() at the end balances it.
    slider->remember(); // the test's own reference, beside the container's
    EXPECT_FALSE(slider->hasOffscreen());

    COffscreenContext scene(nullptr, 60, 180, kBlackCColor);
    slider->draw(&scene);
    // The scene starts black and the slider's colours are blue and yellow, so an all-black area
    // means that nothing was painted.
    EXPECT_TRUE(areaIs(scene, CRect(0, 0, 60, 180), kBlackCColor)) << "drawn while detached";

    holder.addView(slider);
    EXPECT_TRUE(slider->hasOffscreen());
    holder.removeView(slider);
    EXPECT_FALSE(slider->hasOffscreen());
    slider->forget();
}

// ---------------------------------------------------------------------------------------
// Gestures, through the editor window: the slider sits in the "Filter" panel.

// The value an absolute drag gives at panel row `v`.
float absoluteValue(long v) {
    // Row 89 gives 1 - 58/116 = 0.5 and row 60 gives 0.75. Row 5 would give more than 1 and row
    // 200 less than 0, so both are clamped. Results are compared exactly, so the arithmetic has to
    // stay in float.
    const float value = 1.0f - static_cast<float>(v - pointerTop) / pointerRange;
    return std::clamp(value, 0.0f, 1.0f);
}

// Turns a panel row into a window point 6 pixels inside the slider's left edge: row 89 becomes
// (523, 109).
CPoint windowPoint(long panelV) {
    return CPoint(filterRect.left + mixRect.left + 6, filterRect.top + panelV);
}

// Puts the slider into a panel of a headless window and records what a gesture causes. The
// listener writes into the scene's own log, so value changes and the begin and end of a gesture
// appear in one list in the order they happened.
class BarSliderGesture : public ::testing::Test {
protected:
    BarSliderGesture() {
        auto* panel = new SectionPanel(filterRect, &scene.getFrame(), grey, lightBlue, lightGrey,
                                       14, "Filter", blue);
        slider =
            new BarSlider(BarSlider::vertical, mixRect, &listener, mixTag, blue, yellow, kBipolar);
        panel->addView(slider);
        scene.getFrame().addView(panel);
        scene.getFrame().draw();
    }

    // Starts at `value`, drawn, so that only real changes are reported.
    void startAt(float value) {
        slider->setValue(value);
        slider->setDirty(false);
        // Cleared last, so that nothing the set-up itself logged counts as part of the gesture.
        scene.log.clear();
    }

    // Scripts the pointer so that the drag loop's passes see the panel rows `seen` in turn
    // (seen[0] is the click). The window makes a new state current at each button read;
    // a pass reads the position after its value, so the state read at the end of one pass
    // carries the position the next pass uses.
    void absoluteDrag(long buttons, const std::vector<long>& seen) {
        // The list of rows must not be empty: its first entry is the click, and the index limit
        // below subtracts one from its size.
        std::vector<PointerState> states;
        // The click's own read, then one read closing each pass.
        for (std::size_t pass = 0; pass < seen.size(); ++pass) {
            // Looks one row ahead and repeats the last. Rows 89, 60, 31 give states at 60, 31, 31
            // and then the release at 31, which makes three passes with the values of 89, 60 and
            // 31.
            const long next = seen[std::min(pass + 1, seen.size() - 1)];
            states.push_back({buttons, windowPoint(next)});
        }
        // The state without buttons is what ends the drag loop.
        states.push_back({0, windowPoint(seen.back())});
        press(states, seen.front());
    }

    // The creeping drag reads the buttons before each pass instead of after it: the first
    // pass uses the click at `clickRow`, the others see the pointer at `dragRow`.
    void creepDrag(long buttons, long clickRow, long dragRow, int passes) {
        // One held state goes to the click's own read and one to the read before each pass, hence
        // passes + 1; the release that follows stops the loop before a further pass.
        std::vector<PointerState> states(static_cast<std::size_t>(passes) + 1,
                                         PointerState{buttons, windowPoint(dragRow)});
        states.push_back({0, windowPoint(dragRow)});
        press(states, clickRow);
    }

    // Scripts no release, so it suits clicks that are over at once, not those that start a drag
    // loop.
    void click(long buttons, long row) { press({{buttons, windowPoint(row)}}, row); }

    void press(const std::vector<PointerState>& states, long row) {
        // The script has to be in place before the click is delivered, because mouse() runs the
        // whole gesture before it returns.
        scene.window().script(states);
        CPoint where = windowPoint(row);
        scene.getFrame().mouse(scene.context(), where);
    }

    std::vector<float> notifiedValues() const {
        std::vector<float> values;
        for (const Event& event : scene.events("value")) {
            values.push_back(event.value);
        }
        return values;
    }

    // The order of what reached the editor and the listener, as "begin", "value", "end".
    std::vector<std::string> sequence() const {
        std::vector<std::string> kinds;
        for (const Event& event : scene.log) {
            // Merges a run of value events into one entry but keeps every begin and end. Begin,
            // value, value, end becomes begin, value, end, while a doubled begin stays visible as
            // two.
            if (kinds.empty() || kinds.back() != event.what || event.what != "value") {
                kinds.push_back(event.what);
            }
        }
        return kinds;
    }

    // Declared before the listener, which is constructed with a reference to this scene's log.
    HeadlessScene scene;
    RecordingListener listener{scene.log};
    BarSlider* slider = nullptr; // owned by the panel
};

TEST_F(BarSliderGesture, AbsoluteDragFollowsThePointerAndPinsOutsideTheSlider) {
    struct DragCase {
        const char* name;
        long buttons;
        std::vector<long> rows;
        std::vector<long> expectedRows; // the rows whose values are reported, in order
    };
    // Shift alone creeps and Control alone sets the default, but the two together drag absolutely,
    // as does Alt. Rows 200 and 5 lie outside the slider and report 0 and 1. Two passes on row 60
    // report once, because the second leaves the value as it is.
    const std::vector<DragCase> cases = {
        {"follows the pointer", kLButton, {89, 60, 31, 147}, {89, 60, 31, 147}},
        {"pinned outside", kLButton, {89, 200, 5, 200}, {89, 200, 5, 200}},
        {"one pass at least", kLButton, {60}, {60}},
        {"a pointer that stays reports once", kLButton, {60, 60, 89}, {60, 89}},
        {"with Alt", kLButton | kAlt, {60, 31}, {60, 31}},
        {"with Shift and Control", kLButton | kShift | kControl, {60}, {60}},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.name);
        // 0.3 is not the value of any row used here, so the first pass is a change and has to be
        // reported.
        startAt(0.3f);
        absoluteDrag(c.buttons, c.rows);

        std::vector<float> expected;
        for (long row : c.expectedRows) {
            expected.push_back(absoluteValue(row));
        }
        EXPECT_EQ(notifiedValues(), expected);
        EXPECT_EQ(slider->getValue(), absoluteValue(c.rows.back()));
        EXPECT_EQ(sequence(), (std::vector<std::string>{"begin", "value", "end"}));
        EXPECT_EQ(scene.events("begin").at(0).tag, mixTag);
        EXPECT_EQ(scene.events("end").at(0).tag, mixTag);
        // An absolute drag leaves the window without a view that gets its keys, unlike the
        // creeping drag, which leaves the slider there.
        EXPECT_EQ(scene.getFrame().getEditView(), nullptr);
    }
}

TEST_F(BarSliderGesture, HorizontalAbsoluteDragMeasuresAlongTheWidth) {
    // A 120 x 14 slider on the window itself: the pointer's range is 116 pixels from x 22.
    const CRect rowRect(20, 250, 140, 264);
    struct HorizontalCase {
        const char* name;
        long style;
        long h;
        float expected;
    };
    // Column 51 is 29 pixels into the range of 116, a quarter, and anchoring on the right turns
    // that into three quarters. Column 140 is 118 pixels in, past the range, and is held at 1.
    const HorizontalCase cases[] = {
        {"left-anchored, a quarter in", kHorizontal | kLeft, 51, 29.0f / 116.0f},
        {"right-anchored, a quarter in", kHorizontal | kRight, 51, 1.0f - 29.0f / 116.0f},
        {"left-anchored, at the right end", kHorizontal | kLeft, 140, 1.0f},
    };
    for (const HorizontalCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* row = new BarSlider(rowRect, &listener, 7, blue, yellow, c.style);
        // This slider lies below the panel, which ends at row 193, so the fixture's slider is not
        // in the way of the click.
        scene.getFrame().addView(row);
        const CPoint where(c.h, 257);
        // The first state answers the click's own read and the second ends the loop, leaving a
        // single pass at the clicked point.
        scene.window().script({{kLButton, where}, {0, where}});
        CPoint click = where;
        scene.getFrame().mouse(scene.context(), click);
        EXPECT_EQ(row->getValue(), c.expected);
        // Each case uses the same rectangle, so a slider left behind would compete with the next
        // one for the click.
        scene.getFrame().removeView(row);
    }
}

TEST_F(BarSliderGesture, CreepingDragMovesExactlyOneStepPerPassTowardsThePointer) {
    struct CreepCase {
        const char* name;
        float start;
        long clickRow;
        long dragRow;
        int passes;
        float direction; // of every step
    };
    // In the third case the click is on row 89 and the later passes see row 31, the position of
    // value 1, yet three passes take 0.4 only to about 0.40075. The last two start about two steps
    // from an end and make four passes, so the value runs into the limit.
    const CreepCase cases[] = {
        {"up towards a pointer above", 0.5f, 31, 31, 5, 1},
        {"down towards a pointer below", 0.5f, 147, 147, 5, -1},
        {"no jump to a far pointer", 0.4f, 89, 31, 3, 1},
        {"held at 1 with the pointer above the slider", 0.9995f, 31, 10, 4, 1},
        {"held at 0 with the pointer below the slider", 0.0005f, 147, 200, 4, -1},
    };
    for (const CreepCase& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(c.start);
        creepDrag(kLButton | kShift, c.clickRow, c.dragRow, c.passes);

        float value = c.start;
        std::vector<float> expected;
        for (int pass = 0; pass < c.passes; ++pass) {
            // Steps are added one at a time, not multiplied by the pass number, so that float
            // rounding builds up just as in the slider.
            value = std::clamp(value + c.direction * creepStep, 0.0f, 1.0f);
            // A pass that is held at the limit changes nothing and therefore adds no expected
            // report.
            if (expected.empty() || expected.back() != value) {
                expected.push_back(value);
            }
        }
        EXPECT_EQ(notifiedValues(), expected);
        EXPECT_EQ(slider->getValue(), value);
        EXPECT_EQ(sequence(), (std::vector<std::string>{"begin", "value", "end"}));
        EXPECT_EQ(scene.getFrame().getEditView(), slider) << "keys go to the slider next";
    }
}

TEST_F(BarSliderGesture, CreepingDragSettlesIntoAStepOscillationAroundThePointer) {
    // Row 89 is the pointer position of value 0.5 exactly.
    startAt(0.5f);
    creepDrag(kLButton | kShift, 89, 89, 4);
    // A value equal to the pointer's counts as not below it, so the first step goes down and the
    // next comes back up. The way back is computed by adding the step, since float rounding need
    // not return exactly 0.5.
    const float below = 0.5f - creepStep;
    const float back = below + creepStep;
    EXPECT_EQ(notifiedValues(), (std::vector<float>{below, back, below, back}));
}

TEST_F(BarSliderGesture, CreepingDragWithTheButtonAlreadyReleasedMakesNoPass) {
    startAt(0.5f);
    // The click's own read takes the held state, so the read before the first pass already finds
    // the button up. The gesture still begins and ends, but without a value; an absolute drag
    // would have made one pass.
    scene.window().script({{kLButton | kShift, windowPoint(31)}, {0, windowPoint(31)}});
    CPoint where = windowPoint(31);
    scene.getFrame().mouse(scene.context(), where);

    EXPECT_EQ(slider->getValue(), 0.5f);
    EXPECT_EQ(sequence(), (std::vector<std::string>{"begin", "end"}));
}

TEST_F(BarSliderGesture, RightClickWithShiftMakesOneFineStepWithinTheRange) {
    struct FineCase {
        const char* name;
        float start;
        long row;
        float expected;
    };
    // The row only gives the direction: 31 is the position of value 1 and 147 that of 0. The last
    // two cases start 0.00001 from an end, less than one fine step, so the step is cut short
    // there.
    const FineCase cases[] = {
        {"up", 0.5f, 31, 0.5f + fineStep},
        {"down", 0.5f, 147, 0.5f - fineStep},
        {"not below 0", 0.00001f, 147, 0.0f},
        {"not above 1", 0.99999f, 31, 1.0f},
    };
    for (const FineCase& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(c.start);
        click(kRButton | kShift, c.row);
        EXPECT_EQ(slider->getValue(), c.expected);
        EXPECT_EQ(notifiedValues(), std::vector<float>{c.expected});
        EXPECT_TRUE(scene.events("begin").empty()) << "a fine click is not a gesture";
    }
}

TEST_F(BarSliderGesture, ControlClickSetsTheDefaultAndReportsOnlyAChange) {
    struct DefaultCase {
        const char* name;
        float start;
        float defaultValue;
        bool reported;
    };
    const DefaultCase cases[] = {
        {"from 0.2", 0.2f, 0.5f, true},
        {"already at the default", 0.5f, 0.5f, false},
        {"another default", 0.2f, 0.8f, true},
    };
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        slider->setDefaultValue(c.defaultValue);
        startAt(c.start);
        // Row 147 is the position of value 0, so a jump to the pointer could not be mistaken for
        // any of these defaults.
        click(kLButton | kControl, 147);
        EXPECT_EQ(slider->getValue(), c.defaultValue);
        EXPECT_EQ(notifiedValues().size(), c.reported ? 1u : 0u);
        EXPECT_TRUE(scene.events("begin").empty());
    }
}

TEST_F(BarSliderGesture, ClicksWithoutTheLeftButtonOrWhileDisabledDoNothing) {
    struct IgnoredCase {
        const char* name;
        long buttons;
        bool enabled;
    };
    const IgnoredCase cases[] = {
        {"right button", kRButton, true},
        {"middle button", kMButton, true},
        {"right button with Control", kRButton | kControl, true},
        {"right button with Shift and Alt", kRButton | kShift | kAlt, true},
        {"left button while disabled", kLButton, false},
        {"Control-click while disabled", kLButton | kControl, false},
    };
    for (const IgnoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set afresh for every case, so that a disabled case does not carry over into another.
        slider->setMouseEnabled(c.enabled);
        startAt(0.3f);
        // Row 60 stands for 0.75, so a click that was wrongly accepted as a drag would move the
        // value away from 0.3.
        click(c.buttons, 60);
        EXPECT_EQ(slider->getValue(), 0.3f);
        EXPECT_TRUE(scene.log.empty());
    }
}

TEST_F(BarSliderGesture, ClickPassedOnWithoutADrawingContextIsIgnored) {
    // A container passes a click on to its child with the context it got, even none; the
    // slider has no buttons to read then, and neither jumps nor starts a gesture.
    startAt(0.3f);
    // The window does offer a pressed left button, at a row worth about 0.06, so the unchanged
    // value shows that the slider did not act on it.
    scene.window().script({{kLButton, windowPoint(140)}});
    auto* panel = dynamic_cast<CViewContainer*>(slider->getParentView());
    ASSERT_NE(panel, nullptr);
    CPoint where(filterRect.left + mixRect.left + 6, filterRect.top + 140);
    // Calls the panel directly, because the tests' usual way in through the frame passes a context
    // along.
    panel->mouse(nullptr, where);
    EXPECT_EQ(slider->getValue(), 0.3f);
    EXPECT_TRUE(scene.log.empty());
}

TEST_F(BarSliderGesture, WheelStepsByTheWheelIncrementOrAHundredthOfItWithShift) {
    struct WheelCase {
        const char* name;
        float start;
        float distance;
        long buttons;
        float expected;
    };
    // The expected values are written as the same chain of float operations, distance times
    // increment times the Shift factor, because they are compared exactly.
    const WheelCase cases[] = {
        {"one unit up", 0.5f, 1, 0, 0.5f + 1 * 0.1f},
        {"one unit down", 0.5f, -1, 0, 0.5f + -1 * 0.1f},
        {"half a unit", 0.5f, 0.5f, 0, 0.5f + 0.5f * 0.1f},
        {"with Shift", 0.5f, 1, kShift, 0.5f + 1 * 0.1f * 0.01f},
        {"two down with Shift", 0.5f, -2, kShift, 0.5f + -2 * 0.1f * 0.01f},
        {"held at 1", 0.95f, 1, 0, 1.0f},
        {"held at 0", 0.05f, -1, 0, 0.0f},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(c.start);
        // The frame is handed an empty point below, so it has to find the slider by the pointer's
        // position set here.
        scene.window().setPointer(windowPoint(89), c.buttons);
        EXPECT_TRUE(scene.getFrame().onWheel(nullptr, CPoint(), c.distance));
        EXPECT_EQ(slider->getValue(), c.expected);
        EXPECT_EQ(notifiedValues(), std::vector<float>{c.expected});
    }
}

TEST_F(BarSliderGesture, WheelWithoutAContextStillReadsShift) {
    startAt(0.5f);
    scene.window().setPointer(windowPoint(89), kShift);
    // Goes to the slider itself with a point in panel coordinates. With no context to ask, Shift
    // has to come from the window, and the report carries the missing context on.
    EXPECT_TRUE(slider->onWheel(nullptr, CPoint(6, 89), 1));
    EXPECT_EQ(slider->getValue(), 0.5f + 0.1f * 0.01f);
    ASSERT_EQ(scene.events("value").size(), 1u);
    EXPECT_EQ(scene.events("value")[0].context, nullptr);
}

TEST_F(BarSliderGesture, WheelThatLeavesTheValueOrFindsTheSliderDisabledReportsNothing) {
    startAt(1.0f);
    scene.window().setPointer(windowPoint(89));
    // The wheel counts as handled although the value is already at its end; a disabled slider,
    // further down, answers false instead.
    EXPECT_TRUE(scene.getFrame().onWheel(nullptr, CPoint(), 1));
    EXPECT_EQ(slider->getValue(), 1.0f);

    slider->setMouseEnabled(false);
    startAt(0.5f);
    EXPECT_FALSE(slider->onWheel(scene.context(), CPoint(6, 89), 1));
    EXPECT_EQ(slider->getValue(), 0.5f);
    EXPECT_TRUE(scene.log.empty());
}

TEST_F(BarSliderGesture, ArrowKeysStepByTheWheelIncrementOrATenthOfItWithShift) {
    struct KeyCase {
        const char* name;
        unsigned char virt;
        unsigned char modifier;
        float start;
        long answer;
        float expected;
    };
    // Shift makes a key step a tenth of the usual size, where the wheel takes a hundredth. An
    // answer of 1 means that the key was used and -1 that it was not; a key held at an end is
    // still used.
    const KeyCase cases[] = {
        {"up", VKEY_UP, 0, 0.5f, 1, 0.5f + 0.1f},
        {"right", VKEY_RIGHT, 0, 0.5f, 1, 0.5f + 0.1f},
        {"down", VKEY_DOWN, 0, 0.5f, 1, 0.5f - 0.1f},
        {"left", VKEY_LEFT, 0, 0.5f, 1, 0.5f - 0.1f},
        {"up with Shift", VKEY_UP, MODIFIER_SHIFT, 0.5f, 1, 0.5f + 0.1f * 0.1f},
        {"left with Shift", VKEY_LEFT, MODIFIER_SHIFT, 0.5f, 1, 0.5f - 0.1f * 0.1f},
        {"up with Control is still a step", VKEY_UP, MODIFIER_CONTROL, 0.5f, 1, 0.5f + 0.1f},
        {"held at 1", VKEY_UP, 0, 0.95f, 1, 1.0f},
        {"held at 0", VKEY_DOWN, 0, 0.05f, 1, 0.0f},
        {"return is not used", VKEY_RETURN, 0, 0.5f, -1, 0.5f},
        {"page up is not used", VKEY_PAGEUP, 0, 0.5f, -1, 0.5f},
        {"a printable key is not used", 0, 0, 0.5f, -1, 0.5f},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        startAt(c.start);
        // A case without a virtual key stands for a printable one and sends the letter a.
        VstKeyCode key{c.virt == 0 ? 'a' : 0, c.virt, c.modifier};
        EXPECT_EQ(slider->onKeyDown(key), c.answer);
        EXPECT_EQ(slider->getValue(), c.expected);
        const auto events = scene.events("value");
        // No key that is used here ends where it started, so equal values mark the unused keys,
        // which must not report.
        if (c.expected == c.start) {
            EXPECT_TRUE(events.empty());
        } else {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].context, nullptr) << "keys report without a context";
        }
    }
}

TEST_F(BarSliderGesture, ArrowKeysWorkWhileTheMouseIsDisabledAndAtTheEndReportNothing) {
    // Disabling the mouse blocks clicks and the wheel, but the arrow keys keep working.
    slider->setMouseEnabled(false);
    startAt(0.5f);
    VstKeyCode up{0, VKEY_UP, 0};
    EXPECT_EQ(slider->onKeyDown(up), 1);
    EXPECT_EQ(slider->getValue(), 0.5f + 0.1f);

    startAt(1.0f);
    // At the upper end the key is still answered as used, so only the empty log shows that nothing
    // changed.
    EXPECT_EQ(slider->onKeyDown(up), 1);
    EXPECT_TRUE(scene.log.empty());
}

TEST_F(BarSliderGesture, AfterACreepingDragTheWindowsKeysReachTheSliderFirst) {
    startAt(0.5f);
    creepDrag(kLButton | kShift, 31, 31, 1);
    // The drag has moved the value by one step, so it is put back to make the key's own step
    // exact.
    startAt(0.5f);
    VstKeyCode down{0, VKEY_DOWN, 0};
    // The key enters at the frame, not at the slider, so this passes only if the window hands it
    // on.
    EXPECT_EQ(scene.getFrame().onKeyDown(down), 1);
    EXPECT_EQ(slider->getValue(), 0.5f - 0.1f);
}

} // namespace
} // namespace plinkwell
