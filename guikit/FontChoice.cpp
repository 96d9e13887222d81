#include "guikit/FontChoice.h"

namespace plinkwell {

namespace {

constexpr const char* kSymbolFamily = "Symbol";

struct StandardFont {
    double pixelSize;
    bool bold;
};

// The Windows character heights of the kit's ids, in pixels.
constexpr StandardFont kStandardFonts[kNumFonts] = {
    {12, true},                                         // system
    {18, false}, {14, false}, {12, false}, {11, false}, // small: the editor's one font
    {10, false}, {9, false},  {13, false},              // symbol
};

} // namespace

FontFace fontForId(CFont id, long size, long style) {
    if (id < kSystemFont || id >= kNumFonts) {
        id = kSystemFont;
    }
    const StandardFont& standard = kStandardFonts[id];
    FontFace face;
    face.family = chooseFontFamily(id == kSymbolFont ? kSymbolFamily : textFamily());
    face.pixelSize = size > 0 ? static_cast<double>(size) : standard.pixelSize;
    face.bold = standard.bold || (style & kBoldFace) != 0;
    face.italic = (style & kItalicFace) != 0;
    return face;
}

} // namespace plinkwell
