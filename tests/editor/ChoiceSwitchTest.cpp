// The choice switch: which cell its value selects and how the cells are drawn, the click
// that sets its value, and its entries.
//
// Cell fills go through the kit's fillRect, which paints x left+1..right-1 and
// y top+1..bottom-1. For the editor's two-entry switch (215, 39, 253, 65) the cells are 13
// pixels high from y0 = 39 and 52; the fill (215, y0+1, 253, y0+12) paints x 216..252,
// y y0+2..y0+11. For the three-entry switch (55, 32, 93, 71) the cells start at 32, 45
// and 58, and x runs 56..92.

#include "editor/ChoiceSwitch.h"

#include "ViewTestSupport.h"

#include <string>
#include <vector>

namespace plinkwell {
namespace {

using namespace viewtest;

// Distinct back colours, so that the selected cell shows (the editor uses blue for both).
constexpr CColor selectedBack = blue;
constexpr CColor unselectedBack{90, 90, 90, 0};
constexpr CColor selectedText = yellow;
constexpr CColor unselectedText = lightBlue;
constexpr int stacked = 2;
// Columns at each side of a cell that its short, centred caption never reaches.
constexpr long captionFreeColumns = 6;

// The captions and fills run in parallel, one of each per cell. makeSwitch gives each caption as
// both the selected and the unselected text, so the two states differ in colour alone. The fills
// may stay empty when a test draws nothing.
struct SwitchShape {
    CRect rect;
    std::vector<const char*> captions;
    std::vector<CRect> fills; // pixels each cell's fill paints, right and bottom exclusive
};

// The second cell starts at y0 = 52, so its fill runs from 53 to 64 and paints rows 54..63, which
// gives 54 and 64 here because the bottom is exclusive.
const SwitchShape twoStacked{
    CRect(215, 39, 253, 65), {"1", "2"}, {CRect(216, 41, 253, 51), CRect(216, 54, 253, 64)}};
const SwitchShape threeStacked{
    CRect(55, 32, 93, 71),
    {"1", "2", "3"},
    {CRect(56, 34, 93, 44), CRect(56, 47, 93, 57), CRect(56, 60, 93, 70)}};

// Builds a switch with tag 19, which the listener test expects back in its event. The shape needs
// at least one caption, because the constructor takes the first entry from captions[0].
HeldView<ChoiceSwitch> makeSwitch(const SwitchShape& shape, CControlListener* listener = nullptr,
                                  int selectedExtra = 0, int orientation = stacked) {
    HeldView<ChoiceSwitch> choice(new ChoiceSwitch(
        shape.rect, listener, 19, shape.captions[0], shape.captions[0], selectedBack, selectedText,
        unselectedBack, unselectedText, selectedExtra, orientation));
    // Starts at 1 because the constructor has already made entry 0; starting at 0 would add it
    // twice and shift the cell boundaries.
    for (std::size_t i = 1; i < shape.captions.size(); ++i) {
        choice->addEntry(shape.captions[i], shape.captions[i]);
    }
    choice->setFont(kNormalFontSmall);
    return choice;
}

// Draws into a new black context, so a pixel the switch leaves alone stays black and the gap
// checks can rely on that. Drawing also changes the switch: it clears the dirty flag and makes the
// current value the drawn one, which the listener test needs.
std::unique_ptr<COffscreenContext> render(ChoiceSwitch& choice) {
    auto scene = std::make_unique<COffscreenContext>(nullptr, 300, 220, kBlackCColor);
    choice.draw(scene.get());
    return scene;
}

// The cell is filled in `back` at both ends and its caption is in `text`, not `otherText`.
::testing::AssertionResult cellLooks(const CDrawContext& scene, const CRect& fill,
                                     const CColor& back, const CColor& text,
                                     const CColor& otherText) {
    // For a fill of x 216..252 the two ends are 216..221 and 247..252. They are tested apart from
    // the middle, where caption pixels would break a plain colour match.
    const CRect leftEnd(fill.left, fill.top, fill.left + captionFreeColumns, fill.bottom);
    const CRect rightEnd(fill.right - captionFreeColumns, fill.top, fill.right, fill.bottom);
    // Returns the first failing result itself, so that its message reaches the EXPECT_TRUE in the
    // calling test.
    if (auto result = areaIs(scene, leftEnd, back); !result) {
        return result;
    }
    if (auto result = areaIs(scene, rightEnd, back); !result) {
        return result;
    }
    return textColorIs(scene, fill, back, text, otherText);
}

TEST(ChoiceSwitchDraw, ValueSelectsOneCellDrawnInTheSelectedColours) {
    struct SelectionCase {
        const SwitchShape* shape;
        float value;
        int selected;
    };
    const SelectionCase cases[] = {
        {&twoStacked, 0.0f, 0},       {&twoStacked, 0.5f, 0},     {&twoStacked, 0.50009f, 0},
        {&twoStacked, 0.5001f, 1},    {&twoStacked, 1.0f, 1},     {&threeStacked, 0.0f, 0},
        {&threeStacked, 1.0f / 3, 0}, {&threeStacked, 0.334f, 1}, {&threeStacked, 0.5f, 1},
        {&threeStacked, 0.6667f, 1},  {&threeStacked, 0.667f, 2}, {&threeStacked, 1.0f, 2},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.shape->captions.size()) + " entries, value " +
                     std::to_string(c.value));
        auto choice = makeSwitch(*c.shape);
        choice->setValue(c.value);
        const auto scene = render(*choice);
        // Looks at the unselected cells too, so a switch that highlights two cells, or the wrong
        // one, fails.
        for (int i = 0; i < static_cast<int>(c.shape->fills.size()); ++i) {
            SCOPED_TRACE("cell " + std::to_string(i));
            if (i == c.selected) {
                EXPECT_TRUE(cellLooks(*scene, c.shape->fills[i], selectedBack, selectedText,
                                      unselectedText));
            } else {
                EXPECT_TRUE(cellLooks(*scene, c.shape->fills[i], unselectedBack, unselectedText,
                                      selectedText));
            }
        }
        // A flag left set after drawing would mean that the switch still asks to be redrawn.
        EXPECT_FALSE(choice->isDirty());
    }
}

TEST(ChoiceSwitchDraw, StackedCellsLeaveTheGapsBetweenThemUntouched) {
    auto choice = makeSwitch(twoStacked);
    const auto scene = render(*choice);
    // These rectangles exclude their right and bottom edges, so 254 takes in column 253, where the
    // switch's own rectangle ends. The first fill stops at row 50 and the second starts at row 54,
    // which leaves rows 51..53 black.
    const CRect gaps[] = {
        CRect(215, 39, 254, 41), // above the first fill
        CRect(215, 51, 254, 54), // between the fills
        CRect(215, 64, 254, 65), // below the second fill
        CRect(215, 39, 216, 65), // the switch's left column
        CRect(253, 39, 254, 65), // its right edge
    };
    for (const CRect& gap : gaps) {
        EXPECT_TRUE(areaIs(*scene, gap, kBlackCColor));
    }
}

TEST(ChoiceSwitchDraw, SideBySideCellsWithTheSelectedOneExtendedDownwards) {
    // 90 pixels for 3 cells: 30 each from x0 = 10, 40, 70; the fill (x0+1, 5, x0+29, 25)
    // paints x x0+2..x0+28, y 6..24, and the selected one 3 rows further.
    const SwitchShape row{CRect(10, 5, 100, 25),
                          {"1", "2", "3"},
                          {CRect(12, 6, 39, 25), CRect(42, 6, 69, 25), CRect(72, 6, 99, 25)}};
    constexpr int extra = 3;
    auto choice = makeSwitch(row, nullptr, extra, ChoiceSwitch::sideBySide);
    // With three entries 0.5 lies between 1/3 and 2/3 and selects the middle cell, so there is an
    // unselected neighbour on both sides to compare with.
    choice->setValue(0.5f);
    const auto scene = render(*choice);

    EXPECT_TRUE(cellLooks(*scene, row.fills[0], unselectedBack, unselectedText, selectedText));
    EXPECT_TRUE(cellLooks(*scene, row.fills[1], selectedBack, selectedText, unselectedText));
    EXPECT_TRUE(cellLooks(*scene, row.fills[2], unselectedBack, unselectedText, selectedText));
    // The extension covers rows 25..27. The checks below take in row 28 as well, so an extension
    // that is one row too long, or is given to cell 0, shows up.
    EXPECT_TRUE(areaIs(*scene, CRect(42, 25, 69, 25 + extra), selectedBack)) << "the extra rows";
    EXPECT_TRUE(areaIs(*scene, CRect(12, 25, 39, 29), kBlackCColor)) << "under cell 0";
    EXPECT_TRUE(areaIs(*scene, CRect(42, 25 + extra, 69, 29), kBlackCColor)) << "under the extra";
    EXPECT_TRUE(areaIs(*scene, CRect(39, 5, 42, 25), kBlackCColor)) << "between cells 0 and 1";
}

// The value is the click's offset divided by the switch's length, held within 0..1 and not rounded
// to a cell. At y = 59 that is (59 - 39) / 26 = 20/26; at y = 30 the offset is negative and gives
// 0; side by side, x = 85 gives (85 - 10) / 90 = 75/90.
TEST(ChoiceSwitchMouse, ClickSetsTheValueFromItsPositionAlongTheCells) {
    const SwitchShape row{CRect(10, 5, 100, 25), {"1", "2", "3"}, {}};
    struct ClickCase {
        const char* name;
        const SwitchShape* shape;
        int orientation;
        CPoint where;
        long buttons;
        float value;
    };
    const ClickCase cases[] = {
        {"lower cell", &twoStacked, stacked, CPoint(234, 59), kLButton, 20.0f / 26.0f},
        {"upper cell", &twoStacked, stacked, CPoint(234, 45), kLButton, 6.0f / 26.0f},
        {"right button counts too", &twoStacked, stacked, CPoint(234, 59), kRButton, 20.0f / 26.0f},
        {"above the switch", &twoStacked, stacked, CPoint(234, 30), kLButton, 0.0f},
        {"below the switch", &twoStacked, stacked, CPoint(234, 80), kLButton, 1.0f},
        {"bottom edge", &twoStacked, stacked, CPoint(234, 65), kLButton, 1.0f},
        {"side by side", &row, ChoiceSwitch::sideBySide, CPoint(85, 15), kLButton, 75.0f / 90.0f},
        {"side by side, left of it", &row, ChoiceSwitch::sideBySide, CPoint(2, 15), kLButton, 0.0f},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessScene scene;
        RecordingListener listener(scene.log);
        auto choice = makeSwitch(*c.shape, &listener, 0, c.orientation);
        // The mouse call below passes no buttons, so the right-button case differs from the first
        // one only through this pointer state.
        scene.window().setPointer(c.where, c.buttons);
        CPoint where = c.where;
        choice->mouse(scene.context(), where);
        // An exact comparison: the switch has to arrive at the same float as the single division
        // in the table.
        EXPECT_EQ(choice->getValue(), c.value);
    }
}

TEST(ChoiceSwitchMouse, ClickOnTheLowerCellOfATwoEntrySwitchSelectsIt) {
    HeadlessScene scene;
    auto choice = makeSwitch(twoStacked);
    scene.window().setPointer(CPoint(234, 59), kLButton);
    CPoint where(234, 59);
    choice->mouse(scene.context(), where);

    EXPECT_GT(choice->getValue(), 0.5f);
    const auto drawn = render(*choice);
    EXPECT_TRUE(cellLooks(*drawn, twoStacked.fills[1], selectedBack, selectedText, unselectedText));
    EXPECT_TRUE(
        cellLooks(*drawn, twoStacked.fills[0], unselectedBack, unselectedText, selectedText));
}

// The switch reports a click only when the new value differs from the one last drawn, so the order
// of render and clicks matters here.
TEST(ChoiceSwitchMouse, ListenerHearsOfAChangeButNotOfAClickThatKeepsTheDrawnValue) {
    HeadlessScene scene;
    RecordingListener listener(scene.log);
    auto choice = makeSwitch(twoStacked, &listener);
    render(*choice); // value 0 is now the drawn value

    // The top edge has offset 0 and so gives value 0 again, equal to the drawn value.
    CPoint onTop(234, 39);
    choice->mouse(scene.context(), onTop);
    EXPECT_TRUE(scene.events("value").empty()) << "a click at the top keeps value 0";

    CPoint lower(234, 59);
    choice->mouse(scene.context(), lower);
    const auto events = scene.events("value");
    // Has to be an ASSERT, since the lines below read events[0], which does not exist if nothing
    // was reported.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].tag, 19);
    EXPECT_EQ(events[0].context, scene.context());
    EXPECT_EQ(listener.lastControl, choice.get());
    EXPECT_TRUE(scene.events("begin").empty()) << "a click is not an edit gesture";
    EXPECT_TRUE(scene.events("end").empty());
}

// The whole log must stay empty, not just its value events, so a disabled switch may not start an
// edit gesture either.
TEST(ChoiceSwitchMouse, DisabledSwitchIgnoresClicks) {
    HeadlessScene scene;
    RecordingListener listener(scene.log);
    auto choice = makeSwitch(twoStacked, &listener);
    choice->setMouseEnabled(false);
    CPoint lower(234, 59);
    choice->mouse(scene.context(), lower);
    EXPECT_EQ(choice->getValue(), 0.0f);
    EXPECT_TRUE(scene.log.empty());
}

TEST(ChoiceSwitchEntries, TenEntriesAtMostAndCaptionsCutToSeventyNineCharacters) {
    const std::string longCaption(100, 's');
    // The two captions of an entry are separate texts: the selected one is cut from 100 to 79
    // characters while the short unselected one comes back whole.
    HeldView<ChoiceSwitch> choice(
        new ChoiceSwitch(CRect(0, 0, 40, 200), nullptr, 0, longCaption.c_str(), "first",
                         selectedBack, selectedText, unselectedBack, unselectedText, 0, stacked));
    EXPECT_EQ(choice->getEntryCount(), 1);
    EXPECT_EQ(std::string(choice->getSelectedCaption(0)), std::string(79, 's'));
    EXPECT_STREQ(choice->getUnselectedCaption(0), "first");

    // With the constructor's entry these ten names make eleven. "b" gets index 1 and "j" index 9,
    // the last one allowed, so "k" must be dropped without replacing an earlier entry.
    const std::vector<std::string> names = {"b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    for (const std::string& name : names) {
        // The "-off" string is a temporary that is gone after this call, yet the caption is read
        // back later, so the switch has to keep a copy of its own.
        choice->addEntry(name.c_str(), (name + "-off").c_str());
    }
    EXPECT_EQ(choice->getEntryCount(), ChoiceSwitch::maxEntries) << "the 11th was not ignored";
    EXPECT_STREQ(choice->getSelectedCaption(9), "j");
    EXPECT_STREQ(choice->getUnselectedCaption(9), "j-off");

    // Ten cells of 20 pixels: value 1 selects the last, whose fill paints y 182..198.
    choice->setValue(1.0f);
    const auto scene = render(*choice);
    EXPECT_TRUE(areaIs(*scene, CRect(1, 182, 1 + captionFreeColumns, 199), selectedBack));
    // The ninth cell starts at y0 = 160 and paints rows 162..178. It must look unselected, which
    // shows that value 1 picks the last cell alone.
    EXPECT_TRUE(areaIs(*scene, CRect(1, 162, 1 + captionFreeColumns, 179), unselectedBack));
}

} // namespace
} // namespace plinkwell
