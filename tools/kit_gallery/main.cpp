// Draws the editor's knob (bitmap resources 2 and 3, inset 8) at the values 0, 0.5 and 1
// on a headless frame, each with its value printed below in the editor's small font, and
// writes the picture enlarged four times (whole pixels, no smoothing) to a PNG file:
// docs/kit-knob.png unless a path is given. Run by hand after changing the knob's drawing.

#include "guikit/HeadlessWindow.h"
#include "guikit/Kit.h"
#include "guikit/headless/CreateHeadlessWindow.h"

#include <cstdio>
#include <string>

namespace {

constexpr CColor kInterior{75, 183, 228, 0};
constexpr CColor kCaptionBack{22, 112, 150, 0};
constexpr CColor kCaptionText{228, 189, 31, 0};
constexpr long kKnobInset = 8;
constexpr long kCellWidth = 60;
constexpr long kWidth = 3 * kCellWidth;
constexpr long kHeight = 76;
constexpr int kZoom = 4;

// A plain panel in the editor's interior colour.
class Backdrop : public CView {
public:
    explicit Backdrop(const CRect& size) : CView(size) {}
    void draw(CDrawContext* context) override {
        context->setFillColor(kInterior);
        context->fillRect(CRect(size.left - 1, size.top - 1, size.right, size.bottom));
        setDirty(false);
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::string path =
        argc > 1 ? argv[1] : std::string(PLINKWELL_SOURCE_DIR) + "/docs/kit-knob.png";
    CFrame frame(CRect(0, 0, kWidth, kHeight), nullptr, nullptr, plinkwell::createHeadlessWindow);
    frame.addView(new Backdrop(CRect(0, 0, kWidth, kHeight)));
    CBitmap* face = new CBitmap(2L);
    CBitmap* handle = new CBitmap(3L);
    if (!face->isLoaded() || !handle->isLoaded()) {
        std::fprintf(stderr, "kit_gallery: the knob bitmaps (resources 2 and 3) are missing\n");
        return 1;
    }
    const float values[] = {0.0f, 0.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        const long left = i * kCellWidth + (kCellWidth - face->getWidth()) / 2;
        const long top = 8;
        auto* knob = new CKnob(CRect(left, top, left + face->getWidth(), top + face->getHeight()),
                               nullptr, i, face, handle, CPoint(0, 0));
        knob->setInsetValue(kKnobInset);
        knob->setValue(values[i]);
        frame.addView(knob);
        auto* caption = new CParamDisplay(CRect(left - 6, top + 44, left + 44, top + 56));
        caption->setFont(kNormalFontSmall);
        caption->setBackColor(kCaptionBack);
        caption->setFrameColor(kCaptionBack);
        caption->setFontColor(kCaptionText);
        caption->setValue(values[i]);
        frame.addView(caption);
    }
    face->forget();
    handle->forget();
    frame.draw();
    if (!frame.backingContext()->writePng(path.c_str(), kZoom)) {
        std::fprintf(stderr, "kit_gallery: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}
