// The readout below a knob: its fresh text, its buffer, and how it draws (back colour over
// the kit's fill area, the text centred in the font and font colour, nothing else of the
// kit display's settings).

#include "editor/ValueDisplay.h"

#include "ViewTestSupport.h"

#include <cstring>
#include <functional>
#include <string>

namespace plinkwell {
namespace {

using namespace viewtest;

// A readout as the editor places one below a knob anchored at (30, 0).
const CRect readoutRect(24, 56, 74, 68);
// The scene reaches past the readout's right and bottom edges, x 74 and y 68, so stray paint just
// outside it can be detected.
constexpr long sceneWidth = 100;
constexpr long sceneHeight = 80;
// Where glyphs land is rounded to whole pixels on each side of the text.
constexpr long centringTolerance = 1;

// Common starting point for these tests. The blue back, the yellow font and the scene's black all
// differ, so a pixel's colour tells fill, text and untouched ground apart.
HeldView<ValueDisplay> makeReadout() {
    HeldView<ValueDisplay> readout(new ValueDisplay(readoutRect));
    readout->setFont(kNormalFontSmall);
    readout->setFontColor(yellow);
    readout->setBackColor(blue);
    return readout;
}

// Each call draws into a new black scene, so an earlier picture stays unchanged for comparison
// after the readout's text is rewritten.
std::unique_ptr<COffscreenContext> render(ValueDisplay& readout) {
    auto scene =
        std::make_unique<COffscreenContext>(nullptr, sceneWidth, sceneHeight, kBlackCColor);
    readout.draw(scene.get());
    return scene;
}

TEST(ValueDisplay, FreshReadoutShowsThreeDashes) {
    const auto readout = makeReadout();
    EXPECT_STREQ(readout->getText(), "---");
}

TEST(ValueDisplay, TextWrittenIntoItsBufferIsWhatItDraws) {
    auto readout = makeReadout();
    const auto dashes = render(*readout);

    char* buffer = readout->getText();
    std::strcpy(buffer, "0.50 dB");
    // Both sides are char pointers, so this compares addresses, not characters.
    EXPECT_EQ(readout->getText(), buffer) << "one buffer for the readout's whole life";
    const auto written = render(*readout);
    EXPECT_FALSE(sameImage(*dashes, *written, readoutRect)) << "the new text is not drawn";

    // Writing the dashes back gives the first picture again.
    std::strcpy(buffer, "---");
    // The shorter text leaves the old " dB" in the buffer behind its terminator, so equal pictures
    // also show that drawing stops at the terminator.
    EXPECT_TRUE(sameImage(*dashes, *render(*readout), CRect(0, 0, sceneWidth, sceneHeight)));
}

TEST(ValueDisplay, FillsTheKitsFillAreaInTheBackColourAndCentresTheText) {
    auto readout = makeReadout();
    std::strcpy(readout->getText(), "0.50");
    const auto scene = render(*readout);

    // fillRect(24, 56, 74, 68) paints x 25..73, y 57..67.
    const CRect fillArea(25, 57, 74, 68);
    for (const CPoint corner : {CPoint(25, 57), CPoint(73, 57), CPoint(25, 67), CPoint(73, 67)}) {
        EXPECT_TRUE(pixelIs(*scene, corner.h, corner.v, blue));
    }
    // These four strips form a one-pixel ring around the fill area, over x 24..74 and y 56..68.
    EXPECT_TRUE(areaIs(*scene, CRect(24, 56, 75, 57), kBlackCColor)) << "row 56 is left alone";
    EXPECT_TRUE(areaIs(*scene, CRect(24, 56, 25, 69), kBlackCColor)) << "column 24";
    EXPECT_TRUE(areaIs(*scene, CRect(74, 56, 75, 69), kBlackCColor)) << "column 74";
    EXPECT_TRUE(areaIs(*scene, CRect(24, 68, 75, 69), kBlackCColor)) << "row 68";

    // Blue is also passed as the other colour, so the strongest ink only has to be nearer to
    // yellow than to the background; smoothed glyphs need not reach pure yellow.
    EXPECT_TRUE(textColorIs(*scene, fillArea, blue, yellow, blue));
    // Centred in (left + 1, top, right, bottom) = (25, 56, 74, 68): the middle is 49.5.
    const CRect ink = inkBounds(*scene, fillArea, blue);
    ASSERT_FALSE(ink.isEmpty());
    // Doubling keeps the half-pixel middle in whole numbers. The right edge is exclusive, so ink
    // over x 40..58 gives 40 + 59 = 99, exactly centred; sums from 97 to 101 pass.
    const long twiceMiddle = 25 + 74;
    EXPECT_NEAR(ink.left + ink.right, twiceMiddle, 2 * centringTolerance)
        << "text spans x " << ink.left << ".." << ink.right - 1;
}

TEST(ValueDisplay, FontIdChoosesTheTextSize) {
    auto small = makeReadout();
    auto big = makeReadout();
    big->setFont(kNormalFontVeryBig);
    std::strcpy(small->getText(), "0.50");
    std::strcpy(big->getText(), "0.50");
    const CRect fillArea(25, 57, 74, 68);
    // Ink is measured only inside the fill area, so neither width can exceed 74 - 25 = 49.
    const CRect smallInk = inkBounds(*render(*small), fillArea, blue);
    const CRect bigInk = inkBounds(*render(*big), fillArea, blue);
    EXPECT_GT(bigInk.width(), smallInk.width());
}

TEST(ValueDisplay, OtherDisplaySettingsDoNotChangeTheDrawing) {
    struct SettingCase {
        const char* name;
        std::function<void(ValueDisplay&)> change;
    };
    const SettingCase cases[] = {
        {"left alignment", [](ValueDisplay& r) { r.setHoriAlign(kLeftText); }},
        {"right alignment", [](ValueDisplay& r) { r.setHoriAlign(kRightText); }},
        {"opaque text", [](ValueDisplay& r) { r.setTextTransparency(false); }},
        {"frame colour", [](ValueDisplay& r) { r.setFrameColor(kRedCColor); }},
        {"shadow style", [](ValueDisplay& r) { r.setStyle(kShadowText); }},
        {"3D style", [](ValueDisplay& r) { r.setStyle(k3DIn); }},
        {"transparent view", [](ValueDisplay& r) { r.setTransparency(true); }},
    };
    auto plain = makeReadout();
    std::strcpy(plain->getText(), "12.5 Hz");
    const auto expected = render(*plain);
    for (const SettingCase& c : cases) {
        // A new readout for each case keeps one setting from carrying over into the next.
        auto changed = makeReadout();
        std::strcpy(changed->getText(), "12.5 Hz");
        c.change(*changed);
        // Comparing the whole scene also catches a frame or shadow painted outside the readout's
        // rectangle.
        EXPECT_TRUE(sameImage(*expected, *render(*changed), CRect(0, 0, sceneWidth, sceneHeight)))
            << c.name;
    }
}

TEST(ValueDisplay, DrawingLeavesItClean) {
    auto readout = makeReadout();
    readout->setDirty();
    // Without this check, a clean flag after drawing could simply mean it had never been set.
    ASSERT_TRUE(readout->isDirty());
    render(*readout);
    EXPECT_FALSE(readout->isDirty());
}

} // namespace
} // namespace plinkwell
