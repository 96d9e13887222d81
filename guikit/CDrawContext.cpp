#include "guikit/CDrawContext.h"

#include "guikit/CFrame.h"
#include "guikit/FontChoice.h"
#include "guikit/TextEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned int kOpaque = 0xff000000u;

unsigned int packPixel(const CColor& color) {
    return kOpaque | (static_cast<unsigned int>(color.red) << 16) |
           (static_cast<unsigned int>(color.green) << 8) | color.blue;
}

CColor unpackPixel(unsigned int pixel) {
    return CColor{static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                  static_cast<unsigned char>(pixel), 0};
}

// Pixels compare by colour only; the alpha byte is always opaque in our images.
bool sameColour(unsigned int a, unsigned int b) {
    return ((a ^ b) & 0x00ffffffu) == 0;
}

// The length of the well-formed UTF-8 sequence that starts at `text`, 0 when none does
// (a stray continuation byte, a cut or overlong sequence, a surrogate, beyond U+10FFFF).
std::size_t utf8SequenceLength(const unsigned char* text) {
    const unsigned char lead = text[0];
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length;
    std::uint32_t codePoint;
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        codePoint = lead & 0x1fu;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        codePoint = lead & 0x0fu;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    // The terminating zero is no continuation byte, so a cut sequence stops in time.
    for (std::size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xc0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (text[i] & 0x3fu);
    }
    constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    constexpr std::uint32_t largest = 0x10ffff;
    constexpr std::uint32_t firstSurrogate = 0xd800;
    constexpr std::uint32_t lastSurrogate = 0xdfff;
    if (codePoint < smallest[length] || codePoint > largest ||
        (codePoint >= firstSurrogate && codePoint <= lastSurrogate)) {
        return 0;
    }
    return length;
}

// The text engines take UTF-8 only (and cairo, given a string that is not, puts its
// drawing state into an error that silences every later text). The kit's texts are plain
// bytes (file paths from drops, Windows ANSI texts): well-formed UTF-8 passes as it is,
// and every other byte is taken as the Latin-1 character of that value. Answers `text` itself when
// it is UTF-8 already, else the converted copy kept in `converted`.
const char* asUtf8(const char* text, std::string& converted) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t at = 0;
    while (bytes[at] != 0) {
        const std::size_t length = utf8SequenceLength(bytes + at);
        if (length == 0) {
            break;
        }
        at += length;
    }
    if (bytes[at] == 0) {
        return text;
    }
    converted.assign(text, at);
    while (bytes[at] != 0) {
        const std::size_t length = utf8SequenceLength(bytes + at);
        if (length != 0) {
            converted.append(text + at, length);
            at += length;
        } else {
            const unsigned char byte = bytes[at++];
            converted.push_back(static_cast<char>(0xc0 | (byte >> 6)));
            converted.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
        }
    }
    return converted.c_str();
}

CRect unite(const CRect& a, const CRect& b) {
    return CRect(a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                 a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom);
}

} // namespace

CDrawContext::CDrawContext(CFrame* frame, long width, long height)
    : frame(frame), width(width > 0 ? width : 0), height(height > 0 ? height : 0),
      // Opaque black: every pixel of our images carries full alpha.
      pixels(static_cast<std::size_t>(this->width * this->height), kOpaque),
      clipRect(0, 0, this->width, this->height) {}

CDrawContext::~CDrawContext() = default;

void CDrawContext::setFont(CFont newFont, long size, long style) {
    fontId = (newFont >= kSystemFont && newFont < kNumFonts) ? newFont : kSystemFont;
    fontSize = size;
    fontStyle = style;
}

void CDrawContext::setLineWidth(long newWidth) {
    lineWidth = newWidth > 0 ? newWidth : 1;
}

void CDrawContext::setClipRect(const CRect& clip) {
    clipRect = clip;
    clipRect.bound(CRect(0, 0, width, height));
}

void CDrawContext::resetClipRect() {
    clipRect = CRect(0, 0, width, height);
}

void CDrawContext::fillDeviceRect(const CRect& area, const CColor& color) {
    CRect clipped = area;
    clipped.bound(clipRect);
    if (clipped.isEmpty()) {
        return;
    }
    unsigned int* pixels = beginPixelAccess();
    const unsigned int packed = packPixel(color);
    for (long y = clipped.top; y < clipped.bottom; ++y) {
        unsigned int* row = pixels + y * rowStride();
        for (long x = clipped.left; x < clipped.right; ++x) {
            row[x] = packed;
        }
    }
    endPixelAccess(clipped);
}

void CDrawContext::moveTo(const CPoint& where) {
    penPosition = where;
}

void CDrawContext::lineTo(const CPoint& where) {
    const CPoint from(penPosition.h + offset.h, penPosition.v + offset.v);
    const CPoint to(where.h + offset.h, where.v + offset.v);
    penPosition = where;
    const CRect span(std::min(from.h, to.h), std::min(from.v, to.v), std::max(from.h, to.h) + 1,
                     std::max(from.v, to.v) + 1);
    if (lineWidth > 1) {
        strokeWideLine(from, to);
        return;
    }
    // One pixel wide: every pixel from `from` up to, not including, `to` (Bresenham).
    const long dx = std::labs(to.h - from.h);
    const long dy = -std::labs(to.v - from.v);
    const long stepX = from.h < to.h ? 1 : -1;
    const long stepY = from.v < to.v ? 1 : -1;
    long error = dx + dy;
    long x = from.h;
    long y = from.v;
    unsigned int* pixels = beginPixelAccess();
    const unsigned int packed = packPixel(frameColor);
    while (x != to.h || y != to.v) {
        if (clipRect.pointInside(CPoint(x, y))) {
            pixels[y * rowStride() + x] = packed;
        }
        const long doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            y += stepY;
        }
    }
    CRect touched = span;
    touched.bound(clipRect);
    endPixelAccess(touched);
}

void CDrawContext::strokeWideLine(const CPoint& from, const CPoint& to) {
    // In pixel-centre coordinates the segment runs from `from` to `to`; a pixel is painted
    // when its centre projects onto [0, length) along the line and lies within
    // [-width/2, width/2) across it.
    const double dx = static_cast<double>(to.h - from.h);
    const double dy = static_cast<double>(to.v - from.v);
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0) {
        return;
    }
    const double halfWidth = static_cast<double>(lineWidth) / 2;
    CRect band(std::min(from.h, to.h) - lineWidth, std::min(from.v, to.v) - lineWidth,
               std::max(from.h, to.h) + lineWidth + 1, std::max(from.v, to.v) + lineWidth + 1);
    band.bound(clipRect);
    if (band.isEmpty()) {
        return;
    }
    unsigned int* image = beginPixelAccess();
    const unsigned int packed = packPixel(frameColor);
    CRect touched;
    bool anyPainted = false;
    for (long y = band.top; y < band.bottom; ++y) {
        for (long x = band.left; x < band.right; ++x) {
            const double px = static_cast<double>(x - from.h);
            const double py = static_cast<double>(y - from.v);
            const double along = (px * dx + py * dy) / length;
            const double across = (px * dy - py * dx) / length;
            if (along >= 0.0 && along < length && across >= -halfWidth && across < halfWidth) {
                image[y * rowStride() + x] = packed;
                const CRect pixel(x, y, x + 1, y + 1);
                touched = anyPainted ? unite(touched, pixel) : pixel;
                anyPainted = true;
            }
        }
    }
    endPixelAccess(anyPainted ? touched : CRect());
}

void CDrawContext::fillRect(const CRect& rect) {
    // The inside of drawRect's outline: the row and column at left/top stay.
    fillDeviceRect(CRect(rect.left + 1 + offset.h, rect.top + 1 + offset.v, rect.right + offset.h,
                         rect.bottom + offset.v),
                   fillColor);
}

void CDrawContext::drawRect(const CRect& rect) {
    const CPoint savedPen = penPosition;
    moveTo(CPoint(rect.left, rect.top));
    lineTo(CPoint(rect.right, rect.top));
    lineTo(CPoint(rect.right, rect.bottom));
    lineTo(CPoint(rect.left, rect.bottom));
    lineTo(CPoint(rect.left, rect.top));
    penPosition = savedPen;
}

void CDrawContext::fillEllipse(const CRect& rect) {
    // The pen-less ellipse of (left+1, top+1, right+1, bottom+1) covers one pixel less on
    // the right and bottom than its box, so it fills the same interior as fillRect:
    // columns left+1..right-1 and rows top+1..bottom-1. Rounded corners made of discs and
    // filled rectangles then meet without a step.
    const CRect box(rect.left + 1 + offset.h, rect.top + 1 + offset.v, rect.right + offset.h,
                    rect.bottom + offset.v);
    if (box.width() <= 0 || box.height() <= 0) {
        return;
    }
    // Row spans of the pixels whose centres lie inside the ellipse. Computed from the
    // equation rather than through a path rasteriser so that the disc is exactly its own
    // mirror image both ways: corner pieces cut from it then match each other.
    constexpr double kHalf = 0.5;
    const double centreX = static_cast<double>(box.left + box.right) * kHalf;
    const double centreY = static_cast<double>(box.top + box.bottom) * kHalf;
    const double radiusX = static_cast<double>(box.width()) * kHalf;
    const double radiusY = static_cast<double>(box.height()) * kHalf;
    for (long y = box.top; y < box.bottom; ++y) {
        const double ny = (static_cast<double>(y) + kHalf - centreY) / radiusY;
        const double remaining = 1.0 - ny * ny;
        if (remaining < 0.0) {
            continue;
        }
        const double halfSpan = radiusX * std::sqrt(remaining);
        const long first = static_cast<long>(std::ceil(centreX - kHalf - halfSpan));
        const long last = static_cast<long>(std::floor(centreX - kHalf + halfSpan));
        if (first <= last) {
            fillDeviceRect(CRect(first, y, last + 1, y + 1), fillColor);
        }
    }
}

long CDrawContext::getStringWidth(const char* string) {
    if (string == nullptr || *string == '\0') {
        return 0;
    }
    std::string converted;
    const char* text = asUtf8(string, converted);
    const plinkwell::FontFace face = plinkwell::fontForId(fontId, fontSize, fontStyle);
    return std::lround(plinkwell::measureLine(face, text).advance);
}

void CDrawContext::drawString(const char* string, const CRect& rect, bool opaque,
                              CHoriTxtAlign align) {
    const CRect box(rect.left + offset.h, rect.top + offset.v, rect.right + offset.h,
                    rect.bottom + offset.v);
    CRect area = box;
    area.bound(clipRect);
    if (area.isEmpty()) {
        return;
    }
    if (opaque) {
        fillDeviceRect(area, fillColor);
    }
    if (string == nullptr || *string == '\0') {
        return;
    }
    std::string converted;
    string = asUtf8(string, converted);
    const plinkwell::PixelImage image{pixels.data(), width, height, rowStride()};
    plinkwell::drawLine(image, area, plinkwell::fontForId(fontId, fontSize, fontStyle), fontColor,
                        string, box, align);
    addChangedArea(area);
}

void CDrawContext::floodFill(const CPoint& start) {
    const CPoint seed(start.h + offset.h, start.v + offset.v);
    if (!clipRect.pointInside(seed)) {
        return;
    }
    unsigned int* pixels = beginPixelAccess();
    const long stride = rowStride();
    const unsigned int target = pixels[seed.v * stride + seed.h];
    const unsigned int replacement = packPixel(fillColor);
    if (sameColour(target, replacement)) {
        endPixelAccess(CRect());
        return;
    }
    // Scanline fill: each popped seed is widened to its whole run of the target colour,
    // and the rows above and below get one seed per run that touches it.
    auto isTarget = [&](long x, long y) { return sameColour(pixels[y * stride + x], target); };
    std::vector<CPoint> seeds{seed};
    CRect touched(seed.h, seed.v, seed.h + 1, seed.v + 1);
    while (!seeds.empty()) {
        const CPoint p = seeds.back();
        seeds.pop_back();
        if (!isTarget(p.h, p.v)) {
            continue;
        }
        long runLeft = p.h;
        while (runLeft > clipRect.left && isTarget(runLeft - 1, p.v)) {
            --runLeft;
        }
        long runRight = p.h; // inclusive
        while (runRight + 1 < clipRect.right && isTarget(runRight + 1, p.v)) {
            ++runRight;
        }
        for (long x = runLeft; x <= runRight; ++x) {
            pixels[p.v * stride + x] = replacement;
        }
        touched = unite(touched, CRect(runLeft, p.v, runRight + 1, p.v + 1));
        for (long neighbourRow : {p.v - 1, p.v + 1}) {
            if (neighbourRow < clipRect.top || neighbourRow >= clipRect.bottom) {
                continue;
            }
            bool inRun = false;
            for (long x = runLeft; x <= runRight; ++x) {
                const bool matches = isTarget(x, neighbourRow);
                if (matches && !inRun) {
                    seeds.emplace_back(x, neighbourRow);
                }
                inRun = matches;
            }
        }
    }
    endPixelAccess(touched);
}

long CDrawContext::getMouseButtons() {
    return frame != nullptr ? frame->readMouseButtons() : 0;
}

void CDrawContext::getMouseLocation(CPoint& where) {
    CPoint pointer;
    if (frame != nullptr) {
        frame->getCurrentLocation(pointer);
    }
    where = CPoint(pointer.h - offset.h, pointer.v - offset.v);
}

CColor CDrawContext::getPixel(long x, long y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return kBlackCColor;
    }
    return unpackPixel(pixels[static_cast<std::size_t>(y * rowStride() + x)]);
}

bool CDrawContext::takeChangedArea(CRect& area) {
    if (!anythingChanged) {
        return false;
    }
    area = changedArea;
    anythingChanged = false;
    changedArea = CRect();
    return true;
}

unsigned int* CDrawContext::beginPixelAccess() {
    return pixels.data();
}

void CDrawContext::endPixelAccess(const CRect& changed) {
    if (!changed.isEmpty()) {
        addChangedArea(changed);
    }
}

void CDrawContext::addChangedArea(const CRect& area) {
    CRect clipped = area;
    clipped.bound(CRect(0, 0, width, height));
    if (clipped.isEmpty()) {
        return;
    }
    changedArea = anythingChanged ? unite(changedArea, clipped) : clipped;
    anythingChanged = true;
}

COffscreenContext::COffscreenContext(CFrame* frame, long width, long height,
                                     const CColor& background)
    : CDrawContext(frame, width, height), backgroundColor(background) {
    // Fill plus frame in the background colour covers every pixel.
    setFillColor(background);
    setFrameColor(background);
    const CRect whole(0, 0, width - 1, height - 1);
    fillRect(whole);
    drawRect(whole);
    setFillColor(kWhiteCColor);
    setFrameColor(kBlackCColor);
    CRect ignored;
    takeChangedArea(ignored);
}

COffscreenContext::~COffscreenContext() = default;

void COffscreenContext::copyFrom(CDrawContext* destination, CRect destRect, CPoint srcOffset) {
    if (destination == nullptr) {
        return;
    }
    const CPoint shift = destination->getOffset();
    destRect.offset(shift.h, shift.v);
    // Limit to the destination's clip and to the source image, keeping the two aligned.
    CRect target = destRect;
    target.bound(destination->getClipRect());
    CRect source(srcOffset.h + (target.left - destRect.left),
                 srcOffset.v + (target.top - destRect.top), 0, 0);
    source.right = source.left + target.width();
    source.bottom = source.top + target.height();
    CRect limitedSource = source;
    limitedSource.bound(CRect(0, 0, getWidth(), getHeight()));
    target.left += limitedSource.left - source.left;
    target.top += limitedSource.top - source.top;
    target.right = target.left + limitedSource.width();
    target.bottom = target.top + limitedSource.height();
    if (target.isEmpty()) {
        return;
    }
    if (destination == this) {
        return; // a context does not copy onto itself
    }
    const unsigned int* from = beginPixelAccess();
    const long fromStride = rowStride();
    unsigned int* to = destination->beginPixelAccess();
    const long toStride = destination->rowStride();
    for (long row = 0; row < target.height(); ++row) {
        const unsigned int* sourceRow =
            from + (limitedSource.top + row) * fromStride + limitedSource.left;
        unsigned int* destRow = to + (target.top + row) * toStride + target.left;
        for (long column = 0; column < target.width(); ++column) {
            destRow[column] = sourceRow[column];
        }
    }
    destination->endPixelAccess(target);
}
