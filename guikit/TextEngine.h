#pragma once
// Text is the one part of drawing the kit leaves to the platform. Every shape, block copy
// and bitmap draw is the kit's own code on the context's 32-bit pixels, so it gives the
// same pixels on every platform; glyphs come from the platform's text engine (cairo with
// fontconfig on Linux, GDI on Windows), drawn smoothed into those same pixels. Where a
// line of text goes inside its rectangle is decided here, once, from the engine's
// measurements, so both engines place a line by the same rule.
//
// Threads: user-interface thread only.

#include "guikit/CGeometry.h"
#include "guikit/FontChoice.h"

#include <cstdint>

namespace plinkwell {

// A context's pixels: opaque 0xffRRGGBB words, `stride` words from one row to the next.
struct PixelImage {
    std::uint32_t* pixels = nullptr;
    long width = 0;
    long height = 0;
    long stride = 0;
};

// One line of text in one face, in pixels.
struct LineMetrics {
    double ascent = 0;  // baseline to the face's top
    double descent = 0; // baseline to the face's bottom, positive
    double advance = 0; // how far the string moves the pen
};

// The pen start (left end of the baseline, whole pixels) of a line with `metrics` in
// `box` (image pixels): the line's cell (ascent + descent) centred vertically; centred,
// right-aligned at the right edge, or left-aligned with a 1-pixel inset.
CPoint placeLine(const LineMetrics& metrics, const CRect& box, CHoriTxtAlign align);

// The platform's engine. `utf8` is well-formed UTF-8 and not empty.
LineMetrics measureLine(const FontFace& face, const char* utf8);
// Draws the line placed by placeLine in `box`, touching only pixels inside `clip`
// (image pixels, already inside the image); the alpha byte stays opaque.
void drawLine(const PixelImage& image, const CRect& clip, const FontFace& face,
              const CColor& colour, const char* utf8, const CRect& box, CHoriTxtAlign align);

} // namespace plinkwell
