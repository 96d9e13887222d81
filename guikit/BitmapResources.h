#pragma once
// Bitmap resources embedded in the module, found by id the way a Windows module's BITMAP
// resources are. The kit declares the lookup; exactly one library linked into the module
// defines it (for Plinkwell: plinkwell_resources, generated from resources/*.bmp).
//
// The bytes are a complete 24-bit Windows BMP file (BITMAPFILEHEADER, BITMAPINFOHEADER,
// bottom-up rows padded to four bytes), the same file a resource script names, so Linux
// and Windows builds show the same pixels.

#include <cstddef>

namespace plinkwell {

struct ResourceBytes {
    const unsigned char* data = nullptr; // null when no resource has the id
    std::size_t size = 0;
};

// The BMP file of bitmap resource `id`, or empty bytes when there is none.
ResourceBytes findBitmapResource(long id);

} // namespace plinkwell
