// The editor's window and layout: its size before any window exists, the six panels, and
// every parameter's caption, control and readout at their places, built from the plug-in's
// current values.

#include "tests/editor/PlinkwellEditorTest.h"

#include "editor/BarSlider.h"
#include "editor/ChoiceSwitch.h"

#include <cstring>

namespace plinkwell::testing {
namespace {

// Position in the table matters as well as content: entry i is compared with the frame's view i.
// The area is in frame coordinates, unlike the rectangles of the groups, which count from their
// panel's corner.
struct ExpectedPanel {
    const char* title;
    CRect area;
};

// The panels in the order they are added to the frame.
const ExpectedPanel expectedPanels[] = {
    {"Main", CRect(10, 130, 130, 303)},     {"LFOs", CRect(140, 210, 490, 303)},
    {"String A", CRect(140, 10, 490, 103)}, {"String B", CRect(140, 110, 490, 203)},
    {"Filter", CRect(500, 20, 840, 193)},   {"Misc", CRect(500, 210, 840, 303)},
};

// Selects the control class that the layout test casts to, and whether a readout must exist: knobs
// and the slider have one, choices must have none.
enum class Kind { knob, slider, choice };

// One parameter's caption, control and readout as the tests expect them. The index does three
// jobs: it looks up the editor's group, must equal the control's tag, and reads the plug-in's
// value. All coordinates are relative to the panel, so Volume at (15, 15) in Main, whose corner is
// (10, 130), lies at (25, 145) in the frame.
struct ExpectedGroup {
    const char* panel;
    const char* caption;
    int index;
    Kind kind;
    // Knobs: the anchor's corner. Others: the caption's and the control's rectangles.
    CCoord left = 0, top = 0;
    // For knobs the three rectangles stay at their defaults in the table and are filled in by
    // withKnobRectangles just before the comparison.
    CRect captionArea = CRect();
    CRect controlArea = CRect();
    // Left at its default for a choice, where it is never compared because the test demands a null
    // display instead.
    CRect readoutArea = CRect();
    std::vector<const char*> entries = {};
};

// The values are matched to members by position, so reordering ExpectedGroup's members breaks this
// and the braced entries in the table. Members after top keep their defaults.
ExpectedGroup knobAt(const char* panel, const char* caption, int index, CCoord left, CCoord top) {
    return {panel, caption, index, Kind::knob, left, top};
}

// Every group in creation order, panel by panel.
const std::vector<ExpectedGroup> expectedGroups = {
    knobAt("Main", "Volume", 35, 15, 15),
    knobAt("Main", "Bright", 0, 65, 15),
    knobAt("Main", "Attack", 1, 15, 95),
    knobAt("Main", "Release", 2, 65, 95),
    knobAt("LFOs", "A Freq", 6, 15, 15),
    knobAt("LFOs", "A Amp", 7, 65, 15),
    knobAt("LFOs", "B Freq", 16, 115, 15),
    knobAt("LFOs", "B Amp", 17, 165, 15),
    knobAt("LFOs", "Wrp F", 23, 240, 15),
    knobAt("LFOs", "Wrp A", 24, 290, 15),
    knobAt("String A", "Decay", 4, 15, 15),
    knobAt("String A", "Cutoff", 3, 65, 15),
    knobAt("String A", "Saturation", 5, 115, 15),
    knobAt("String A", "Coupling", 8, 190, 15),
    knobAt("String A", "Quantize", 9, 240, 15),
    knobAt("String A", "Cpl Cutoff", 10, 290, 15),
    knobAt("String B", "Decay", 14, 15, 15),
    knobAt("String B", "Cutoff", 13, 65, 15),
    knobAt("String B", "Saturation", 15, 115, 15),
    knobAt("String B", "Detune", 12, 165, 15),
    {"String B",
     "Polarity",
     11,
     Kind::choice,
     0,
     0,
     CRect(209, 15, 259, 27),
     CRect(215, 39, 253, 65),
     CRect(),
     {"- ive", "+ ive"}},
    knobAt("String B", "Coupling", 18, 290, 15),
    {"Filter", "Mix", 34, Kind::slider, 0, 0, CRect(9, 15, 39, 27), CRect(17, 29, 31, 149),
     CRect(11, 151, 41, 163)},
    {"Filter",
     "Flt. Pos.",
     19,
     Kind::choice,
     0,
     0,
     CRect(49, 15, 99, 27),
     CRect(55, 32, 93, 71),
     CRect(),
     {"A > B", "B > A", "Output"}},
    knobAt("Filter", "Filter 1", 25, 130, 15),
    knobAt("Filter", "Filter 2", 26, 180, 15),
    knobAt("Filter", "Warp", 22, 230, 15),
    knobAt("Filter", "Res.", 21, 280, 15),
    knobAt("Filter", "Order", 20, 55, 95),
    knobAt("Filter", "Attack", 27, 130, 95),
    knobAt("Filter", "Decay", 28, 180, 95),
    knobAt("Filter", "Sustain", 29, 230, 95),
    knobAt("Filter", "Release", 30, 280, 95),
    {"Misc",
     "Quality",
     37,
     Kind::choice,
     0,
     0,
     CRect(9, 15, 59, 27),
     CRect(15, 39, 53, 65),
     CRect(),
     {"normal", "high"}},
    knobAt("Misc", "Voices", 36, 105, 15),
    knobAt("Misc", "Rand Pan", 31, 180, 15),
    knobAt("Misc", "Vel > Vol", 32, 230, 15),
    knobAt("Misc", "Vel > Brt", 33, 280, 15),
};

// A knob's views hang off its anchor: the caption 12 pixels high at the anchor, the 40 x 40
// face 14 pixels lower, the readout 2 pixels below the face.
ExpectedGroup withKnobRectangles(ExpectedGroup group) {
    // Slider and choice entries spell out their own rectangles; deriving them from left and top,
    // which are 0 there, would overwrite them.
    if (group.kind != Kind::knob)
        return group;
    // Volume, with its anchor at (15, 15), gets the caption (9, 15, 59, 27), the control (15, 29,
    // 55, 69) and the readout (9, 71, 59, 83).
    const CCoord l = group.left, t = group.top;
    // Caption and readout are 50 pixels wide against the face's 40, and they overhang it unevenly:
    // 6 pixels on the left, 4 on the right.
    group.captionArea = CRect(l - 6, t, l + 44, t + 12);
    group.controlArea = CRect(l, t + 14, l + 40, t + 54);
    group.readoutArea = CRect(l - 6, t + 56, l + 44, t + 68);
    return group;
}

::testing::AssertionResult sameRect(const char* what, const CRect& actual, const CRect& expected) {
    if (actual.left == expected.left && actual.top == expected.top &&
        actual.right == expected.right && actual.bottom == expected.bottom)
        return ::testing::AssertionSuccess();
    // The message carries both rectangles, so one failed check shows which edge moved and by how
    // much.
    return ::testing::AssertionFailure()
           << what << " is (" << actual.left << ", " << actual.top << ", " << actual.right << ", "
           << actual.bottom << "), expected (" << expected.left << ", " << expected.top << ", "
           << expected.right << ", " << expected.bottom << ")";
}

using EditorLayout = EditorFixture;

TEST_F(EditorLayout, HostSizeQueryAnswers851By311BeforeTheFirstOpen) {
    AEffect* effect = plugin->getAeffect();
    EXPECT_NE(effect->flags & effFlagsHasEditor, 0) << "the editor layer marks the plug-in";
    ERect* size = nullptr;
    // The dispatcher hands back a pointer through size. Both this check and the next are fatal,
    // since the lines after them dereference it.
    ASSERT_EQ(effect->dispatcher(effect, effEditGetRect, 0, 0, &size, 0.0f), 1);
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->top, 0);
    EXPECT_EQ(size->left, 0);
    EXPECT_EQ(size->bottom, editorHeight);
    EXPECT_EQ(size->right, editorWidth);
    // Answering the query must not open the editor as a side effect.
    EXPECT_FALSE(editor->isOpen());
}

TEST_F(EditorLayout, OpenBuildsTheBackgroundAndSixPanelsInCreationOrder) {
    openEditor();
    CRect frameSize;
    frame()->getViewSize(frameSize);
    EXPECT_TRUE(sameRect("frame", frameSize, CRect(0, 0, editorWidth, editorHeight)));
    ASSERT_NE(frame()->getBackground(), nullptr);
    EXPECT_EQ(frame()->getBackground()->getWidth(), editorWidth);
    EXPECT_EQ(frame()->getBackground()->getHeight(), editorHeight);

    // Fatal, because the loop below indexes expectedPanels by the frame's own view count.
    ASSERT_EQ(frame()->getNbViews(), static_cast<long>(std::size(expectedPanels)));
    for (long i = 0; i < frame()->getNbViews(); ++i) {
        auto* panel = dynamic_cast<SectionPanel*>(frame()->getView(i));
        ASSERT_NE(panel, nullptr) << "top-level view " << i << " is no panel";
        EXPECT_STREQ(panel->getTitle(), expectedPanels[i].title) << "panel " << i;
        EXPECT_TRUE(sameRect(panel->getTitle(), panel->getViewSize(), expectedPanels[i].area));
    }
    // The editor's own panel slots name them by title.
    const char* slotTitles[] = {"Main", "String A", "String B", "Filter", "LFOs", "Misc"};
    // Slot order is not frame order: LFOs is the frame's view 1 but slot 4. slotTitles is indexed
    // up to panelCount, so the two must change together.
    for (int slot = 0; slot < PlinkwellEditor::panelCount; ++slot) {
        ASSERT_NE(editor->panel(slot), nullptr);
        EXPECT_STREQ(editor->panel(slot)->getTitle(), slotTitles[slot]);
    }
}

TEST_F(EditorLayout, EveryParameterHasItsCaptionControlAndReadoutAtTheirPlaces) {
    openEditor();
    // Marks the parameters that the table covers, so that the last loop can report one that was
    // left out.
    std::vector<bool> seen(editorParameterCount, false);
    for (const ExpectedGroup& raw : expectedGroups) {
        const ExpectedGroup expected = withKnobRectangles(raw);
        SCOPED_TRACE(std::string(expected.panel) + " / " + expected.caption);
        // The index is used as a subscript on the next line, so a negative one must end the test
        // first.
        ASSERT_GE(expected.index, 0);
        seen[expected.index] = true;
        const ControlGroup& group = editor->group(expected.index);
        ASSERT_NE(group.label, nullptr);
        ASSERT_NE(group.control, nullptr);

        // The parent is found from the control, then the label and the readout are held to that
        // same panel, which catches a group split over two panels.
        auto* panel = dynamic_cast<SectionPanel*>(group.control->getParentView());
        ASSERT_NE(panel, nullptr);
        EXPECT_STREQ(panel->getTitle(), expected.panel);
        EXPECT_EQ(group.label->getParentView(), panel);

        EXPECT_STREQ(group.label->getText(), expected.caption);
        EXPECT_TRUE(sameRect("caption", group.label->getViewSize(), expected.captionArea));
        EXPECT_TRUE(sameRect("control", group.control->getViewSize(), expected.controlArea));
        EXPECT_EQ(group.control->getTag(), expected.index);
        // Compared exactly, with no tolerance: the control must hold the very value that the
        // plug-in reports.
        EXPECT_EQ(group.control->getValue(), plugin->getParameter(expected.index));

        switch (expected.kind) {
        case Kind::knob: {
            auto* knob = dynamic_cast<CKnob*>(group.control);
            ASSERT_NE(knob, nullptr) << "not a knob";
            EXPECT_EQ(knob->getInsetValue(), 8);
            break;
        }
        case Kind::slider: {
            auto* slider = dynamic_cast<BarSlider*>(group.control);
            ASSERT_NE(slider, nullptr) << "not the bar slider";
            // The mask keeps just the two bits of interest, so other style bits may be set without
            // failing the test.
            EXPECT_EQ(slider->getStyle() & (kVertical | kBipolar), kVertical | kBipolar);
            break;
        }
        case Kind::choice: {
            auto* choice = dynamic_cast<ChoiceSwitch*>(group.control);
            ASSERT_NE(choice, nullptr) << "not a choice switch";
            // Fatal on a mismatch, which keeps the loop below inside expected.entries.
            ASSERT_EQ(choice->getEntryCount(), static_cast<int>(expected.entries.size()));
            for (int e = 0; e < choice->getEntryCount(); ++e) {
                // Both states must show the same text, so choosing an entry never changes its
                // wording.
                EXPECT_STREQ(choice->getSelectedCaption(e), expected.entries[e]);
                EXPECT_STREQ(choice->getUnselectedCaption(e), expected.entries[e]);
            }
            break;
        }
        }

        if (expected.kind == Kind::choice) {
            EXPECT_EQ(group.display, nullptr) << "switches have no readout";
        } else {
            ASSERT_NE(group.display, nullptr);
            EXPECT_EQ(group.display->getParentView(), panel);
            EXPECT_TRUE(sameRect("readout", group.display->getViewSize(), expected.readoutArea));
            EXPECT_EQ(readoutOf(expected.index), displayOf(expected.index));
        }
    }
    // The table names 38 indices, 0 to 37, once each. If editorParameterCount grows without a new
    // table entry, the added parameter is reported here.
    for (int index = 0; index < editorParameterCount; ++index)
        EXPECT_TRUE(seen[index]) << "parameter " << index << " has no place in the layout";
}

TEST_F(EditorLayout, EachPanelHoldsItsGroupsViewsInCreationOrder) {
    openEditor();
    for (long p = 0; p < frame()->getNbViews(); ++p) {
        auto* panel = dynamic_cast<SectionPanel*>(frame()->getView(p));
        ASSERT_NE(panel, nullptr);
        // Rebuilt for each panel by filtering the table, whose order within a panel is therefore
        // part of the expectation. Main's four knobs give 12 views; String B's five knobs and one
        // switch give 17.
        std::vector<CView*> expectedChildren;
        for (const ExpectedGroup& expected : expectedGroups) {
            // Compares the text, since equal titles may be stored at different addresses.
            if (std::strcmp(expected.panel, panel->getTitle()) != 0)
                continue;
            const ControlGroup& group = editor->group(expected.index);
            expectedChildren.push_back(group.label);
            expectedChildren.push_back(group.control);
            // A switch adds two views rather than three; pushing its null display would throw off
            // the count and every later position.
            if (group.display != nullptr)
                expectedChildren.push_back(group.display);
        }
        ASSERT_EQ(panel->getNbViews(), static_cast<long>(expectedChildren.size()))
            << panel->getTitle();
        // Compares pointers, so each child must be the very view that the editor's group refers
        // to, not merely a similar one.
        for (long c = 0; c < panel->getNbViews(); ++c)
            EXPECT_EQ(panel->getView(c), expectedChildren[c])
                << panel->getTitle() << ": child " << c << " is out of order";
    }
}

TEST_F(EditorLayout, KnobCaptionsStayWhenThePlugInRenamesTheParameter) {
    // Parameter 9 is named "Quantize" below 0.5 and "Noise" above; the caption is the
    // editor's own text.
    openEditor();
    // 0.8 lies on the "Noise" side of the 0.5 threshold.
    plugin->setParameter(9, 0.8f);
    // Gives the editor its idle turn after the change, so the caption is read after any update
    // made there.
    editor->idle();
    char name[64] = {};
    plugin->getParameterName(9, name);
    // Proves the rename took place. Without it, an unchanged caption would show nothing, so the
    // test stops here if the name is wrong.
    ASSERT_NE(std::strstr(name, "Noise"), nullptr) << "the plug-in should now say \"Noise\"";
    EXPECT_STREQ(editor->group(9).label->getText(), "Quantize");
    EXPECT_EQ(readoutOf(9), displayOf(9));
}

} // namespace
} // namespace plinkwell::testing
