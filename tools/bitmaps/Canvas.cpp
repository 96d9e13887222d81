/*
 * Draws on a cairo image surface in memory and hands the pixels back as an RgbImage or a PNG file.
 * Boxes, lines and single pixels all pass through fillRect, which turns antialiasing off for its
 * own fill; discs, rounded boxes and text go straight to the cairo context. That context carries
 * the clip, colour, font and current path from call to call, so each drawing method sets what it
 * needs first. The methods that touch the pixel memory directly, blit and image, flush cairo
 * before they do so.
 */
#include "tools/bitmaps/Canvas.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace plinkwell::tools {

namespace {

constexpr const char* fontFamily = "Liberation Sans";

} // namespace

// The surface must exist before the context made on it; members initialise in the order the header
// declares them, so surface has to stay ahead of cr there.
Canvas::Canvas(int width, int height, Rgb background)
    : widthPixels(width), heightPixels(height),
      surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
      cr(cairo_create(surface)) {
    fillRect(0, 0, width, height, background);
}

Canvas::~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void Canvas::clipTo(int left, int top, int right, int bottom) {
    // Cairo intersects a new clip with the current one, so without the reset a second call could
    // only shrink the area.
    cairo_reset_clip(cr);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_clip(cr);
}

void Canvas::setColour(Rgb colour) {
    cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

void Canvas::fillRect(int left, int top, int right, int bottom, Rgb colour) {
    // Save and restore keep the antialiasing switch inside this call; otherwise later discs and
    // rounded boxes would come out jagged.
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    setColour(colour);
    cairo_rectangle(cr, left, top, right - left, bottom - top);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Canvas::horizontalLine(int x0, int x1, int y, Rgb colour) {
    if (x1 < x0)
        std::swap(x0, x1);
    // The inclusive ends become an exclusive right edge: x0 = 3, x1 = 5 fills 3 to 6, three
    // pixels. Equal ends give one pixel.
    fillRect(x0, y, x1 + 1, y + 1, colour);
}

void Canvas::verticalLine(int x, int y0, int y1, Rgb colour) {
    if (y1 < y0)
        std::swap(y0, y1);
    fillRect(x, y0, x + 1, y1 + 1, colour);
}

void Canvas::frameRect(int left, int top, int right, int bottom, Rgb colour) {
    horizontalLine(left, right - 1, top, colour);
    horizontalLine(left, right - 1, bottom - 1, colour);
    verticalLine(left, top, bottom - 1, colour);
    verticalLine(right - 1, top, bottom - 1, colour);
}

void Canvas::setPixel(int x, int y, Rgb colour) {
    fillRect(x, y, x + 1, y + 1, colour);
}

void Canvas::fillDisc(double centreX, double centreY, double radius, Rgb colour) {
    setColour(colour);
    // An arc is joined by a line to any current point, so a leftover path would add a wedge to the
    // disc.
    cairo_new_path(cr);
    cairo_arc(cr, centreX, centreY, radius, 0.0, 2.0 * std::numbers::pi);
    cairo_fill(cr);
}

void Canvas::fillRoundedRect(double left, double top, double right, double bottom, double radius,
                             Rgb colour) {
    constexpr double quarter = std::numbers::pi / 2.0;
    setColour(colour);
    cairo_new_path(cr);
    // Four quarter circles, clockwise on screen from the top right corner; cairo_arc draws the
    // straight side from the end of one to the start of the next. The radius should be at most
    // half the shorter side, or the corners overlap.
    cairo_arc(cr, right - radius, top + radius, radius, -quarter, 0.0);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0.0, quarter);
    cairo_arc(cr, left + radius, bottom - radius, radius, quarter, 2.0 * quarter);
    cairo_arc(cr, left + radius, top + radius, radius, 2.0 * quarter, 3.0 * quarter);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void Canvas::selectFont(double size, Weight weight, Glyphs glyphs) {
    // Fixed text rendering whatever the machine's fontconfig defaults say: outlines hinted
    // to the pixel grid, whole-pixel advances, and the antialiasing the caller chose.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, glyphs == Glyphs::smooth ? CAIRO_ANTIALIAS_GRAY
                                                                       : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_select_font_face(cr, fontFamily, CAIRO_FONT_SLANT_NORMAL,
                           weight == Weight::bold ? CAIRO_FONT_WEIGHT_BOLD
                                                  : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

void Canvas::text(const std::string& text, int x, int baseline, double size, Weight weight,
                  Glyphs glyphs, Rgb colour) {
    selectFont(size, weight, glyphs);
    setColour(colour);
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, text.c_str());
    // Showing text leaves a current point at its end; drop it so that it can't join a later path.
    cairo_new_path(cr);
}

// Selects the same font and options as text(), so the measured width matches what is drawn. It
// leaves that font selected.
int Canvas::textWidth(const std::string& text, double size, Weight weight, Glyphs glyphs) {
    selectFont(size, weight, glyphs);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return static_cast<int>(std::lround(extents.x_advance));
}

void Canvas::blit(const RgbImage& picture, int x, int y, int scale) {
    // Pending cairo drawing has to reach memory before the pixels are written by hand.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int py = 0; py < picture.height() * scale; ++py) {
        const int ty = y + py;
        if (ty < 0 || ty >= heightPixels)
            continue;
        // The stride counts bytes and may include padding, so the row is found in bytes before the
        // cast to words.
        auto* row = reinterpret_cast<std::uint32_t*>(data + ty * stride);
        for (int px = 0; px < picture.width() * scale; ++px) {
            const int tx = x + px;
            if (tx < 0 || tx >= widthPixels)
                continue;
            // Integer division repeats each source pixel: at scale 3, px 0 to 2 read column 0 and
            // px 3 to 5 column 1.
            const Rgb& pixel = picture.at(px / scale, py / scale);
            row[tx] = (std::uint32_t{pixel.red} << 16) | (std::uint32_t{pixel.green} << 8) |
                      std::uint32_t{pixel.blue};
        }
    }
    // Tells cairo that the memory changed behind its back, so that it discards anything it cached.
    cairo_surface_mark_dirty(surface);
}

bool Canvas::writePng(const std::string& path) {
    cairo_surface_flush(surface);
    return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

RgbImage Canvas::image() {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    RgbImage out(widthPixels, heightPixels);
    for (int y = 0; y < heightPixels; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < widthPixels; ++x) {
            // RGB24: one native 32-bit word per pixel, 0x00RRGGBB.
            const std::uint32_t word = row[x];
            out.at(x, y) = Rgb{static_cast<unsigned char>((word >> 16) & 0xFF),
                               static_cast<unsigned char>((word >> 8) & 0xFF),
                               static_cast<unsigned char>(word & 0xFF)};
        }
    }
    return out;
}

} // namespace plinkwell::tools
