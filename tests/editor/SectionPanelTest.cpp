// The group-box picture of a panel, checked pixel by pixel, and the panel's drawing of that
// picture with its children over it.
//
// Expected pixels follow from the kit's conventions: fillRect(l, t, r, b) paints x l+1..r-1
// and y t+1..b-1; drawRect(l, t, r, b) paints the outline through both corners. So the box
// fill (0, 7, panelWidth-1, panelHeight-1) covers x 1..panelWidth-2, y 8..panelHeight-2 and the
// interior fill (2, 9, panelWidth-3, panelHeight-3) x 3..panelWidth-4, y 10..panelHeight-4: a
// two-pixel border one pixel in from the surround. The tab's fills (18, 0, 73, 14), (20, 2, 71, 13)
// and (18, 8, 73, 14) give a rim at x 19..20 and 71..72, y 1..2, and an interior that is open into
// the box from row 9 down.

#include "editor/SectionPanel.h"

#include "ViewTestSupport.h"

#include <cstring>
#include <string>

namespace plinkwell {
namespace {

using namespace viewtest;

// The editor's "Filter" panel: 340 x 173 pixels, radius 14.
const CRect filterRect(500, 20, 840, 193);
constexpr long panelWidth = 340;
constexpr long panelHeight = 173;
constexpr int editorRadius = 14;
constexpr long quarter = editorRadius; // q: the corner pieces are q x q

HeldView<SectionPanel> makePanel(int radius, const char* title, const CRect& rect = filterRect) {
    return HeldView<SectionPanel>(
        new SectionPanel(rect, nullptr, grey, lightBlue, lightGrey, radius, title, blue));
}

struct AreaCase {
    const char* name;
    CRect area; // right and bottom exclusive
    CColor color;
};

TEST(SectionPanelPicture, StraightEdgesHaveATwoPixelBorderOnePixelInsideTheSurround) {
    const AreaCase cases[] = {
        // Left and right edges, over the rows between the corner pieces.
        {"left surround", CRect(0, 7 + quarter, 1, panelHeight - quarter), grey},
        {"left border", CRect(1, 7 + quarter, 3, panelHeight - quarter), lightGrey},
        {"left interior", CRect(3, 7 + quarter, 4, panelHeight - quarter), lightBlue},
        {"right surround", CRect(panelWidth - 1, 7 + quarter, panelWidth, panelHeight - quarter),
         grey},
        {"right border", CRect(panelWidth - 3, 7 + quarter, panelWidth - 1, panelHeight - quarter),
         lightGrey},
        {"right interior",
         CRect(panelWidth - 4, 7 + quarter, panelWidth - 3, panelHeight - quarter), lightBlue},
        // Top edge right of the tab, bottom edge, over the columns between the corners.
        {"above the box", CRect(74, 0, panelWidth - quarter, 8), grey},
        {"top border", CRect(74, 8, panelWidth - quarter, 10), lightGrey},
        {"top interior", CRect(74, 10, panelWidth - quarter, 11), lightBlue},
        {"bottom surround", CRect(quarter, panelHeight - 1, panelWidth - quarter, panelHeight),
         grey},
        {"bottom border", CRect(quarter, panelHeight - 3, panelWidth - quarter, panelHeight - 1),
         lightGrey},
        {"bottom interior", CRect(quarter, panelHeight - 4, panelWidth - quarter, panelHeight - 3),
         lightBlue},
        {"middle of the box",
         CRect(quarter, 10 + quarter, panelWidth - quarter, panelHeight - 4 - quarter), lightBlue},
    };
    const auto panel = makePanel(editorRadius, "Filter");
    for (const AreaCase& c : cases) {
        EXPECT_TRUE(areaIs(panel->getPanelImage(), c.area, c.color)) << c.name;
    }
}

TEST(SectionPanelPicture, CornersAreRoundedWithTheBorderRingBetweenSurroundAndInterior) {
    struct CornerCase {
        const char* name;
        CPoint corner; // the extreme pixel of the box at that corner
        long stepH;    // the diagonal into the box
        long stepV;
    };
    const CornerCase cases[] = {
        {"top-left", CPoint(0, 7), 1, 1},
        {"top-right", CPoint(panelWidth - 1, 7), -1, 1},
        {"bottom-left", CPoint(0, panelHeight - 1), 1, -1},
        {"bottom-right", CPoint(panelWidth - 1, panelHeight - 1), -1, -1},
    };
    const auto panel = makePanel(editorRadius, "Filter");
    const COffscreenContext& picture = panel->getPanelImage();
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A square box would have its border one pixel in; the rounded one has surround.
        EXPECT_TRUE(pixelIs(picture, c.corner.h, c.corner.v, grey));
        EXPECT_TRUE(pixelIs(picture, c.corner.h + c.stepH, c.corner.v + c.stepV, grey));
        // Along the diagonal: surround, then the ring, then the interior, nothing else.
        const CColor order[] = {grey, lightGrey, lightBlue};
        int stage = 0;
        int seen[3] = {0, 0, 0};
        for (long i = 0; i < quarter; ++i) {
            const long x = c.corner.h + i * c.stepH;
            const long y = c.corner.v + i * c.stepV;
            const CColor pixel = picture.getPixel(x, y);
            while (stage < 3 && pixel != order[stage]) {
                ++stage;
            }
            ASSERT_LT(stage, 3) << "pixel (" << x << ", " << y << ") is " << describe(pixel)
                                << ", out of the surround-ring-interior order";
            ++seen[stage];
        }
        EXPECT_GT(seen[0], 0) << "no surround at the corner";
        EXPECT_GT(seen[1], 0) << "no border ring on the diagonal";
        EXPECT_GT(seen[2], 0) << "no interior inside the ring";
    }
}

TEST(SectionPanelPicture, TheFourCornersAreMirrorImagesSoTheRingMeetsTheEdgesWithoutAStep) {
    // The box spans rows 7..panelHeight-1 and columns 0..panelWidth-1; each corner piece is q x q.
    // A disc filled one pixel too far right or down shows as a bump in the right-hand and bottom
    // corners only, so compare every corner with the mirrored top-left one.
    const auto panel = makePanel(editorRadius, "Filter");
    const COffscreenContext& picture = panel->getPanelImage();
    const long boxTop = 7;
    for (long k = 0; k < quarter; ++k) {     // rows down from the box's top edge
        for (long j = 0; j < quarter; ++j) { // columns in from the left edge
            const CColor topLeft = picture.getPixel(j, boxTop + k);
            const struct {
                const char* name;
                long x, y;
            } mirrors[] = {
                {"top-right", panelWidth - 1 - j, boxTop + k},
                {"bottom-left", j, panelHeight - 1 - k},
                {"bottom-right", panelWidth - 1 - j, panelHeight - 1 - k},
            };
            for (const auto& m : mirrors) {
                ASSERT_EQ(picture.getPixel(m.x, m.y), topLeft)
                    << m.name << " corner pixel (" << m.x << ", " << m.y << ") differs from "
                    << "top-left (" << j << ", " << boxTop + k << ")";
            }
        }
    }
}

TEST(SectionPanelPicture, TitleTabHasARimAndOpensIntoTheBox) {
    // Columns and rows clear of the title's area (23, 1, 68, 13), so only the tab shows.
    const AreaCase cases[] = {
        {"row above the tab", CRect(18, 0, 74, 1), grey},
        {"left of the tab", CRect(18, 1, 19, 8), grey},
        {"right of the tab", CRect(73, 1, 74, 8), grey},
        {"left rim", CRect(19, 1, 21, 9), lightGrey},
        {"right rim", CRect(71, 1, 73, 9), lightGrey},
        {"top rim, left part", CRect(21, 1, 23, 3), lightGrey},
        {"top rim, right part", CRect(68, 1, 71, 3), lightGrey},
        {"tab interior, left part", CRect(21, 3, 23, 14), lightBlue},
        {"tab interior, right part", CRect(68, 3, 71, 14), lightBlue},
        {"below the title's area", CRect(23, 13, 68, 14), lightBlue},
        {"opened edge under the left rim", CRect(19, 9, 21, 14), lightBlue},
        {"opened edge under the right rim", CRect(71, 9, 73, 14), lightBlue},
        {"box border left of the tab", CRect(quarter, 8, 19, 10), lightGrey},
        {"box border right of the tab", CRect(73, 8, 80, 10), lightGrey},
    };
    const auto panel = makePanel(editorRadius, "Filter");
    for (const AreaCase& c : cases) {
        EXPECT_TRUE(areaIs(panel->getPanelImage(), c.area, c.color)) << c.name;
    }
}

TEST(SectionPanelPicture, TitleIsDrawnInTheTitleColourWithinItsArea) {
    // The title's area is (23, 1, 68, 13); its rows below the tab's rim lie on the interior.
    const CRect titleOnInterior(23, 3, 68, 13);
    const CRect tabInterior(21, 3, 71, 14);

    const auto titled = makePanel(editorRadius, "Filter");
    EXPECT_TRUE(textColorIs(titled->getPanelImage(), titleOnInterior, lightBlue, blue, lightGrey));

    // Without a title the tab is plain rim and interior, so every mark above came from it.
    const auto untitled = makePanel(editorRadius, "");
    EXPECT_TRUE(areaIs(untitled->getPanelImage(), tabInterior, lightBlue));
    EXPECT_TRUE(areaIs(untitled->getPanelImage(), CRect(21, 1, 71, 3), lightGrey));
}

TEST(SectionPanelPicture, TitleIsCutToSeventyNineCharacters) {
    const std::string longTitle(120, 'T');
    const auto panel = makePanel(editorRadius, longTitle.c_str());
    EXPECT_EQ(std::string(panel->getTitle()), std::string(79, 'T'));

    const auto untitled = makePanel(editorRadius, nullptr);
    EXPECT_STREQ(untitled->getTitle(), "");
}

TEST(SectionPanelPicture, RadiusBelowFourGivesAPlainOutlinedBoxWithoutTitle) {
    struct RadiusCase {
        int radius;
        bool plain;
    };
    const RadiusCase cases[] = {{0, true}, {1, true}, {3, true}, {4, false}, {14, false}};
    for (const RadiusCase& c : cases) {
        SCOPED_TRACE("radius " + std::to_string(c.radius));
        const auto panel = makePanel(c.radius, "Filter");
        const COffscreenContext& picture = panel->getPanelImage();
        if (c.plain) {
            // drawRect(0, 0, panelWidth-1, panelHeight-1): the outline runs along the picture's
            // outer pixels.
            EXPECT_TRUE(areaIs(picture, CRect(0, 0, panelWidth, 1), lightGrey)) << "top";
            EXPECT_TRUE(
                areaIs(picture, CRect(0, panelHeight - 1, panelWidth, panelHeight), lightGrey))
                << "bottom";
            EXPECT_TRUE(areaIs(picture, CRect(0, 0, 1, panelHeight), lightGrey)) << "left";
            EXPECT_TRUE(
                areaIs(picture, CRect(panelWidth - 1, 0, panelWidth, panelHeight), lightGrey))
                << "right";
            EXPECT_TRUE(areaIs(picture, CRect(1, 1, panelWidth - 1, panelHeight - 1), grey))
                << "inside";
        } else {
            EXPECT_TRUE(pixelIs(picture, 0, 0, grey));
            EXPECT_TRUE(pixelIs(picture, 19, 1, lightGrey)) << "the tab's rim";
            EXPECT_TRUE(pixelIs(picture, panelWidth / 2, panelHeight / 2, lightBlue))
                << "the interior";
        }
    }
}

// A child that fills its whole rectangle in one colour.
class Patch : public CView {
public:
    Patch(const CRect& size, const CColor& color) : CView(size), color(color) {}
    void draw(CDrawContext* context) override {
        context->setFillColor(color);
        context->fillRect(CRect(size.left - 1, size.top - 1, size.right, size.bottom));
        setDirty(false);
    }

private:
    CColor color;
};

TEST(SectionPanelDraw, CopiesThePictureToItsRectangleAndDrawsChildrenInPanelCoordinates) {
    const CColor patchColor{200, 30, 40, 0};
    const CRect patchRect(30, 40, 50, 55); // panel coordinates
    for (const bool offscreen : {true, false}) {
        SCOPED_TRACE(offscreen ? "through the panel's offscreen" : "straight into the context");
        auto panel = makePanel(editorRadius, "Filter");
        panel->setDrawInOffscreen(offscreen);
        panel->addView(new Patch(patchRect, patchColor));
        COffscreenContext window(nullptr, windowWidth, windowHeight, kBlackCColor);

        panel->draw(&window);

        const COffscreenContext& picture = panel->getPanelImage();
        for (long y = 0; y < panelHeight; ++y) {
            for (long x = 0; x < panelWidth; ++x) {
                const bool onPatch = patchRect.pointInside(CPoint(x, y));
                const CColor expected = onPatch ? patchColor : picture.getPixel(x, y);
                ASSERT_TRUE(pixelIs(window, filterRect.left + x, filterRect.top + y, expected))
                    << "panel pixel (" << x << ", " << y << ")";
            }
        }
        EXPECT_TRUE(areaIs(window, CRect(0, 0, windowWidth, filterRect.top), kBlackCColor))
            << "above the panel";
        EXPECT_TRUE(areaIs(window, CRect(0, 0, filterRect.left, windowHeight), kBlackCColor))
            << "left of the panel";
        EXPECT_EQ(window.getOffset(), CPoint(0, 0)) << "the context's origin is restored";
        EXPECT_FALSE(panel->isDirty());
    }
}

TEST(SectionPanelDraw, PartialRepaintShowsThePictureAndChildrenOnlyInsideTheAreaAskedFor) {
    const CColor patchColor{200, 30, 40, 0};
    const CRect patchRect(30, 40, 50, 55); // panel coordinates
    const CRect localArea(10, 0, 60, 50);  // over the tab and the patch's upper part
    CRect updateRect = localArea;
    updateRect.offset(filterRect.left, filterRect.top);
    for (const bool offscreen : {true, false}) {
        SCOPED_TRACE(offscreen ? "through the panel's offscreen" : "straight into the context");
        auto panel = makePanel(editorRadius, "Filter");
        panel->setDrawInOffscreen(offscreen);
        panel->addView(new Patch(patchRect, patchColor));
        COffscreenContext window(nullptr, windowWidth, windowHeight, kBlackCColor);

        panel->drawRect(&window, updateRect);

        const COffscreenContext& picture = panel->getPanelImage();
        for (long y = 0; y < panelHeight; ++y) {
            for (long x = 0; x < panelWidth; ++x) {
                const CPoint here(x, y);
                CColor expected = kBlackCColor;
                if (localArea.pointInside(here)) {
                    expected = patchRect.pointInside(here) ? patchColor : picture.getPixel(x, y);
                }
                ASSERT_TRUE(pixelIs(window, filterRect.left + x, filterRect.top + y, expected))
                    << "panel pixel (" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(window.getOffset(), CPoint(0, 0));
    }
}

TEST(SectionPanelDraw, BackgroundOffsetShiftsWhereThePictureIsReadFrom) {
    const CPoint backgroundOffset(5, 3);
    for (const bool offscreen : {true, false}) {
        SCOPED_TRACE(offscreen ? "through the panel's offscreen" : "straight into the context");
        auto panel = makePanel(editorRadius, "Filter");
        panel->setDrawInOffscreen(offscreen);
        panel->setBackgroundOffset(backgroundOffset);
        COffscreenContext window(nullptr, windowWidth, windowHeight, kBlackCColor);

        panel->draw(&window);

        const COffscreenContext& picture = panel->getPanelImage();
        for (long y = 0; y + backgroundOffset.v < panelHeight; ++y) {
            for (long x = 0; x + backgroundOffset.h < panelWidth; ++x) {
                ASSERT_TRUE(
                    pixelIs(window, filterRect.left + x, filterRect.top + y,
                            picture.getPixel(x + backgroundOffset.h, y + backgroundOffset.v)));
            }
        }
    }
}

} // namespace
} // namespace plinkwell
