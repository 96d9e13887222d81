#pragma once
// Drawing contexts: an image of 32-bit opaque 0xffRRGGBB pixels with the kit's pen, fill
// and font state. The frame's backing image is a CDrawContext; an offscreen is a
// COffscreenContext with its own image. Every shape is drawn by the kit's own code,
// without antialiasing, so the kit's pixel conventions hold exactly and are the same on
// every platform; only text comes from the platform's engine (TextEngine.h) and is
// smoothed:
//   drawRect(r)    paints the outline through (left, top) and (right, bottom), so column
//                  `right` and row `bottom` are painted: (w + 1) x (h + 1) pixels;
//   fillRect(r)    fills only the inside of that outline: x left+1..right-1, y top+1..bottom-1;
//   fillEllipse(r) fills the ellipse inscribed in (left+1, top+1, right+1, bottom+1);
//   lineTo(p)      a line from the pen position to p, p itself not painted; wider than one
//                  pixel, the pixels whose centres lie within half the width of the segment
//                  between the two pixel centres, with square-cut ends at the pen position
//                  and at p (p's own row of the band across the line not painted);
//   floodFill(p)   recolours, in the fill colour, the 4-connected area of p's exact colour;
//   drawString     one line, vertically centred in its rectangle and clipped to it,
//                  centred, right-aligned or left-aligned with a 1-pixel inset.
//
// Coordinates given to the drawing calls are shifted by the context's offset (the
// origin a container sets while its children draw into its parent's context); getPixel,
// the clip rectangle and the changed area are in the image's own pixels.
//
// Every drawing call adds the pixels it may have touched to the changed area, which the
// frame takes to tell its window what to show again.
//
// Threads: user-interface thread only.

#include "guikit/CGeometry.h"

#include <cstdint>
#include <vector>

class CFrame;

class CDrawContext {
public:
    // An image of width x height pixels, initially opaque black. The frame may be null
    // (then there are no mouse buttons and no pointer).
    CDrawContext(CFrame* frame, long width, long height);
    virtual ~CDrawContext();

    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    void setFillColor(const CColor& color) { fillColor = color; }
    CColor getFillColor() const { return fillColor; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    CColor getFrameColor() const { return frameColor; }
    void setFontColor(const CColor& color) { fontColor = color; }
    CColor getFontColor() const { return fontColor; }
    // size 0 takes the id's standard pixel size; style is a set of CTxtFace bits (bold
    // and italic are honoured). An id out of range means kSystemFont.
    void setFont(CFont fontId, long size = 0, long style = 0);
    CFont getFont() const { return fontId; }
    long getFontSize() const { return fontSize; }
    void setLineWidth(long width);
    long getLineWidth() const { return lineWidth; }

    void moveTo(const CPoint& where);
    void lineTo(const CPoint& where);
    CPoint getPenPosition() const { return penPosition; }
    void fillRect(const CRect& rect);
    void drawRect(const CRect& rect);
    void fillEllipse(const CRect& rect);
    void drawString(const char* string, const CRect& rect, bool opaque = false,
                    CHoriTxtAlign align = kCenterText);
    // Advance width in pixels of `string` in the current font.
    long getStringWidth(const char* string);
    void floodFill(const CPoint& start);

    // Live buttons and modifiers (kLButton ...) from the frame's window; 0 without a frame.
    long getMouseButtons();
    // The pointer in this context's coordinates (the frame's, less the offset).
    void getMouseLocation(CPoint& where);

    void setOffset(const CPoint& newOffset) { offset = newOffset; }
    CPoint getOffset() const { return offset; }

    // Drawing is limited to the clip rectangle (image pixels), initially the whole image.
    void setClipRect(const CRect& clip);
    void resetClipRect();
    CRect getClipRect() const { return clipRect; }

    long getWidth() const { return width; }
    long getHeight() const { return height; }
    CFrame* getFrame() const { return frame; }

    // For tests, snapshots and window backends.
    CColor getPixel(long x, long y) const;
    // The image as a PNG file, each pixel drawn as an `enlargement` x `enlargement` block
    // (nearest neighbour) so that single pixels can be read off the picture. Linux builds
    // only (cairo writes the file): tests and tools use it, the plug-in does not.
    bool writePng(const char* path, int enlargement = 1) const;
    // Row 0 of the opaque 0xffRRGGBB pixels, rowStride() words apart, for window backends
    // that show the image.
    const std::uint32_t* pixelRows() const { return pixels.data(); }

    // The union of the pixels drawn since the last call, in image pixels; false and
    // nothing written when nothing was drawn.
    bool takeChangedArea(CRect& area);

    // Raw access to the opaque 0xffRRGGBB pixels, for block copies and bitmap draws:
    // beginPixelAccess answers row 0; after writing, endPixelAccess adds the pixels that
    // changed (image pixels) to the changed area.
    unsigned int* beginPixelAccess();
    void endPixelAccess(const CRect& changed);
    long rowStride() const { return width; } // pixels from one row to the next

protected:
    // Adds `area` (image pixels) to the changed area, clipped to the image.
    void addChangedArea(const CRect& area);

private:
    void fillDeviceRect(const CRect& area, const CColor& color);
    void strokeWideLine(const CPoint& from, const CPoint& to); // image pixels

    CFrame* frame;
    long width;
    long height;
    std::vector<std::uint32_t> pixels; // width * height, rows from the top
    CColor fillColor = kWhiteCColor;
    CColor frameColor = kBlackCColor;
    CColor fontColor = kWhiteCColor;
    CFont fontId = kSystemFont;
    long fontSize = 0;
    long fontStyle = 0;
    long lineWidth = 1;
    CPoint penPosition;
    CPoint offset;
    CRect clipRect;
    CRect changedArea;
    bool anythingChanged = false;
};

// A drawing context on an image of its own, painted entirely in `background` when it is
// made. Works without a frame.
class COffscreenContext : public CDrawContext {
public:
    COffscreenContext(CFrame* frame, long width, long height,
                      const CColor& background = kBlackCColor);
    ~COffscreenContext() override;

    // Copies destRect.width() x destRect.height() pixels, starting at srcOffset in this
    // image, to destRect in `destination` (shifted by the destination's offset and limited
    // by its clip). Right and bottom are exclusive; pixels outside either image are skipped.
    void copyFrom(CDrawContext* destination, CRect destRect, CPoint srcOffset = CPoint(0, 0));

    CColor getBackgroundColor() const { return backgroundColor; }

private:
    CColor backgroundColor;
};
