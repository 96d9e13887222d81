/*
 * Keeps a picture as packed opaque integers and copies parts of it into a drawing context.
 * Constructors hand an Image to assign, which sizes the pixel store and sets width and height with
 * it. Both draw calls end in blit, which works out the visible part once and then copies it row by
 * row without further checks.
 */
#include "guikit/CBitmap.h"

#include "guikit/CDrawContext.h"

#include <algorithm>

namespace {

constexpr unsigned int kOpaque = 0xff000000u;

// The fourth CColor member is ignored, so colours that differ only there pack alike: red 1, green
// 2, blue 3 always gives 0xff010203. The transparent key in blit is compared in this form.
unsigned int packPixel(const CColor& color) {
    return kOpaque | (static_cast<unsigned int>(color.red) << 16) |
           (static_cast<unsigned int>(color.green) << 8) | color.blue;
}

} // namespace

// With either side zero or negative there are no pixels, assign refuses the image, and the bitmap
// stays 0 x 0.
CBitmap::CBitmap(long width, long height) {
    plinkwell::Image blank;
    blank.width = width > 0 ? width : 0;
    blank.height = height > 0 ? height : 0;
    blank.pixels.assign(static_cast<std::size_t>(blank.width * blank.height), kBlackCColor);
    assign(blank);
}

CBitmap::CBitmap(const plinkwell::Image& image) {
    assign(image);
}

CBitmap::~CBitmap() = default;

void CBitmap::assign(const plinkwell::Image& image) {
    // Pixels are later indexed by y * width + x, so the count must match the sides exactly. A
    // refused image leaves the members as they were.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width * image.height)) {
        return;
    }
    width = image.width;
    height = image.height;
    pixels.resize(image.pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = packPixel(image.pixels[i]);
    }
}

void CBitmap::forget() {
    // The caller must not touch the bitmap after giving up its reference, as this may have been
    // the last one.
    if (--references <= 0) {
        delete this;
    }
}

CColor CBitmap::getPixel(long x, long y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return kBlackCColor;
    }
    const unsigned int pixel = pixels[static_cast<std::size_t>(y * width + x)];
    return CColor{static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                  static_cast<unsigned char>(pixel), 0};
}

void CBitmap::setPixel(long x, long y, const CColor& color) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return;
    }
    pixels[static_cast<std::size_t>(y * width + x)] = packPixel(color);
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    blit(context, rect, offset, false);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    blit(context, rect, offset, true);
}

void CBitmap::blit(CDrawContext* context, const CRect& rect, const CPoint& offset, bool keyed) {
    if (context == nullptr || !isLoaded()) {
        return;
    }
    // Destination in image pixels; the source part starts at `offset` in the bitmap.
    const CPoint shift = context->getOffset();
    CRect target(rect.left + shift.h, rect.top + shift.v, rect.right + shift.h,
                 rect.bottom + shift.v);
    // Limit to the part of the bitmap that exists from the offset on.
    target.right = std::min(target.right, target.left + (width - offset.h));
    // A bitmap 40 high with offset.v 30 has 10 rows left, so a taller rect is cut to 10.
    target.bottom = std::min(target.bottom, target.top + (height - offset.v));
    // Keeps the corner from before clipping, which source positions are counted from. With
    // wanted.left 10, offset.h 0 and a clip starting at 14, the first pixel read is column 4, not
    // 0.
    const CRect wanted = target;
    target.bound(context->getClipRect());
    // Source pixels before the bitmap's own edge do not exist either.
    target.left = std::max(target.left, wanted.left - offset.h);
    // With offset.v -3 and wanted.top 20, copying starts at row 23, which reads source row 0.
    target.top = std::max(target.top, wanted.top - offset.v);
    if (target.isEmpty()) {
        return;
    }
    const unsigned int key = packPixel(transparentColor);
    unsigned int* destination = context->beginPixelAccess();
    const long stride = context->rowStride();
    for (long y = target.top; y < target.bottom; ++y) {
        const long sourceY = offset.v + (y - wanted.top);
        const unsigned int* sourceRow = pixels.data() + sourceY * width;
        unsigned int* destRow = destination + y * stride;
        for (long x = target.left; x < target.right; ++x) {
            const unsigned int pixel = sourceRow[offset.h + (x - wanted.left)];
            if (!keyed || pixel != key) {
                destRow[x] = pixel;
            }
        }
    }
    context->endPixelAccess(target);
}
