#pragma once
// A deliberately small reader for the tests: takes a BMP file apart field by field so that
// the tests can check the layout the resources promise (file header, 40-byte information
// header, 24 bits, no compression, bottom-up rows padded to four bytes) independently of
// the kit's own decoder.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plinkwell::test {

struct Rgb {
    int red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::string describe(Rgb c) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", c.red, c.green, c.blue);
    return text;
}

// Pixels in rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Rgb at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

struct BmpFields {
    char magic[2] = {};
    std::uint32_t fileSize = 0;
    std::uint32_t reserved = 0;
    std::uint32_t pixelOffset = 0;
    std::uint32_t infoSize = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::int32_t xPixelsPerMetre = 0;
    std::int32_t yPixelsPerMetre = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;
};

inline constexpr std::size_t bmpHeadersSize = 14 + 40;

inline std::uint32_t readLittle(const unsigned char* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

// The caller makes sure that at least bmpHeadersSize bytes are there.
inline BmpFields readBmpFields(const unsigned char* p) {
    BmpFields f;
    f.magic[0] = static_cast<char>(p[0]);
    f.magic[1] = static_cast<char>(p[1]);
    f.fileSize = readLittle(p + 2, 4);
    f.reserved = readLittle(p + 6, 4);
    f.pixelOffset = readLittle(p + 10, 4);
    f.infoSize = readLittle(p + 14, 4);
    f.width = static_cast<std::int32_t>(readLittle(p + 18, 4));
    f.height = static_cast<std::int32_t>(readLittle(p + 22, 4));
    f.planes = static_cast<std::uint16_t>(readLittle(p + 26, 2));
    f.bitsPerPixel = static_cast<std::uint16_t>(readLittle(p + 28, 2));
    f.compression = readLittle(p + 30, 4);
    f.imageSize = readLittle(p + 34, 4);
    f.xPixelsPerMetre = static_cast<std::int32_t>(readLittle(p + 38, 4));
    f.yPixelsPerMetre = static_cast<std::int32_t>(readLittle(p + 42, 4));
    f.coloursUsed = readLittle(p + 46, 4);
    f.coloursImportant = readLittle(p + 50, 4);
    return f;
}

inline std::size_t paddedRowBytes(std::int32_t width) {
    return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
}

// Pixel (x, y), y counted from the top, of a well-formed 24-bit bottom-up file.
inline Rgb bmpPixel(const unsigned char* file, const BmpFields& f, int x, int y) {
    const std::size_t row = static_cast<std::size_t>(f.height - 1 - y);
    const unsigned char* p =
        file + f.pixelOffset + row * paddedRowBytes(f.width) + static_cast<std::size_t>(x) * 3;
    return Rgb{p[2], p[1], p[0]};
}

// The whole picture of a well-formed 24-bit bottom-up file of `size` bytes.
inline Picture readBmpPicture(const unsigned char* file, std::size_t size) {
    Picture picture;
    if (file == nullptr || size < bmpHeadersSize)
        return picture;
    const BmpFields f = readBmpFields(file);
    if (size < f.pixelOffset + paddedRowBytes(f.width) * static_cast<std::size_t>(f.height))
        return picture;
    picture.width = f.width;
    picture.height = f.height;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            picture.pixels.push_back(bmpPixel(file, f, x, y));
    return picture;
}

} // namespace plinkwell::test
