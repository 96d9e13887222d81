/*
 * Lays the pictures out on one canvas in two rows: the whole background first, then a crop of its
 * top left corner, the knob face and the handle side by side. Positions follow from the picture
 * sizes and a shared margin, with a running left edge along the second row. The canvas width comes
 * from the background alone, so the second row has to fit within it: it ends at 16 + 420 + 16 +
 * 240 + 16 + 168 = 876 of 883 pixels.
 */
#include "tools/bitmaps/Sheet.h"

#include "tools/bitmaps/Canvas.h"
#include "tools/bitmaps/Pictures.h"

namespace plinkwell::tools {

namespace {

constexpr Rgb paper{244, 244, 244};
constexpr Rgb captionInk{40, 40, 40};
constexpr double captionSize = 13.0;
constexpr int margin = 16;
constexpr int captionHeight = 22; // caption line above each picture
constexpr int cornerScale = 3;
constexpr int faceScale = 6;
constexpr int handleScale = 24;

// Right and bottom are exclusive, and the rectangle must lie inside the image, because at() does
// not check its arguments.
RgbImage crop(const RgbImage& image, int left, int top, int right, int bottom) {
    RgbImage out(right - left, bottom - top);
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            out.at(x - left, y - top) = image.at(x, y);
    return out;
}

} // namespace

bool writeSheet(const std::string& path, const RgbImage& background, const RgbImage& knobFace,
                const RgbImage& knobHandle) {
    // The enlarged corner shows a little grey around the logo region.
    const RgbImage corner = crop(background, 0, 0, logoRight + 9, logoBottom + 5);

    const int secondRowTop = margin + captionHeight + background.height() + margin;
    // The corner, 130 x 3 = 390 pixels high, is the tallest item and so sets the row height.
    const int secondRowHeight = corner.height() * cornerScale;
    const int width = margin + background.width() + margin;
    const int height = secondRowTop + captionHeight + secondRowHeight + margin;

    Canvas sheet(width, height, paper);
    auto caption = [&](const char* text, int x, int pictureTop) {
        sheet.text(text, x, pictureTop - 7, captionSize, Weight::normal, Glyphs::smooth,
                   captionInk);
    };

    int top = margin + captionHeight;
    caption("1: background, 851 x 311, actual size", margin, top);
    sheet.blit(background, margin, top, 1);

    top = secondRowTop + captionHeight;
    int left = margin;
    caption("logo corner, x3", left, top);
    sheet.blit(corner, left, top, cornerScale);
    left += corner.width() * cornerScale + margin;
    caption("2: knob face, 40 x 40, x6", left, top);
    sheet.blit(knobFace, left, top, faceScale);
    left += knobFace.width() * faceScale + margin;
    caption("3: handle, 7 x 7, x24", left, top);
    sheet.blit(knobHandle, left, top, handleScale);
    // The handle at actual size on the face, where the knob draws it at its lowest value.
    const int faceTop = top + knobHandle.height() * handleScale + margin;
    sheet.blit(knobFace, left, faceTop, 1);
    // Blitted after the face, which would otherwise cover it; it fills columns 9 to 15 and rows 25
    // to 31.
    sheet.blit(knobHandle, left + 9, faceTop + 25, 1);
    return sheet.writePng(path);
}

} // namespace plinkwell::tools
