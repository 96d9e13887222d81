#include "guikit/FontChoice.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <strings.h>

namespace plinkwell {

namespace {

constexpr const char* kTextFamily = "Liberation Sans";
constexpr const char* kSymbolFamily = "Symbol";
constexpr const char* kFallbackFamily = "sans";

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

std::string askFontconfig(const char* preferred) {
    std::string chosen = kFallbackFamily;
    if (FcInit() == FcFalse) {
        return chosen;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(preferred));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    if (match != nullptr) {
        FcChar8* family = nullptr;
        // Fontconfig always answers some face; only a face of the family asked for counts.
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
            strcasecmp(reinterpret_cast<const char*>(family), preferred) == 0) {
            chosen = preferred;
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return chosen;
}

} // namespace

std::string chooseFontFamily(const char* preferred) {
    if (preferred == nullptr || *preferred == '\0') {
        return kFallbackFamily;
    }
    // Asking fontconfig takes a while, and the answer does not change while we run.
    static std::mutex lock;
    static std::map<std::string, std::string> answers;
    std::lock_guard<std::mutex> guard(lock);
    auto found = answers.find(preferred);
    if (found == answers.end()) {
        found = answers.emplace(preferred, askFontconfig(preferred)).first;
    }
    return found->second;
}

FontFace fontForId(CFont id, long size, long style) {
    if (id < kSystemFont || id >= kNumFonts) {
        id = kSystemFont;
    }
    const StandardFont& standard = kStandardFonts[id];
    FontFace face;
    face.family = chooseFontFamily(id == kSymbolFont ? kSymbolFamily : kTextFamily);
    face.pixelSize = size > 0 ? static_cast<double>(size) : standard.pixelSize;
    face.bold = standard.bold || (style & kBoldFace) != 0;
    face.italic = (style & kItalicFace) != 0;
    return face;
}

} // namespace plinkwell
