/*
 * Turns a BMP file held in memory into an Image whose rows run from the top down. decodeBmp
 * empties the image, checks the header fields, then checks that the rows lie inside the given
 * bytes, and only after that sizes the image and copies. The copying loop therefore needs no
 * bounds checks of its own.
 */
#include "guikit/BmpDecoder.h"

#include <cstdint>

namespace plinkwell {

namespace {

// The two headers of a Windows bitmap file.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::uint16_t kSignature = 0x4d42; // "BM", little-endian
constexpr std::uint16_t kTrueColourBits = 24;
constexpr std::uint32_t kUncompressed = 0;
constexpr long kBytesPerPixel = 3;
constexpr long kRowAlignment = 4;
// Far beyond any editor bitmap; keeps width * height from overflowing.
constexpr std::int32_t kMaxSide = 1 << 14;

std::uint16_t read16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Bytes are widened to unsigned before shifting: a top byte of 0x80 or more, shifted by 24 as a
// plain int, would not fit.
std::uint32_t read32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace

bool decodeBmp(const unsigned char* data, std::size_t size, Image& image) {
    image = Image();
    // Null and short data must be ruled out before read16 runs. The 54 bytes required cover the
    // header reads below, which end at byte 34.
    if (data == nullptr || size < kFileHeaderSize + kInfoHeaderSize || read16(data) != kSignature) {
        return false;
    }
    const std::uint32_t pixelOffset = read32(data + 10);
    const unsigned char* info = data + kFileHeaderSize;
    const std::uint32_t infoSize = read32(info);
    const auto width = static_cast<std::int32_t>(read32(info + 4));
    const auto height = static_cast<std::int32_t>(read32(info + 8));
    const std::uint16_t planes = read16(info + 12);
    const std::uint16_t bits = read16(info + 14);
    const std::uint32_t compression = read32(info + 16);
    // Negative heights mean top-down rows, which the resources never use.
    if (infoSize < kInfoHeaderSize || planes != 1 || bits != kTrueColourBits ||
        compression != kUncompressed || width <= 0 || height <= 0 || width > kMaxSide ||
        height > kMaxSide) {
        return false;
    }
    // Rounds up to a multiple of four: width 5 needs 15 bytes, and (15 + 3) / 4 * 4 gives 16.
    const long rowBytes =
        (width * kBytesPerPixel + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    const std::size_t needed =
        static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height);
    // Comparing the offset with the size first keeps the unsigned subtraction from wrapping.
    if (pixelOffset > size || size - pixelOffset < needed) {
        return false;
    }
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (long y = 0; y < height; ++y) {
        // Bottom-up: the file's first row is the picture's last.
        const unsigned char* row =
            data + pixelOffset + static_cast<std::size_t>(height - 1 - y) * rowBytes;
        for (long x = 0; x < width; ++x) {
            const unsigned char* bgr = row + x * kBytesPerPixel;
            image.pixels[static_cast<std::size_t>(y * width + x)] =
                CColor{bgr[2], bgr[1], bgr[0], 0};
        }
    }
    return true;
}

} // namespace plinkwell
