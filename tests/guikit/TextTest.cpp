// Text: the face chosen for the kit's small font, the fallback for a missing face, and
// where drawString puts its ink: inside its rectangle, centred both ways, left-aligned
// with a 1-pixel inset, right-aligned at the right edge, and clipped; and bytes that are
// no UTF-8.

#include "KitFixture.h"

#include "guikit/FontChoice.h"

#include <cstdlib>

using kittest::describe;
using kittest::inkBounds;

namespace {

constexpr CColor kPaper{22, 112, 150, 0};
constexpr CColor kText{228, 189, 31, 0};
// Glyph side bearings and hinting move ink a pixel or so off the advance box, and
// rounding the start to whole pixels adds one more.
constexpr long kCentringTolerance = 2;

#if defined(_WIN32)
TEST(FontChoice, SmallFontIsArialAtElevenPixels) {
    const plinkwell::FontFace face = plinkwell::fontForId(kNormalFontSmall, 0, 0);
    EXPECT_EQ(face.family, "Arial");
    EXPECT_EQ(face.pixelSize, 11);
    EXPECT_FALSE(face.bold);
}

TEST(FontChoice, OnlyAnEmptyFamilyFallsBackToArial) {
    // GDI's font mapper finds the nearest face for any name itself.
    EXPECT_EQ(plinkwell::chooseFontFamily("No Such Family Plinkwell"), "No Such Family Plinkwell");
    EXPECT_EQ(plinkwell::chooseFontFamily(""), "Arial");
}
#else
TEST(FontChoice, SmallFontIsLiberationSansAtElevenPixels) {
    const plinkwell::FontFace face = plinkwell::fontForId(kNormalFontSmall, 0, 0);
    EXPECT_EQ(face.family, "Liberation Sans");
    EXPECT_EQ(face.pixelSize, 11);
    EXPECT_FALSE(face.bold);
}

TEST(FontChoice, MissingFamilyFallsBackToSans) {
    EXPECT_EQ(plinkwell::chooseFontFamily("No Such Family Plinkwell"), "sans");
    EXPECT_EQ(plinkwell::chooseFontFamily(""), "sans");
}
#endif

TEST(FontChoice, StandardSizesPerIdAndExplicitSizesWin) {
    struct Case {
        CFont id;
        long size;
        long style;
        double pixels;
        bool bold;
    };
    const Case cases[] = {
        {kSystemFont, 0, 0, 12, true},
        {kNormalFontVeryBig, 0, 0, 18, false},
        {kNormalFontBig, 0, 0, 14, false},
        {kNormalFont, 0, 0, 12, false},
        {kNormalFontSmaller, 0, 0, 10, false},
        {kNormalFontVerySmall, 0, 0, 9, false},
        {kNormalFontSmall, 16, kBoldFace, 16, true},
        {static_cast<CFont>(42), 0, 0, 12, true}, // out of range: the system font
    };
    for (const Case& c : cases) {
        const plinkwell::FontFace face = plinkwell::fontForId(c.id, c.size, c.style);
        EXPECT_EQ(face.pixelSize, c.pixels) << "font id " << c.id;
        EXPECT_EQ(face.bold, c.bold) << "font id " << c.id;
    }
}

struct TextCase {
    CHoriTxtAlign align;
    const char* name;
};

class DrawStringPlacement : public ::testing::TestWithParam<TextCase> {};

TEST_P(DrawStringPlacement, InkStaysInsideAndIsPlacedAsAligned) {
    COffscreenContext context(nullptr, 120, 40, kPaper);
    const CRect box(10, 8, 110, 28);
    context.setFont(kNormalFontSmall);
    context.setFontColor(kText);
    context.drawString("Cutoff", box, false, GetParam().align);
    const CRect ink = inkBounds(context, kPaper);
    ASSERT_FALSE(ink.isEmpty()) << "no ink at all";
    EXPECT_GE(ink.left, box.left) << describe(ink);
    EXPECT_GE(ink.top, box.top) << describe(ink);
    EXPECT_LE(ink.right, box.right) << describe(ink);
    EXPECT_LE(ink.bottom, box.bottom) << describe(ink);
    // Vertically: a line of capitals and lower case sits around the middle.
    const long inkMiddle2 = ink.top + ink.bottom;
    const long boxMiddle2 = box.top + box.bottom;
    EXPECT_LE(std::labs(inkMiddle2 - boxMiddle2), 2 * kCentringTolerance + 2) << describe(ink);
    const long advance = context.getStringWidth("Cutoff");
    switch (GetParam().align) {
    case kLeftText:
        EXPECT_NEAR(ink.left, box.left + 1, kCentringTolerance) << describe(ink);
        break;
    case kRightText:
        EXPECT_NEAR(ink.right, box.right, kCentringTolerance) << describe(ink);
        break;
    case kCenterText:
        EXPECT_NEAR(ink.left + ink.right, box.left + box.right, 2 * kCentringTolerance)
            << describe(ink) << " advance " << advance;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Alignments, DrawStringPlacement,
                         ::testing::Values(TextCase{kLeftText, "left"},
                                           TextCase{kCenterText, "centre"},
                                           TextCase{kRightText, "right"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawString, IsClippedToItsRectangle) {
    COffscreenContext context(nullptr, 60, 30, kPaper);
    const CRect box(20, 10, 30, 20); // far narrower than the text
    context.setFont(kNormalFontSmall);
    context.setFontColor(kText);
    context.drawString("Saturation", box);
    const CRect ink = inkBounds(context, kPaper);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left, box.left) << describe(ink);
    EXPECT_LE(ink.right, box.right) << describe(ink);
    EXPECT_GE(ink.top, box.top) << describe(ink);
    EXPECT_LE(ink.bottom, box.bottom) << describe(ink);
}

TEST(DrawString, OpaquePaintsTheRectangleInTheFillColourFirst) {
    COffscreenContext context(nullptr, 40, 20, kPaper);
    constexpr CColor kBox{1, 2, 3, 0};
    context.setFillColor(kBox);
    context.setFontColor(kText);
    context.setFont(kNormalFontSmall);
    const CRect box(5, 5, 35, 15);
    context.drawString("", box, true);
    EXPECT_TRUE(kittest::pixelsMatch(
        context, [&](long x, long y) { return box.pointInside(CPoint(x, y)) ? kBox : kPaper; }));
}

TEST(DrawString, WithAFallbackFaceStillDrawsInk) {
    // The symbol id asks for a face that may be missing; whatever face stands in must draw.
    COffscreenContext context(nullptr, 60, 20, kPaper);
    context.setFont(kSymbolFont);
    context.setFontColor(kText);
    context.drawString("abc", CRect(0, 0, 60, 20));
    EXPECT_FALSE(inkBounds(context, kPaper).isEmpty());
}

TEST(DrawString, BytesThatAreNoUtf8StillDrawAndLeaveTheContextDrawingText) {
    // A dropped file's path is whatever bytes the file system holds, Latin-1 names
    // included; the kit's texts are byte strings. Such a text must neither vanish nor stop
    // every later text drawn into the same context.
    COffscreenContext context(nullptr, 80, 20, kPaper);
    context.setFont(kNormalFontSmall);
    context.setFontColor(kText);
    const CRect box(0, 0, 80, 20);
    context.drawString("Kl\xe4ng \xff\xfe.wav", box);
    EXPECT_FALSE(inkBounds(context, kPaper).isEmpty()) << "the strange text drew nothing";
    EXPECT_GT(context.getStringWidth("\xe4\xe4\xe4"), 0);

    context.setFillColor(kPaper);
    context.fillRect(CRect(-1, -1, 80, 20));
    ASSERT_TRUE(inkBounds(context, kPaper).isEmpty());
    context.drawString("Quality", box);
    EXPECT_FALSE(inkBounds(context, kPaper).isEmpty()) << "later text no longer draws";
}

TEST(DrawString, ValidUtf8IsDrawnAsItStands) {
    // Two bytes of UTF-8 make one character, no wider than two characters would be.
    COffscreenContext context(nullptr, 80, 20, kPaper);
    context.setFont(kNormalFontSmall);
    EXPECT_EQ(context.getStringWidth("\xc3\xa4"), context.getStringWidth("a"));
}

} // namespace
