// Linux: a context's pixels written as a PNG file by cairo (tests, snapshots, galleries).

#include "guikit/CDrawContext.h"

#include <cairo.h>

bool CDrawContext::writePng(const char* path, int enlargement) const {
    if (enlargement < 1) {
        enlargement = 1;
    }
    // The pixels are cairo's RGB24 layout; cairo only reads them here.
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixelRows())),
        CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height),
        static_cast<int>(rowStride() * static_cast<long>(sizeof(std::uint32_t))));
    cairo_surface_t* picture =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width * enlargement),
                                   static_cast<int>(height * enlargement));
    cairo_t* cr = cairo_create(picture);
    cairo_scale(cr, enlargement, enlargement);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(picture, path) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(picture);
    cairo_surface_destroy(source);
    return written;
}
