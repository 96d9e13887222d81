// view_gallery: draws each of the editor's own views headless, in the editor's palette and
// sizes, into docs/views/<name>.png, and a copy enlarged four times (<name>-x4.png) for
// reading single pixels.
//
//   view_gallery [output folder]     (default: the source tree's docs/views)
//
// Views that show a value are drawn once per value, side by side, on the panel interior
// they sit on in the editor.

#include "editor/BarSlider.h"
#include "editor/ChoiceSwitch.h"
#include "editor/ParamLabel.h"
#include "editor/SectionPanel.h"
#include "editor/ValueDisplay.h"
#include "guikit/Kit.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace plinkwell;

// The editor's palette.
constexpr CColor grey{128, 128, 128, 0};
constexpr CColor lightGrey{192, 192, 192, 0};
constexpr CColor lightBlue{75, 183, 228, 0};
constexpr CColor blue{22, 112, 150, 0};
constexpr CColor yellow{228, 189, 31, 0};

constexpr int editorCornerRadius = 14;
constexpr int enlargement = 4;
// The orientation of the editor's switches: cells stacked top to bottom.
constexpr int stackedCells = 2;
// Space around and between the views on a sheet.
constexpr long margin = 6;

// The three values the value-showing views are drawn at.
constexpr float sampleValues[] = {0.0f, 0.5f, 1.0f};

// Draws `sheet` and the views on it (which it owns) and writes both pictures.
bool writeSheet(CViewContainer& sheet, const std::string& folder, const char* name) {
    COffscreenContext picture(nullptr, sheet.getWidth(), sheet.getHeight(), lightBlue);
    sheet.draw(&picture);
    const std::string base = folder + "/" + name;
    const bool written = picture.writePng((base + ".png").c_str()) &&
                         picture.writePng((base + "-x4.png").c_str(), enlargement);
    std::printf("%s %s.png, %s-x4.png\n", written ? "wrote" : "could not write", base.c_str(),
                base.c_str());
    return written;
}

// A sheet for `count` cells of `cellWidth` x `cellHeight`, side by side.
CRect sheetRect(long count, long cellWidth, long cellHeight) {
    return CRect(0, 0, margin + count * (cellWidth + margin), cellHeight + 2 * margin);
}

CRect cell(long index, long width, long height) {
    const long left = margin + index * (width + margin);
    return CRect(left, margin, left + width, margin + height);
}

void styleText(CParamDisplay& view) {
    view.setFont(kNormalFontSmall);
    view.setFontColor(yellow);
    view.setBackColor(blue);
}

bool panel(const std::string& folder) {
    // The "Filter" panel's size, alone on the window's grey.
    constexpr long width = 340;
    constexpr long height = 173;
    CViewContainer sheet(sheetRect(1, width, height), nullptr);
    sheet.setBackgroundColor(grey);
    sheet.addView(new SectionPanel(CRect(margin, margin, margin + width, margin + height), nullptr,
                                   grey, lightBlue, lightGrey, editorCornerRadius, "Filter", blue));
    return writeSheet(sheet, folder, "panel-filter");
}

bool caption(const std::string& folder) {
    CViewContainer sheet(sheetRect(1, 50, 12), nullptr);
    sheet.setBackgroundColor(lightBlue);
    auto* label = new ParamLabel(cell(0, 50, 12), "Cutoff");
    styleText(*label);
    sheet.addView(label);
    return writeSheet(sheet, folder, "caption");
}

bool readout(const std::string& folder) {
    CViewContainer sheet(sheetRect(2, 50, 12), nullptr);
    sheet.setBackgroundColor(lightBlue);
    const char* texts[] = {nullptr, "0.5000"}; // a fresh readout, then one the plug-in wrote
    for (long i = 0; i < 2; ++i) {
        auto* display = new ValueDisplay(cell(i, 50, 12));
        styleText(*display);
        if (texts[i]) {
            std::snprintf(display->getText(), ValueDisplay::textCapacity, "%s", texts[i]);
        }
        sheet.addView(display);
    }
    return writeSheet(sheet, folder, "readout");
}

bool switches(const std::string& folder, const char* name, long height,
              const std::vector<const char*>& captions) {
    constexpr long width = 38;
    CViewContainer sheet(sheetRect(3, width, height), nullptr);
    sheet.setBackgroundColor(lightBlue);
    for (long i = 0; i < 3; ++i) {
        auto* choice =
            new ChoiceSwitch(cell(i, width, height), nullptr, 0, captions[0], captions[0], blue,
                             yellow, blue, lightBlue, 0, stackedCells);
        for (std::size_t entry = 1; entry < captions.size(); ++entry) {
            choice->addEntry(captions[entry], captions[entry]);
        }
        choice->setFont(kNormalFontSmall);
        choice->setValue(sampleValues[i]);
        sheet.addView(choice);
    }
    return writeSheet(sheet, folder, name);
}

bool slider(const std::string& folder) {
    constexpr long width = 14;
    constexpr long height = 120;
    CViewContainer sheet(sheetRect(3, width, height), nullptr);
    sheet.setBackgroundColor(lightBlue);
    for (long i = 0; i < 3; ++i) {
        auto* bar = new BarSlider(BarSlider::vertical, cell(i, width, height), nullptr, 0, blue,
                                  yellow, kBipolar);
        bar->setValue(sampleValues[i]);
        sheet.addView(bar);
    }
    return writeSheet(sheet, folder, "slider-mix");
}

} // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : PLINKWELL_SOURCE_DIR "/docs/views";
    bool ok = panel(folder);
    ok = caption(folder) && ok;
    ok = readout(folder) && ok;
    ok = switches(folder, "switch-two", 26, {"- ive", "+ ive"}) && ok;
    ok = switches(folder, "switch-three", 39, {"A > B", "B > A", "Output"}) && ok;
    ok = slider(folder) && ok;
    // Leave nothing behind for a leak checker: the text caches last until released.
    cairo_debug_reset_static_data();
    FcFini();
    return ok ? 0 : 1;
}
