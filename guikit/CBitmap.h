#pragma once
// A picture of opaque pixels that views draw from: loaded from a bitmap resource of the
// module (a 24-bit BMP) or made blank for generators and tests. Reference-counted the
// kit's way: the count starts at 1, remember adds one, forget removes one and deletes the
// bitmap when none is left, so a bitmap must be made with new.
//
// A resource that is missing or not a 24-bit BMP gives a 0 x 0 bitmap, which draws
// nothing.
//
// Threads: user-interface thread only.

#include "guikit/CGeometry.h"

#include <vector>

class CDrawContext;

namespace plinkwell {

// Pixels in rows from the top, left to right.
struct Image {
    long width = 0;
    long height = 0;
    std::vector<CColor> pixels; // width * height entries
};

} // namespace plinkwell

class CBitmap {
public:
    // Bitmap resource `resourceId` (defined in BitmapFromResource.cpp, which needs the
    // module's resource lookup).
    explicit CBitmap(long resourceId);
    // width x height black pixels.
    CBitmap(long width, long height);
    explicit CBitmap(const plinkwell::Image& image);
    virtual ~CBitmap();

    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    long getWidth() const { return width; }
    long getHeight() const { return height; }
    bool isLoaded() const { return width > 0 && height > 0; }

    void remember() { ++references; }
    void forget();
    long getNbReference() const { return references; }

    // Copies the rect-sized part starting at `offset` in the bitmap to `rect` in the
    // context (right and bottom exclusive, limited to the bitmap).
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0));
    // The same, but pixels of the transparent colour leave the destination as it was.
    void drawTransparent(CDrawContext* context, const CRect& rect,
                         const CPoint& offset = CPoint(0, 0));
    void setTransparentColor(const CColor& color) { transparentColor = color; }
    CColor getTransparentColor() const { return transparentColor; }

    // Pixel access; coordinates outside the bitmap read black and write nothing.
    CColor getPixel(long x, long y) const;
    void setPixel(long x, long y, const CColor& color);

private:
    void assign(const plinkwell::Image& image);
    void blit(CDrawContext* context, const CRect& rect, const CPoint& offset, bool keyed);

    long width = 0;
    long height = 0;
    std::vector<unsigned int> pixels; // 0xffRRGGBB, rows from the top
    CColor transparentColor = kTransparentCColor;
    long references = 1;
};

// Points `held` at `bitmap`: takes a reference to the new bitmap before releasing the old
// one, so handing in the bitmap already held is safe. Either may be null.
inline void holdBitmap(CBitmap*& held, CBitmap* bitmap) {
    if (bitmap != nullptr) {
        bitmap->remember();
    }
    if (held != nullptr) {
        held->forget();
    }
    held = bitmap;
}
