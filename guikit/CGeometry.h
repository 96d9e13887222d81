#pragma once
// The kit's small value types and constants: points, rectangles and colours in pixels,
// the mouse-button and modifier bits, text alignment, font ids, control style bits, drop
// types and knob modes. Coordinates are whole pixels with y growing downwards.
//
// Rectangles keep right and bottom exclusive for sizes, pointInside, block copies and
// bitmap draws; CPoint::isInside is inclusive on every edge, and views use it for hit
// testing, drop and wheel targeting, so a click exactly on x = right still hits.

typedef long CCoord;

struct CRect;

struct CPoint {
    CCoord h = 0; // horizontal, pixels to the right
    CCoord v = 0; // vertical, pixels down

    constexpr CPoint() = default;
    constexpr CPoint(CCoord h, CCoord v) : h(h), v(v) {}

    constexpr CPoint& offset(CCoord dx, CCoord dy) {
        h += dx;
        v += dy;
        return *this;
    }
    // Inclusive on all four edges.
    constexpr bool isInside(const CRect& rect) const;

    constexpr bool operator==(const CPoint& other) const { return h == other.h && v == other.v; }
    constexpr bool operator!=(const CPoint& other) const { return !(*this == other); }
};

struct CRect {
    CCoord left = 0;
    CCoord top = 0;
    CCoord right = 0;
    CCoord bottom = 0;

    constexpr CRect() = default;
    // Keeps the coordinates as given, even when right < left or bottom < top.
    constexpr CRect(CCoord left, CCoord top, CCoord right, CCoord bottom)
        : left(left), top(top), right(right), bottom(bottom) {}

    // Sets all four and swaps them so that left <= right and top <= bottom.
    constexpr CRect& operator()(CCoord l, CCoord t, CCoord r, CCoord b) {
        if (l < r) {
            left = l;
            right = r;
        } else {
            left = r;
            right = l;
        }
        if (t < b) {
            top = t;
            bottom = b;
        } else {
            top = b;
            bottom = t;
        }
        return *this;
    }

    constexpr CCoord width() const { return right - left; }
    constexpr CCoord height() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }

    constexpr CRect& offset(CCoord dx, CCoord dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    // Moves the top-left corner to (x, y), keeping the size.
    constexpr CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    // Exclusive at right and bottom.
    constexpr bool pointInside(const CPoint& where) const {
        return where.h >= left && where.v >= top && where.h < right && where.v < bottom;
    }
    // True when the two half-open areas share at least one pixel.
    constexpr bool overlaps(const CRect& other) const {
        return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
    }
    // Shrinks this rectangle to its intersection with `limit` (empty when they are apart).
    constexpr CRect& bound(const CRect& limit) {
        left = left > limit.left ? left : limit.left;
        top = top > limit.top ? top : limit.top;
        right = right < limit.right ? right : limit.right;
        bottom = bottom < limit.bottom ? bottom : limit.bottom;
        if (right < left) {
            right = left;
        }
        if (bottom < top) {
            bottom = top;
        }
        return *this;
    }

    constexpr bool operator==(const CRect& other) const {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
    constexpr bool operator!=(const CRect& other) const { return !(*this == other); }
};

constexpr bool CPoint::isInside(const CRect& rect) const {
    return h >= rect.left && v >= rect.top && h <= rect.right && v <= rect.bottom;
}

// Red, green, blue and a fourth byte that the kit ignores; equality compares the three
// colours only.
struct CColor {
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    unsigned char unused = 0;

    constexpr bool operator==(const CColor& other) const {
        return red == other.red && green == other.green && blue == other.blue;
    }
    constexpr bool operator!=(const CColor& other) const { return !(*this == other); }
};

constexpr CColor kTransparentCColor{255, 255, 255, 0};
constexpr CColor kBlackCColor{0, 0, 0, 0};
constexpr CColor kWhiteCColor{255, 255, 255, 0};
constexpr CColor kGreyCColor{127, 127, 127, 0};
constexpr CColor kRedCColor{255, 0, 0, 0};
constexpr CColor kGreenCColor{0, 255, 0, 0};
constexpr CColor kBlueCColor{0, 0, 255, 0};
constexpr CColor kYellowCColor{255, 255, 0, 0};
constexpr CColor kMagentaCColor{255, 0, 255, 0};
constexpr CColor kCyanCColor{0, 255, 255, 0};

// The bit set getMouseButtons answers: buttons held and modifier keys down.
enum CButton : long {
    kLButton = 1,
    kMButton = 2,
    kRButton = 4,
    kShift = 8,
    kControl = 16,
    kAlt = 32,
    kApple = 64,
};

// What an onDrop call carries.
enum CDropType : long {
    kDropFiles = 0, // items: C strings, one path each; count: how many
    kDropText = 1,  // items: one pointer to the text; count: its size in bytes
    kDropUser = 1000,
};

enum CHoriTxtAlign : int {
    kLeftText = 0,
    kCenterText = 1,
    kRightText = 2,
};

// Font ids; each has a standard face and pixel size (see FontChoice.h).
enum CFont : int {
    kSystemFont = 0,
    kNormalFontVeryBig = 1,
    kNormalFontBig = 2,
    kNormalFont = 3,
    kNormalFontSmall = 4,
    kNormalFontSmaller = 5,
    kNormalFontVerySmall = 6,
    kSymbolFont = 7,
    kNumFonts = 8,
};

// Text face bits for setFont's style argument.
enum CTxtFace : int {
    kNormalFace = 0,
    kBoldFace = 1,
    kItalicFace = 2,
    kUnderlineFace = 4,
};

// Control style bits.
enum CStyle : long {
    kHorizontal = 1 << 0,
    kVertical = 1 << 1,
    kShadowText = 1 << 2,
    kLeft = 1 << 3,
    kRight = 1 << 4,
    kTop = 1 << 5,
    kBottom = 1 << 6,
    k3DIn = 1 << 7,
    k3DOut = 1 << 8,
    kPopupStyle = 1 << 9,
    kCheckStyle = 1 << 10,
    kNoTextStyle = 1 << 11,
    kNoDrawStyle = 1 << 12,
    kDoubleClickStyle = 1 << 13,
};

// How knobs follow the mouse; the host chooses with effSetEditKnobMode.
enum CKnobMode : long {
    kCircularMode = 0,
    kRelativCircularMode = 1, // behaves as circular
    kLinearMode = 2,
};
