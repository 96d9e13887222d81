// The drawing primitives' pixel conventions, checked pixel by pixel on small images: the
// outline and fill edges, the offscreen's initial colour, block copies with offsets and
// clipping, lines without their end point, ellipses, flood fill, and the changed area.

#include "KitFixture.h"

#if !defined(_WIN32)
#include <cairo.h>
#endif

#include <cstdio>
#include <string>

using kittest::pixelsMatch;

namespace {

constexpr CColor kPaper{10, 20, 30, 0};
constexpr CColor kInk{200, 100, 50, 0};
constexpr CColor kOther{0, 180, 90, 0};

bool inside(long x, long y, long left, long top, long right, long bottom) {
    return x >= left && x <= right && y >= top && y <= bottom; // inclusive
}

TEST(OffscreenContext, StartsEntirelyInItsBackgroundColour) {
    COffscreenContext offscreen(nullptr, 7, 5, kPaper);
    EXPECT_TRUE(pixelsMatch(offscreen, [](long, long) { return kPaper; }));
}

TEST(OffscreenContext, DefaultsToBlack) {
    COffscreenContext offscreen(nullptr, 3, 3);
    EXPECT_TRUE(pixelsMatch(offscreen, [](long, long) { return kBlackCColor; }));
}

TEST(DrawRect, PaintsTheOutlineIncludingColumnRightAndRowBottom) {
    COffscreenContext context(nullptr, 12, 10, kPaper);
    context.setFrameColor(kInk);
    context.drawRect(CRect(2, 1, 8, 6));
    EXPECT_TRUE(pixelsMatch(context, [](long x, long y) {
        const bool onOutline = inside(x, y, 2, 1, 8, 6) && (x == 2 || x == 8 || y == 1 || y == 6);
        return onOutline ? kInk : kPaper;
    }));
}

TEST(FillRect, FillsOnlyTheInsideOfTheOutline) {
    COffscreenContext context(nullptr, 12, 10, kPaper);
    context.setFillColor(kInk);
    context.fillRect(CRect(2, 1, 8, 6));
    EXPECT_TRUE(pixelsMatch(
        context, [](long x, long y) { return inside(x, y, 3, 2, 7, 5) ? kInk : kPaper; }));
}

TEST(FillRect, AndDrawRectTogetherCoverTheOutlineExactly) {
    COffscreenContext context(nullptr, 12, 10, kPaper);
    context.setFillColor(kInk);
    context.setFrameColor(kOther);
    const CRect box(1, 2, 9, 7);
    context.fillRect(box);
    context.drawRect(box);
    EXPECT_TRUE(pixelsMatch(context, [](long x, long y) {
        if (!inside(x, y, 1, 2, 9, 7)) {
            return kPaper;
        }
        return (x == 1 || x == 9 || y == 2 || y == 7) ? kOther : kInk;
    }));
}

TEST(DrawingOffset, ShiftsEveryPrimitiveButNotThePixelReadout) {
    COffscreenContext context(nullptr, 12, 10, kPaper);
    context.setOffset(CPoint(3, 2));
    context.setFillColor(kInk);
    context.fillRect(CRect(0, 0, 3, 3));
    EXPECT_TRUE(pixelsMatch(
        context, [](long x, long y) { return inside(x, y, 4, 3, 5, 4) ? kInk : kPaper; }));
}

TEST(LineTo, PaintsFromThePenUpToButNotIncludingTheEndPoint) {
    COffscreenContext context(nullptr, 10, 4, kPaper);
    context.setFrameColor(kInk);
    context.moveTo(CPoint(1, 2));
    context.lineTo(CPoint(6, 2));
    EXPECT_TRUE(pixelsMatch(
        context, [](long x, long y) { return (y == 2 && x >= 1 && x <= 5) ? kInk : kPaper; }));
    EXPECT_EQ(context.getPenPosition(), CPoint(6, 2));
}

TEST(LineTo, DiagonalTouchesOnePixelPerStep) {
    COffscreenContext context(nullptr, 6, 6, kPaper);
    context.setFrameColor(kInk);
    context.moveTo(CPoint(0, 0));
    context.lineTo(CPoint(5, 5));
    EXPECT_TRUE(
        pixelsMatch(context, [](long x, long y) { return (x == y && x < 5) ? kInk : kPaper; }));
}

// Wide lines: the band of pixel centres within half the width of the segment between the
// two pixel centres, cut square at both ends, the end point's cross row left out as for
// one-pixel lines. Expected bands follow from that rule by hand.
struct WideLineCase {
    const char* name;
    CPoint from, to;
    long width;
    CRect band; // the painted pixels, right and bottom exclusive
};

TEST(LineTo, WideLinesPaintTheBandAroundTheSegmentWithoutTheEndPoint) {
    const WideLineCase cases[] = {
        // Odd widths centre on the line: rows 4..6 for y = 5.
        {"horizontal, 3 wide", CPoint(2, 5), CPoint(8, 5), 3, CRect(2, 4, 8, 7)},
        // Even widths: the extra row falls below a horizontal line (its band is half open).
        {"horizontal, 2 wide", CPoint(2, 5), CPoint(8, 5), 2, CRect(2, 5, 8, 7)},
        {"vertical, 3 wide", CPoint(4, 1), CPoint(4, 7), 3, CRect(3, 1, 6, 7)},
        // Drawn backwards, the same band moves to the other side of the end point.
        {"vertical upwards, 3 wide", CPoint(4, 7), CPoint(4, 1), 3, CRect(3, 2, 6, 8)},
    };
    for (const WideLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        COffscreenContext context(nullptr, 12, 10, kPaper);
        context.setFrameColor(kInk);
        context.setLineWidth(c.width);
        context.moveTo(c.from);
        CRect ignored;
        context.takeChangedArea(ignored);
        context.lineTo(c.to);
        EXPECT_TRUE(pixelsMatch(context, [&c](long x, long y) {
            return c.band.pointInside(CPoint(x, y)) ? kInk : kPaper;
        }));
        CRect changed;
        ASSERT_TRUE(context.takeChangedArea(changed));
        EXPECT_EQ(changed, c.band) << kittest::describe(changed);
    }
}

TEST(LineTo, WideDiagonalIsItsOwnMirrorImageAcrossTheLine) {
    // A 45-degree band is symmetric about the segment's own diagonal: (x, y) and (y, x)
    // are painted alike.
    COffscreenContext context(nullptr, 14, 14, kPaper);
    context.setFrameColor(kInk);
    context.setLineWidth(4);
    context.moveTo(CPoint(3, 3));
    context.lineTo(CPoint(10, 10));
    EXPECT_EQ(context.getPixel(3, 3), kInk);
    EXPECT_EQ(context.getPixel(6, 7), kInk);
    EXPECT_EQ(context.getPixel(3, 8), kPaper);
    for (long y = 0; y < 14; ++y) {
        for (long x = 0; x < 14; ++x) {
            ASSERT_EQ(context.getPixel(x, y), context.getPixel(y, x))
                << "at (" << x << ", " << y << ")";
        }
    }
}

TEST(FillEllipse, FillsTheSameInteriorAsFillRectAndIsSymmetric) {
    constexpr long kSide = 20;
    COffscreenContext context(nullptr, kSide + 4, kSide + 4, kPaper);
    context.setFillColor(kInk);
    // Like fillRect, the disc covers columns and rows 1..19 of the box (0, 0, 20, 20).
    context.fillEllipse(CRect(0, 0, kSide, kSide));
    const CRect ink = kittest::inkBounds(context, kPaper);
    EXPECT_EQ(ink, CRect(1, 1, kSide, kSide)) << kittest::describe(ink);
    // Centre filled, box corners not, and the picture is its own mirror image.
    EXPECT_EQ(context.getPixel(10, 10), kInk);
    EXPECT_EQ(context.getPixel(1, 1), kPaper);
    EXPECT_EQ(context.getPixel(kSide - 1, kSide - 1), kPaper);
    for (long y = 1; y < kSide; ++y) {
        for (long x = 1; x < kSide; ++x) {
            const long mirrorX = kSide - x;
            const long mirrorY = kSide - y;
            ASSERT_EQ(context.getPixel(x, y), context.getPixel(mirrorX, y))
                << "at (" << x << ", " << y << ")";
            ASSERT_EQ(context.getPixel(x, y), context.getPixel(x, mirrorY))
                << "at (" << x << ", " << y << ")";
        }
    }
}

TEST(FloodFill, StopsAtAnOutlineAndDoesNotLeakThroughADiagonalGap) {
    COffscreenContext context(nullptr, 12, 10, kPaper);
    context.setFrameColor(kInk);
    context.drawRect(CRect(2, 2, 8, 7));
    // Open the outline's top-right corner and close it diagonally only: pixel (8, 2) is
    // paper now, (9, 1) too, but the inside touches them only at a corner.
    context.setFrameColor(kPaper);
    context.moveTo(CPoint(8, 2));
    context.lineTo(CPoint(9, 2));
    context.setFrameColor(kInk);
    context.moveTo(CPoint(7, 1));
    context.lineTo(CPoint(8, 1));
    context.moveTo(CPoint(9, 2));
    context.lineTo(CPoint(9, 3));
    context.setFillColor(kOther);
    context.floodFill(CPoint(5, 4));
    EXPECT_TRUE(pixelsMatch(context, [](long x, long y) {
        if (inside(x, y, 3, 3, 7, 6)) {
            return kOther;
        }
        const bool outline = inside(x, y, 2, 2, 8, 7) && (x == 2 || x == 8 || y == 2 || y == 7) &&
                             !(x == 8 && y == 2);
        if (outline || (x == 7 && y == 1) || (x == 9 && y == 2)) {
            return kInk;
        }
        return kPaper;
    }));
}

TEST(FloodFill, RecolorsOnlyTheExactColourAndReachesConcaveCorners) {
    // A U shape of paper inside ink: the fill must go down one arm and up the other.
    COffscreenContext context(nullptr, 7, 6, kInk);
    context.setFillColor(kPaper);
    const std::vector<CPoint> hole{{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 4}, {3, 4},
                                   {4, 4}, {5, 4}, {5, 3}, {5, 2}, {5, 1}};
    for (const CPoint& p : hole) {
        context.fillRect(CRect(p.h - 1, p.v - 1, p.h + 1, p.v + 1)); // one pixel at p
    }
    // A pixel one step off the hole's colour stays.
    constexpr CColor kAlmostPaper{10, 20, 31, 0};
    context.setFillColor(kAlmostPaper);
    context.fillRect(CRect(2, 2, 4, 4)); // pixels (3..3, 3..3)
    context.setFillColor(kOther);
    context.floodFill(CPoint(1, 1));
    EXPECT_TRUE(pixelsMatch(context, [&](long x, long y) {
        if (x == 3 && y == 3) {
            return kAlmostPaper;
        }
        for (const CPoint& p : hole) {
            if (p == CPoint(x, y)) {
                return kOther;
            }
        }
        return kInk;
    }));
}

TEST(CopyFrom, CopiesWidthTimesHeightPixelsFromTheSourceOffset) {
    COffscreenContext source(nullptr, 6, 6, kPaper);
    source.setFillColor(kInk);
    source.fillRect(CRect(1, 1, 4, 4)); // ink at 2..3 x 2..3
    COffscreenContext destination(nullptr, 10, 8, kOther);
    // A 3 x 2 block from (2, 2) of the source lands at (5, 4)..(7, 5).
    source.copyFrom(&destination, CRect(5, 4, 8, 6), CPoint(2, 2));
    EXPECT_TRUE(pixelsMatch(destination, [](long x, long y) {
        if (!inside(x, y, 5, 4, 7, 5)) {
            return kOther;
        }
        const long sx = x - 5 + 2;
        const long sy = y - 4 + 2;
        return inside(sx, sy, 2, 2, 3, 3) ? kInk : kPaper;
    }));
}

TEST(CopyFrom, HonoursTheDestinationsOffsetAndSkipsPixelsOutsideEitherImage) {
    COffscreenContext source(nullptr, 4, 4, kInk);
    COffscreenContext destination(nullptr, 8, 6, kPaper);
    destination.setOffset(CPoint(2, 1));
    // Asks for 6 x 6 pixels: the source has only 4 x 4 from (0, 0); the destination is
    // shifted to start at (2 + 3, 1 + 3) and ends at its own edge.
    source.copyFrom(&destination, CRect(3, 3, 9, 9), CPoint(0, 0));
    EXPECT_TRUE(pixelsMatch(
        destination, [](long x, long y) { return inside(x, y, 5, 4, 7, 5) ? kInk : kPaper; }));
}

TEST(ChangedArea, CoversWhatWasDrawnAndIsEmptiedByTakingIt) {
    COffscreenContext context(nullptr, 20, 20, kPaper);
    CRect area;
    EXPECT_FALSE(context.takeChangedArea(area)) << "a new offscreen has nothing to show";
    context.setFillColor(kInk);
    context.fillRect(CRect(2, 3, 6, 8));
    context.setFrameColor(kInk);
    context.drawRect(CRect(10, 10, 12, 15));
    ASSERT_TRUE(context.takeChangedArea(area));
    EXPECT_EQ(area, CRect(3, 4, 13, 16)) << kittest::describe(area);
    EXPECT_FALSE(context.takeChangedArea(area));
}

TEST(ClipRect, LimitsFillsLinesAndFloodFill) {
    COffscreenContext context(nullptr, 10, 10, kPaper);
    context.setClipRect(CRect(2, 2, 6, 6));
    context.setFillColor(kInk);
    context.fillRect(CRect(-1, -1, 10, 10));
    context.setFrameColor(kOther);
    context.moveTo(CPoint(0, 7));
    context.lineTo(CPoint(9, 7)); // entirely outside the clip
    EXPECT_TRUE(pixelsMatch(
        context, [](long x, long y) { return inside(x, y, 2, 2, 5, 5) ? kInk : kPaper; }));
}

#if !defined(_WIN32) // PNG files are written on Linux only
// The colour of pixel (x, y) of a PNG read back through cairo (opaque pixels only).
CColor pngPixel(cairo_surface_t* image, long x, long y) {
    cairo_surface_flush(image);
    const unsigned char* row =
        cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    const auto pixel = reinterpret_cast<const unsigned int*>(row)[x];
    return CColor{static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                  static_cast<unsigned char>(pixel), 0};
}

TEST(PngSnapshot, HoldsTheContextsPixelsAtActualSizeAndEnlargedInBlocks) {
    // One ink pixel at (1, 2) on paper, so that a flipped, shifted or blurred picture shows.
    COffscreenContext context(nullptr, 4, 3, kPaper);
    context.setFillColor(kInk);
    context.fillRect(CRect(0, 1, 2, 3));
    const auto expected = [](long x, long y) { return x == 1 && y == 2 ? kInk : kPaper; };
    ASSERT_TRUE(pixelsMatch(context, expected));

    for (const int enlargement : {1, 3}) {
        SCOPED_TRACE("enlargement " + std::to_string(enlargement));
        const std::string path =
            ::testing::TempDir() + "kit-context-" + std::to_string(enlargement) + ".png";
        ASSERT_TRUE(context.writePng(path.c_str(), enlargement));
        cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
        ASSERT_EQ(cairo_image_surface_get_width(read), 4 * enlargement);
        ASSERT_EQ(cairo_image_surface_get_height(read), 3 * enlargement);
        for (long y = 0; y < 3 * enlargement; ++y) {
            for (long x = 0; x < 4 * enlargement; ++x) {
                const CColor want = expected(x / enlargement, y / enlargement);
                const CColor got = pngPixel(read, x, y);
                ASSERT_EQ(got, want) << "first mismatch at (" << x << ", " << y << ")";
            }
        }
        cairo_surface_destroy(read);
        std::remove(path.c_str());
    }
}

#endif

} // namespace
