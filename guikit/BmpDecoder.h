#pragma once
// Reads a Windows BMP file held in memory: 24 bits per pixel, uncompressed, bottom-up
// rows padded to four bytes (the format of the module's bitmap resources). Anything
// else (other depths, compression, top-down rows, truncated data) is refused.

#include "guikit/CBitmap.h"

#include <cstddef>

namespace plinkwell {

// True and `image` filled on success; false and `image` left empty otherwise.
bool decodeBmp(const unsigned char* data, std::size_t size, Image& image);

} // namespace plinkwell
