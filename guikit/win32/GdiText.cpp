// Windows's text engine: GDI glyphs, smoothed (ANTIALIASED_QUALITY, grey like cairo's,
// never ClearType's coloured fringes), drawn into a DIB section that holds a copy of the
// clipped part of the context's pixels and copied back with the alpha byte set opaque
// again (GDI leaves it undefined).
//
// Threads: user-interface thread only; the memory device context is made per call, so
// two editors on two threads do not share one.

#include "guikit/TextEngine.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace plinkwell {

namespace {

constexpr std::uint32_t kOpaque = 0xff000000u;

std::wstring widen(const char* utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (length <= 1) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1)); // without the terminating zero
    return wide;
}

// A font of the face in a device context for the call's length; the em height is the
// kit's character height (a negative lfHeight).
class SelectedFont {
public:
    SelectedFont(HDC dc, const FontFace& face) : dc(dc) {
        const std::wstring family = widen(face.family.c_str());
        font = CreateFontW(-static_cast<int>(std::lround(face.pixelSize)), 0, 0, 0,
                           face.bold ? FW_BOLD : FW_NORMAL, face.italic ? TRUE : FALSE, FALSE,
                           FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, family.c_str());
        previous = SelectObject(dc, font);
    }
    ~SelectedFont() {
        SelectObject(dc, previous);
        DeleteObject(font);
    }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;

private:
    HDC dc;
    HFONT font = nullptr;
    HGDIOBJ previous = nullptr;
};

LineMetrics measureIn(HDC dc, const std::wstring& text) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    return LineMetrics{static_cast<double>(metrics.tmAscent),
                       static_cast<double>(metrics.tmDescent), static_cast<double>(extent.cx)};
}

} // namespace

const char* textFamily() {
    return "Arial";
}

std::string chooseFontFamily(const char* preferred) {
    return preferred != nullptr && *preferred != '\0' ? std::string(preferred)
                                                      : std::string(textFamily());
}

LineMetrics measureLine(const FontFace& face, const char* utf8) {
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        return LineMetrics{};
    }
    LineMetrics metrics;
    {
        const SelectedFont font(dc, face);
        metrics = measureIn(dc, widen(utf8));
    }
    DeleteDC(dc);
    return metrics;
}

void drawLine(const PixelImage& image, const CRect& clip, const FontFace& face,
              const CColor& colour, const char* utf8, const CRect& box, CHoriTxtAlign align) {
    const std::wstring text = widen(utf8);
    if (text.empty() || clip.isEmpty()) {
        return;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        return;
    }
    // A top-down 32-bit DIB of the clip's size: the same byte layout as our pixels.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(clip.width());
    info.bmiHeader.biHeight = -static_cast<LONG>(clip.height());
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr || bits == nullptr) {
        DeleteDC(dc);
        return;
    }
    auto* scratch = static_cast<std::uint32_t*>(bits);
    const long width = clip.width();
    for (long y = 0; y < clip.height(); ++y) {
        const std::uint32_t* row = image.pixels + (clip.top + y) * image.stride + clip.left;
        std::copy(row, row + width, scratch + y * width);
    }
    const HGDIOBJ previousBitmap = SelectObject(dc, section);
    {
        const SelectedFont font(dc, face);
        const CPoint pen = placeLine(measureIn(dc, text), box, align);
        SetTextAlign(dc, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(colour.red, colour.green, colour.blue));
        TextOutW(dc, static_cast<int>(pen.h - clip.left), static_cast<int>(pen.v - clip.top),
                 text.c_str(), static_cast<int>(text.size()));
        GdiFlush();
    }
    for (long y = 0; y < clip.height(); ++y) {
        std::uint32_t* row = image.pixels + (clip.top + y) * image.stride + clip.left;
        const std::uint32_t* drawn = scratch + y * width;
        for (long x = 0; x < width; ++x) {
            row[x] = drawn[x] | kOpaque;
        }
    }
    SelectObject(dc, previousBitmap);
    DeleteObject(section);
    DeleteDC(dc);
}

} // namespace plinkwell
