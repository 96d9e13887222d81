// Linux: a face family counts as present when fontconfig's best match for it is that
// family itself (fontconfig always answers some face).

#include "guikit/FontChoice.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <strings.h>

namespace plinkwell {

namespace {

constexpr const char* kFallbackFamily = "sans";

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

const char* textFamily() {
    return "Liberation Sans";
}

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

} // namespace plinkwell
