// The value types' conventions: the rectangle's set operator orders its corners while the
// constructor keeps them, pointInside excludes right and bottom while isInside includes
// them, and colours compare by red, green and blue only.

#include "guikit/CGeometry.h"

#include <gtest/gtest.h>

namespace {

TEST(CRect, ConstructorKeepsCoordinatesAndSetOperatorOrdersThem) {
    const CRect kept(10, 20, 5, 2);
    EXPECT_EQ(kept.left, 10);
    EXPECT_EQ(kept.right, 5);
    EXPECT_EQ(kept.width(), -5);
    CRect ordered;
    // Each axis is sorted on its own: 10 and 5 become left 5 and right 10, 20 and 2 become top 2
    // and bottom 20.
    ordered(10, 20, 5, 2);
    EXPECT_EQ(ordered, CRect(5, 2, 10, 20));
}

TEST(CRect, OffsetAndMoveToKeepTheSize) {
    CRect r(1, 2, 11, 7);
    r.offset(3, -2);
    EXPECT_EQ(r, CRect(4, 0, 14, 5));
    // The top left corner lands on the given point; the size stays 10 by 5, so right becomes 10
    // and bottom 15.
    r.moveTo(0, 10);
    EXPECT_EQ(r, CRect(0, 10, 10, 15));
}

TEST(CRectAndCPoint, InsideTestsDifferOnlyAtRightAndBottom) {
    const CRect r(2, 3, 6, 8);
    struct Case {
        CPoint p;
        bool pointInside;
        bool isInside;
    };
    // {5, 7} is the last pixel inside, {6, 8} the corner where both excluded edges meet; the last
    // four points lie one pixel beyond each side, where both tests refuse.
    const Case cases[] = {
        {{2, 3}, true, true},   {{5, 7}, true, true},   {{6, 5}, false, true},
        {{4, 8}, false, true},  {{6, 8}, false, true},  {{1, 5}, false, false},
        {{7, 5}, false, false}, {{4, 9}, false, false}, {{4, 2}, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r.pointInside(c.p), c.pointInside) << "(" << c.p.h << ", " << c.p.v << ")";
        EXPECT_EQ(c.p.isInside(r), c.isInside) << "(" << c.p.h << ", " << c.p.v << ")";
    }
}

TEST(CRect, BoundIntersectsAndOverlapsNeedsASharedPixel) {
    CRect r(0, 0, 10, 10);
    // Clips r in place to the larger left and top and the smaller right and bottom: top is max(0,
    // -5) = 0, right min(10, 20) = 10.
    r.bound(CRect(5, -5, 20, 4));
    EXPECT_EQ(r, CRect(5, 0, 10, 4));
    EXPECT_TRUE(CRect(0, 0, 5, 5).overlaps(CRect(4, 4, 8, 8)));
    EXPECT_FALSE(CRect(0, 0, 5, 5).overlaps(CRect(5, 0, 8, 5))) << "touching edges share no pixel";
    CRect apart(0, 0, 3, 3);
    EXPECT_TRUE(apart.bound(CRect(5, 5, 9, 9)).isEmpty());
}

TEST(CColor, EqualityIgnoresTheFourthByte) {
    EXPECT_EQ((CColor{1, 2, 3, 0}), (CColor{1, 2, 3, 255}));
    EXPECT_NE((CColor{1, 2, 3, 0}), (CColor{1, 2, 4, 0}));
    // So comparing colours cannot tell transparent from white.
    EXPECT_EQ(kTransparentCColor, kWhiteCColor);
}

} // namespace
