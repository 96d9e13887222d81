#pragma once
// A plain 24-bit picture: width x height pixels of red, green and blue bytes, row by row
// from the top. The generator draws with cairo and hands the result over in this form, so
// that the file writer and the comparisons need nothing of cairo.

#include <cstddef>
#include <vector>

namespace plinkwell::tools {

struct Rgb {
    unsigned char red = 0, green = 0, blue = 0;
    bool operator==(const Rgb&) const = default;
};

class RgbImage {
public:
    RgbImage(int width, int height, Rgb fill = {})
        : widthPixels(width), heightPixels(height),
          pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

    int width() const { return widthPixels; }
    int height() const { return heightPixels; }
    Rgb& at(int x, int y) { return pixels[index(x, y)]; }
    const Rgb& at(int x, int y) const { return pixels[index(x, y)]; }

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(widthPixels) +
               static_cast<std::size_t>(x);
    }

    int widthPixels;
    int heightPixels;
    std::vector<Rgb> pixels;
};

} // namespace plinkwell::tools
