#pragma once
// Writes a picture as a Windows BMP file of the plainest kind, the one a resource script
// embeds and every loader reads: a 14-byte file header, a 40-byte information header, 24
// bits per pixel without compression, rows stored from the bottom up, each row's blue,
// green and red bytes padded with zeros to a multiple of four bytes.

#include "tools/bitmaps/RgbImage.h"

#include <vector>

namespace plinkwell::tools {

std::vector<unsigned char> encodeBmp(const RgbImage& image);

} // namespace plinkwell::tools
