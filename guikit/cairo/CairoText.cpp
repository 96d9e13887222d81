// Linux's text engine: cairo's toy text on an image surface laid over the context's own
// pixels, with the face that fontconfig found.

#include "guikit/TextEngine.h"

#include <cairo.h>

namespace plinkwell {

namespace {

void selectFont(cairo_t* cr, const FontFace& face) {
    cairo_select_font_face(cr, face.family.c_str(),
                           face.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           face.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, face.pixelSize);
    cairo_font_options_t* options = cairo_font_options_create();
    // Text is the one thing drawn smoothed; whole-pixel metrics keep its placement stable.
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

LineMetrics measureWith(cairo_t* cr, const char* utf8) {
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    cairo_text_extents_t text;
    cairo_text_extents(cr, utf8, &text);
    return LineMetrics{font.ascent, font.descent, text.x_advance};
}

} // namespace

LineMetrics measureLine(const FontFace& face, const char* utf8) {
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    selectFont(cr, face);
    const LineMetrics metrics = measureWith(cr, utf8);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return metrics;
}

void drawLine(const PixelImage& image, const CRect& clip, const FontFace& face,
              const CColor& colour, const char* utf8, const CRect& box, CHoriTxtAlign align) {
    // The context's pixels are cairo's ARGB32 layout already: opaque words in host order,
    // rows of width words (a multiple of four bytes, which is all cairo asks of ARGB32).
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(image.pixels), CAIRO_FORMAT_ARGB32,
        static_cast<int>(image.width), static_cast<int>(image.height),
        static_cast<int>(image.stride * static_cast<long>(sizeof(std::uint32_t))));
    cairo_t* cr = cairo_create(surface);
    cairo_rectangle(cr, static_cast<double>(clip.left), static_cast<double>(clip.top),
                    static_cast<double>(clip.width()), static_cast<double>(clip.height()));
    cairo_clip(cr);
    selectFont(cr, face);
    const CPoint pen = placeLine(measureWith(cr, utf8), box, align);
    constexpr double kChannelMax = 255.0;
    cairo_set_source_rgb(cr, colour.red / kChannelMax, colour.green / kChannelMax,
                         colour.blue / kChannelMax);
    cairo_move_to(cr, static_cast<double>(pen.h), static_cast<double>(pen.v));
    cairo_show_text(cr, utf8);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
}

} // namespace plinkwell
