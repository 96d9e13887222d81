// editor_snapshot: draws the whole editor without a screen and writes it as a PNG (or, for
// an OUTPUT ending in .bmp, as a 24-bit BMP, which the Windows build's tests read).
//
//   editor_snapshot OUTPUT.png [--program N] [--set INDEX=VALUE]... [--drop X,Y,PATH]
//
// It builds the instrument object, selects program N (0 when not given), sets the given
// parameters as a host would (values 0..1, in the order given), opens the editor
// with no parent window (the kit's headless window), paints it as a host's first exposure
// would, idles once and writes the frame's backing image. --drop first delivers a dropped
// file at frame position (X, Y), as a drag and drop would. The picture is the one the X11
// window shows, which the X server tests compare against.

#include "editor/PlinkwellEditor.h"
#include "guikit/headless/CreateHeadlessWindow.h"
#include "plugin/PlinkwellPluginWithEditor.h"
#include "tools/bitmaps/BmpFile.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr VstIntPtr hostVersion = 2400; // answers like a VST 2.4 host

VstIntPtr VSTCALLBACK quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? hostVersion : 0;
}

struct Drop {
    bool wanted = false;
    long x = 0;
    long y = 0;
    std::string path;
};

bool parseDrop(const char* text, Drop& drop) {
    char* end = nullptr;
    drop.x = std::strtol(text, &end, 10);
    if (*end != ',')
        return false;
    drop.y = std::strtol(end + 1, &end, 10);
    if (*end != ',' || end[1] == '\0')
        return false;
    drop.path = end + 1;
    drop.wanted = true;
    return true;
}

bool parseSetting(const char* text, std::vector<std::pair<int, float>>& settings) {
    char* end = nullptr;
    const long index = std::strtol(text, &end, 10);
    if (end == text || *end != '=')
        return false;
    const char* valueText = end + 1;
    const float value = std::strtof(valueText, &end);
    if (end == valueText || *end != '\0')
        return false;
    settings.emplace_back(static_cast<int>(index), value);
    return true;
}

bool endsWith(const std::string& text, const std::string& ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

bool writeBmp(const CDrawContext& image, const char* path) {
    plinkwell::tools::RgbImage picture(static_cast<int>(image.getWidth()),
                                       static_cast<int>(image.getHeight()));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const CColor colour = image.getPixel(x, y);
            picture.at(x, y) = {colour.red, colour.green, colour.blue};
        }
    const std::vector<unsigned char> bytes = plinkwell::tools::encodeBmp(picture);
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

int usage() {
    std::fprintf(stderr, "usage: editor_snapshot OUTPUT.png [--program N] [--set INDEX=VALUE]... "
                         "[--drop X,Y,PATH]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const char* output = argv[1];
    int program = 0;
    std::vector<std::pair<int, float>> settings;
    Drop drop;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc) {
            const char* text = argv[++i];
            char* end = nullptr;
            const long number = std::strtol(text, &end, 10);
            if (end == text || *end != '\0' || number < 0 || number > INT_MAX)
                return usage();
            program = static_cast<int>(number);
        } else if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc) {
            if (!parseSetting(argv[++i], settings))
                return usage();
        } else if (std::strcmp(argv[i], "--drop") == 0 && i + 1 < argc) {
            if (!parseDrop(argv[++i], drop))
                return usage();
        } else {
            return usage();
        }
    }

    plinkwell::PlinkwellPluginWithEditor plugin(quietHost, plinkwell::createHeadlessWindow);
    plinkwell::PlinkwellEditor* editor = plugin.plinkwellEditor();
    if (editor == nullptr) {
        std::fprintf(stderr, "editor_snapshot: the plug-in has no editor\n");
        return 1;
    }
    if (program < 0 || program >= plugin.getAeffect()->numPrograms) {
        std::fprintf(stderr, "editor_snapshot: no program %d\n", program);
        return 2;
    }
    plugin.setProgram(program);
    for (const auto& [index, value] : settings) {
        if (index < 0 || index >= plugin.getAeffect()->numParams) {
            std::fprintf(stderr, "editor_snapshot: no parameter %d\n", index);
            return 2;
        }
        plugin.setParameter(index, value);
    }
    editor->open(nullptr);
    CFrame* frame = editor->getFrame();
    frame->draw(nullptr);
    if (drop.wanted) {
        void* items[] = {drop.path.data()};
        CPoint where(drop.x, drop.y);
        frame->onDrop(items, 1, kDropFiles, where);
    }
    editor->idle();
    const bool written = endsWith(output, ".bmp") ? writeBmp(*frame->backingContext(), output)
                                                  : frame->backingContext()->writePng(output);
    editor->close();
    // Hand back the font and drawing caches so leak checkers see a clean exit.
    cairo_debug_reset_static_data();
    FcFini();
    if (!written) {
        std::fprintf(stderr, "editor_snapshot: could not write %s\n", output);
        return 1;
    }
    return 0;
}
