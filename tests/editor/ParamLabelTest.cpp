// The caption above a control: its text, its drawing (the readout's), and what drops do
// to it, alone and when the drop reaches it through a panel in the editor window.

#include "editor/ParamLabel.h"

#include "editor/SectionPanel.h"
#include "editor/ValueDisplay.h"

#include "ViewTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace plinkwell {
namespace {

using namespace viewtest;

// The "Quality" caption of the "Misc" panel, in panel coordinates.
const CRect captionRect(9, 15, 59, 27);

// The font and colours must match those given to the readout in the drawing test, or the two
// images would differ for reasons unrelated to the code under test. The text may be null.
HeldView<ParamLabel> makeCaption(const char* text) {
    HeldView<ParamLabel> caption(new ParamLabel(captionRect, text));
    caption->setFont(kNormalFontSmall);
    caption->setFontColor(yellow);
    caption->setBackColor(blue);
    return caption;
}

TEST(ParamLabel, KeepsItsTextCutToTwoHundredFiftyFiveCharacters) {
    struct TextCase {
        const char* name;
        std::string given;
        // A std::string cannot hold a null pointer, so this flag makes the test pass nullptr and
        // ignore the given text.
        bool null;
        std::string expected;
    };
    const TextCase cases[] = {
        {"a caption", "Volume", false, "Volume"},
        {"no text", "", true, ""},
        {"an empty text", "", false, ""},
        {"the longest text", std::string(255, 'c'), false, std::string(255, 'c')},
        {"a longer text", std::string(300, 'c'), false, std::string(255, 'c')},
    };
    for (const TextCase& c : cases) {
        const auto caption = makeCaption(c.null ? nullptr : c.given.c_str());
        // Building a std::string from a null pointer is undefined, so getText has to return an
        // empty string, not null, for a caption made without text.
        EXPECT_EQ(std::string(caption->getText()), c.expected) << c.name;
    }
}

TEST(ParamLabel, IsDirtyFromTheStartSoTheFirstIdleDrawsIt) {
    const auto caption = makeCaption("Volume");
    EXPECT_TRUE(caption->isDirty());
}

TEST(ParamLabel, DrawsExactlyLikeAReadoutWithTheSameText) {
    const auto caption = makeCaption("Cutoff");
    HeldView<ValueDisplay> readout(new ValueDisplay(captionRect));
    readout->setFont(kNormalFontSmall);
    readout->setFontColor(yellow);
    readout->setBackColor(blue);
    // The readout's text is set by writing straight into the buffer that getText returns.
    std::strcpy(readout->getText(), "Cutoff");

    COffscreenContext captionScene(nullptr, 80, 40, kBlackCColor);
    COffscreenContext readoutScene(nullptr, 80, 40, kBlackCColor);
    caption->draw(&captionScene);
    readout->draw(&readoutScene);

    // Compares the full 80 x 40 scene, so stray pixels outside the caption count as well. Two
    // blank images would also be equal, which is why the next check looks for yellow text on blue.
    EXPECT_TRUE(sameImage(readoutScene, captionScene, CRect(0, 0, 80, 40)));
    EXPECT_TRUE(textColorIs(captionScene, CRect(10, 16, 59, 27), blue, yellow, blue));
    EXPECT_FALSE(caption->isDirty());
}

// One drop and its result. The count is the number of paths for files but the length in characters
// for text, so "some words" has 10. The position shown is dropH less the caption's left edge of 9:
// 16 gives 7, and 59 gives 50.
struct DropCase {
    const char* name;
    std::vector<const char*> items;
    long count;
    long type;
    long dropH; // panel coordinates
    std::string expected;
    bool changes;
};

std::vector<DropCase> dropCases() {
    return {
        {"one file", {"/path"}, 1, kDropFiles, 16, "1 : /path at 7", true},
        {"two files show the first",
         {"/a/one.wav", "/b/two.wav"},
         2,
         kDropFiles,
         9,
         "2 : /a/one.wav at 0",
         true},
        {"at the right edge", {"/x"}, 1, kDropFiles, 59, "1 : /x at 50", true},
        {"text", {"some words"}, 10, kDropText, 16, "Quality", false},
        {"no files", {}, 0, kDropFiles, 16, "Quality", false},
        {"another kind", {"data"}, 1, kDropUser, 16, "Quality", false},
    };
}

TEST(ParamLabel, FileDropsShowCountFirstPathAndPositionOtherDropsChangeNothing) {
    for (const DropCase& c : dropCases()) {
        SCOPED_TRACE(c.name);
        auto caption = makeCaption("Quality");
        COffscreenContext scene(nullptr, 80, 40, kBlackCColor);
        // A new caption starts dirty. Drawing it first clears the flag, so a flag set later can
        // only come from the drop.
        caption->draw(&scene);
        ASSERT_FALSE(caption->isDirty());

        std::vector<const char*> items = c.items;
        CPoint where(c.dropH, 20);
        // The result is true for ignored kinds and empty drops too; whether the drop had an effect
        // shows only in the text and the dirty flag.
        EXPECT_TRUE(caption->onDrop(reinterpret_cast<void**>(const_cast<char**>(items.data())),
                                    c.count, c.type, where))
            << "a drop on a caption always ends there";
        EXPECT_EQ(std::string(caption->getText()), c.expected);
        EXPECT_EQ(caption->isDirty(), c.changes);
    }
}

// The limit applies to the finished text, not to the path. "1 : " takes 4 characters, which leaves
// 251 for the path, so its tail and the " at 7" after it are lost.
TEST(ParamLabel, TextOfALongPathIsCutToTheBuffer) {
    auto caption = makeCaption("Quality");
    const std::string path = "/" + std::string(300, 'p');
    const char* items[] = {path.c_str()};
    CPoint where(16, 20);
    caption->onDrop(reinterpret_cast<void**>(const_cast<char**>(items)), 1, kDropFiles, where);
    const std::string expected = ("1 : " + path).substr(0, 255);
    EXPECT_EQ(std::string(caption->getText()), expected);
}

// The window point (516, 230) becomes (16, 20) in the panel, and 16 - 9 gives the 7 in the text.
// If the panel's corner were not subtracted on the way, the position would come out as 507.
TEST(ParamLabel, DropThroughTheWindowReachesTheCaptionInPanelCoordinates) {
    HeadlessScene scene;
    const CRect miscRect(500, 210, 840, 303);
    auto* panel =
        new SectionPanel(miscRect, &scene.getFrame(), grey, lightBlue, lightGrey, 14, "Misc", blue);
    auto* caption = new ParamLabel(captionRect, "Quality");
    panel->addView(caption);
    scene.getFrame().addView(panel);

    // The text drop comes first, while the caption still reads "Quality", so a wrong reaction to
    // it would show. The count 5 is the length of "words".
    const char* textItems[] = {"words"};
    CPoint textWhere(miscRect.left + 16, miscRect.top + 20);
    EXPECT_TRUE(scene.getFrame().onDrop(reinterpret_cast<void**>(const_cast<char**>(textItems)), 5,
                                        kDropText, textWhere));
    EXPECT_STREQ(caption->getText(), "Quality");

    const char* fileItems[] = {"/path"};
    CPoint fileWhere(miscRect.left + 16, miscRect.top + 20);
    EXPECT_TRUE(scene.getFrame().onDrop(reinterpret_cast<void**>(const_cast<char**>(fileItems)), 1,
                                        kDropFiles, fileWhere));
    EXPECT_STREQ(caption->getText(), "1 : /path at 7");
}

} // namespace
} // namespace plinkwell
