#pragma once
// The bitmap files built into the module: a table from resource id to the bytes of the
// file, generated from resources/*.bmp at build time (EmbedBitmaps.cmake).

#include <cstddef>

namespace plinkwell {

struct EmbeddedBitmap {
    long id;
    const unsigned char* data;
    std::size_t size;
};

extern const EmbeddedBitmap embeddedBitmaps[];
extern const std::size_t embeddedBitmapCount;

} // namespace plinkwell
