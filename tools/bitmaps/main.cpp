// make_bitmaps: draws the editor's three bitmaps and writes them as 24-bit BMP files.
//   make_bitmaps              writes resources/background.bmp, knob-face.bmp and
//                             knob-handle.bmp and the overview docs/bitmaps.png in the
//                             source tree
//   make_bitmaps --check      draws them in memory and compares them byte for byte with the
//                             committed files; exits with 1 at the first difference
//   make_bitmaps --into DIR   reads or writes the BMP files in DIR instead (no overview)
// The output depends only on this code, cairo and the Liberation Sans font files, so it is
// the same on every run on a given system. Without Liberation Sans it refuses to draw.

#include "tools/bitmaps/BmpFile.h"
#include "tools/bitmaps/Pictures.h"
#include "tools/bitmaps/Sheet.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace plinkwell::tools;

namespace {

struct Output {
    const char* fileName;
    std::vector<unsigned char> bytes;
};

std::vector<unsigned char> readFile(const std::string& path, bool& found) {
    std::ifstream in(path, std::ios::binary);
    found = static_cast<bool>(in);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Prints the first difference; true when the file matches.
bool matches(const std::string& path, const std::vector<unsigned char>& expected) {
    bool found = false;
    const std::vector<unsigned char> actual = readFile(path, found);
    if (!found) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        return false;
    }
    const std::size_t common = std::min(actual.size(), expected.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (actual[i] != expected[i]) {
            std::fprintf(stderr, "%s: byte %zu is %u, the generator draws %u\n", path.c_str(), i,
                         actual[i], expected[i]);
            return false;
        }
    }
    if (actual.size() != expected.size()) {
        std::fprintf(stderr, "%s: %zu bytes, the generator draws %zu\n", path.c_str(),
                     actual.size(), expected.size());
        return false;
    }
    return true;
}

// The pictures are drawn in Liberation Sans; fontconfig would quietly substitute another
// face if it were missing, and the files would change with the machine.
bool liberationSansInstalled() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Liberation Sans"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    bool found = false;
    FcChar8* family = nullptr;
    if (match != nullptr && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch)
        found = std::strcmp(reinterpret_cast<const char*>(family), "Liberation Sans") == 0;
    if (match != nullptr)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return found;
}

int run(int argc, char** argv) {
    bool check = false;
    std::string directory = PLINKWELL_SOURCE_DIR "/resources";
    bool overview = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--check") == 0) {
            check = true;
        } else if (std::strcmp(argv[i], "--into") == 0 && i + 1 < argc) {
            directory = argv[++i];
            overview = false;
        } else {
            std::fprintf(stderr, "usage: make_bitmaps [--check] [--into DIR]\n");
            return 2;
        }
    }

    if (!liberationSansInstalled()) {
        std::fprintf(stderr, "the font Liberation Sans is missing (Debian: fonts-liberation)\n");
        return 1;
    }

    const RgbImage background = backgroundPicture();
    const RgbImage knobFace = knobFacePicture();
    const RgbImage knobHandle = knobHandlePicture();
    const Output outputs[] = {{"background.bmp", encodeBmp(background)},
                              {"knob-face.bmp", encodeBmp(knobFace)},
                              {"knob-handle.bmp", encodeBmp(knobHandle)}};

    bool ok = true;
    for (const Output& output : outputs) {
        const std::string path = directory + "/" + output.fileName;
        if (check) {
            ok = matches(path, output.bytes) && ok;
        } else if (!writeFile(path, output.bytes)) {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            ok = false;
        }
    }
    if (check) {
        if (ok)
            std::printf("the committed bitmaps match the generator\n");
    } else if (overview) {
        const std::string sheet = PLINKWELL_SOURCE_DIR "/docs/bitmaps.png";
        if (!writeSheet(sheet, background, knobFace, knobHandle)) {
            std::fprintf(stderr, "%s: cannot be written\n", sheet.c_str());
            ok = false;
        }
    }
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    // Hand back cairo's and fontconfig's caches so that a leak checker sees only our own
    // allocations.
    cairo_debug_reset_static_data();
    FcFini();
    return status;
}
