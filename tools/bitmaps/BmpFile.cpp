#include "tools/bitmaps/BmpFile.h"

#include <cstdint>

namespace plinkwell::tools {

namespace {

constexpr std::uint32_t fileHeaderSize = 14;
constexpr std::uint32_t infoHeaderSize = 40;
constexpr std::uint16_t bitsPerPixel = 24;
constexpr std::uint32_t uncompressed = 0; // BI_RGB
// 72 dots per inch, the resolution paint programs write: 72 / 0.0254 m, rounded.
constexpr std::int32_t pixelsPerMetre = 2835;

// The file's integers are little-endian whatever the machine that writes them.
void put16(std::vector<unsigned char>& out, std::uint16_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<unsigned char>((value >> shift) & 0xFF));
}

} // namespace

std::vector<unsigned char> encodeBmp(const RgbImage& image) {
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    const std::uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
    const std::uint32_t pixelBytes = rowBytes * height;
    const std::uint32_t pixelOffset = fileHeaderSize + infoHeaderSize;

    std::vector<unsigned char> out;
    out.reserve(pixelOffset + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, pixelOffset + pixelBytes);
    put16(out, 0); // reserved
    put16(out, 0); // reserved
    put32(out, pixelOffset);

    put32(out, infoHeaderSize);
    put32(out, width);
    put32(out, height); // positive: the first stored row is the bottom one
    put16(out, 1);      // one colour plane
    put16(out, bitsPerPixel);
    put32(out, uncompressed);
    put32(out, pixelBytes);
    put32(out, static_cast<std::uint32_t>(pixelsPerMetre));
    put32(out, static_cast<std::uint32_t>(pixelsPerMetre));
    put32(out, 0); // no palette
    put32(out, 0); // every colour matters

    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            const Rgb& pixel = image.at(x, y);
            out.push_back(pixel.blue);
            out.push_back(pixel.green);
            out.push_back(pixel.red);
        }
        for (std::uint32_t pad = width * 3; pad < rowBytes; ++pad)
            out.push_back(0);
    }
    return out;
}

} // namespace plinkwell::tools
