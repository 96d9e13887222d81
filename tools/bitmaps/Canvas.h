#pragma once
// A small drawing surface for the generator: cairo underneath, with the few primitives
// that the editor's pictures need at their real, small size. Straight lines and boxes are
// whole pixels (no antialiasing, so a 1-pixel line stays one crisp pixel wide); discs and
// rounded boxes are antialiased; text is Liberation Sans with fixed font options (hinted outlines,
// whole-pixel advances), so that the output does not depend on fontconfig settings.
// Coordinates are pixels, x to the right and y down; rectangles are (left, top, right,
// bottom) with right and bottom exclusive, lines are inclusive of both ends.

#include "tools/bitmaps/RgbImage.h"

#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace plinkwell::tools {

enum class Weight { normal, bold };

// How glyphs meet the pixel grid: smooth is greyscale antialiased, crisp is one colour per
// pixel with the font's own hinting, the sharper choice for labels only a few pixels high.
enum class Glyphs { smooth, crisp };

class Canvas {
public:
    Canvas(int width, int height, Rgb background);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Nothing is drawn outside this rectangle from now on.
    void clipTo(int left, int top, int right, int bottom);

    void fillRect(int left, int top, int right, int bottom, Rgb colour);
    void horizontalLine(int x0, int x1, int y, Rgb colour);
    void verticalLine(int x, int y0, int y1, Rgb colour);
    // The 1-pixel outline just inside (left, top, right, bottom).
    void frameRect(int left, int top, int right, int bottom, Rgb colour);
    void setPixel(int x, int y, Rgb colour);

    // Antialiased shapes; the centre is a point in pixel coordinates (a pixel's centre is
    // at x + 0.5, y + 0.5).
    void fillDisc(double centreX, double centreY, double radius, Rgb colour);
    void fillRoundedRect(double left, double top, double right, double bottom, double radius,
                         Rgb colour);

    // Text with its left end at x and its baseline at y, both whole pixels.
    void text(const std::string& text, int x, int baseline, double size, Weight weight,
              Glyphs glyphs, Rgb colour);
    // The advance width of the text in whole pixels (the font's metrics are hinted, and
    // differently for the two kinds of glyphs).
    int textWidth(const std::string& text, double size, Weight weight, Glyphs glyphs);

    // Copies a picture with its top-left pixel at (x, y), each pixel as a scale x scale
    // square (nearest neighbour), ignoring the clip.
    void blit(const RgbImage& picture, int x, int y, int scale);

    RgbImage image();
    // Returns false when the file cannot be written.
    bool writePng(const std::string& path);

private:
    void selectFont(double size, Weight weight, Glyphs glyphs);
    void setColour(Rgb colour);

    int widthPixels;
    int heightPixels;
    cairo_surface_t* surface;
    cairo_t* cr;
};

} // namespace plinkwell::tools
