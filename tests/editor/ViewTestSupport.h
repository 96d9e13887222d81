#pragma once
// Shared pieces of the editor views' tests: the editor's palette, pixel checks that name
// the first mismatching pixel, a listener and an editor that record what reaches them, and
// a headless frame with a scripted pointer to drive views through.

#include "guikit/HeadlessWindow.h"
#include "guikit/Kit.h"
#include "guikit/headless/CreateHeadlessWindow.h"
#include "tests/editor/RecordingController.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace plinkwell::viewtest {

// The editor's colours.
constexpr CColor grey{128, 128, 128, 0};
constexpr CColor lightGrey{192, 192, 192, 0};
constexpr CColor lightBlue{75, 183, 228, 0};
constexpr CColor blue{22, 112, 150, 0};
constexpr CColor yellow{228, 189, 31, 0};

// The editor window's size.
constexpr long windowWidth = 851;
constexpr long windowHeight = 311;

inline std::string describe(const CColor& color) {
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d)", color.red, color.green, color.blue);
    return text;
}

inline long colorDistance(const CColor& a, const CColor& b) {
    const long dr = long(a.red) - b.red;
    const long dg = long(a.green) - b.green;
    const long db = long(a.blue) - b.blue;
    return dr * dr + dg * dg + db * db;
}

inline ::testing::AssertionResult pixelIs(const CDrawContext& context, long x, long y,
                                          const CColor& expected) {
    const CColor actual = context.getPixel(x, y);
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): expected "
                                         << describe(expected) << ", got " << describe(actual);
}

// Every pixel of `area` (right and bottom exclusive) has the colour `expected`.
inline ::testing::AssertionResult areaIs(const CDrawContext& context, const CRect& area,
                                         const CColor& expected) {
    for (long y = area.top; y < area.bottom; ++y) {
        for (long x = area.left; x < area.right; ++x) {
            if (context.getPixel(x, y) != expected) {
                return pixelIs(context, x, y, expected);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The first pixel where two images differ inside `area`, or success.
inline ::testing::AssertionResult sameImage(const CDrawContext& expected,
                                            const CDrawContext& actual, const CRect& area) {
    for (long y = area.top; y < area.bottom; ++y) {
        for (long x = area.left; x < area.right; ++x) {
            if (expected.getPixel(x, y) != actual.getPixel(x, y)) {
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << "): expected "
                       << describe(expected.getPixel(x, y)) << ", got "
                       << describe(actual.getPixel(x, y));
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The smallest rectangle (right and bottom exclusive) holding every pixel of `area` that
// differs from `background`; empty when there is none.
inline CRect inkBounds(const CDrawContext& context, const CRect& area, const CColor& background) {
    CRect bounds(area.right, area.bottom, area.left, area.top);
    bool found = false;
    for (long y = area.top; y < area.bottom; ++y) {
        for (long x = area.left; x < area.right; ++x) {
            if (context.getPixel(x, y) != background) {
                found = true;
                bounds.left = std::min(bounds.left, x);
                bounds.top = std::min(bounds.top, y);
                bounds.right = std::max(bounds.right, x + 1);
                bounds.bottom = std::max(bounds.bottom, y + 1);
            }
        }
    }
    return found ? bounds : CRect();
}

// The pixel of `area` least like `background`: the core of any text drawn there, since
// smoothed glyph edges blend towards the background.
inline CColor strongestInk(const CDrawContext& context, const CRect& area,
                           const CColor& background) {
    CColor strongest = background;
    for (long y = area.top; y < area.bottom; ++y) {
        for (long x = area.left; x < area.right; ++x) {
            const CColor pixel = context.getPixel(x, y);
            if (colorDistance(pixel, background) > colorDistance(strongest, background)) {
                strongest = pixel;
            }
        }
    }
    return strongest;
}

// Text in `area` drawn on `background` is in `textColor` rather than `otherColor`.
inline ::testing::AssertionResult textColorIs(const CDrawContext& context, const CRect& area,
                                              const CColor& background, const CColor& textColor,
                                              const CColor& otherColor) {
    const CColor ink = strongestInk(context, area, background);
    if (ink == background) {
        return ::testing::AssertionFailure() << "no text drawn in the area";
    }
    if (colorDistance(ink, textColor) < colorDistance(ink, otherColor)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "text ink " << describe(ink) << " is nearer "
                                         << describe(otherColor) << " than " << describe(textColor);
}

// A view the test holds itself: released with forget, as the kit's owners do.
struct ForgetView {
    void operator()(CView* view) const { view->forget(); }
};
template <typename View> using HeldView = std::unique_ptr<View, ForgetView>;

// What reached a listener or an editor, in order.
struct Event {
    std::string what; // "value", "begin" or "end"
    long tag = 0;
    float value = 0;
    CDrawContext* context = nullptr;
};

using EventLog = std::vector<Event>;

// Records each notification. With `redraw` it then lets the control draw itself in the
// context it came with, as the editor does, so that the value counts as drawn.
class RecordingListener : public CControlListener {
public:
    explicit RecordingListener(EventLog& log, bool redraw = true) : log(log), redraw(redraw) {}

    void valueChanged(CDrawContext* context, CControl* control) override {
        log.push_back({"value", control->getTag(), control->getValue(), context});
        lastControl = control;
        if (redraw && context) {
            control->update(context);
        }
    }

    CControl* lastControl = nullptr;

private:
    EventLog& log;
    bool redraw;
};

// An editor that records the gesture edges the frame passes on; no plug-in owns it.
class RecordingEditor : public AEffGUIEditor {
public:
    RecordingEditor(EditController& controller, EventLog& log)
        : AEffGUIEditor(nullptr, controller, createHeadlessWindow), log(log) {}

    void beginEdit(long index) override { log.push_back({"begin", index, 0, nullptr}); }
    void endEdit(long index) override { log.push_back({"end", index, 0, nullptr}); }

private:
    EventLog& log;
};

// A headless editor window: a recording editor on a test controller and a frame of the
// editor's size whose pointer the test scripts.
class HeadlessScene {
public:
    HeadlessScene()
        : editor(std::make_unique<RecordingEditor>(controller, log)),
          frame(std::make_unique<CFrame>(CRect(0, 0, windowWidth, windowHeight), nullptr,
                                         editor.get(), editor->windowFactory())) {}

    CFrame& getFrame() { return *frame; }
    CDrawContext* context() { return frame->backingContext(); }
    HeadlessWindow& window() { return static_cast<HeadlessWindow&>(*frame->platformWindow()); }

    // Only the gesture edges, or only the notifications, in order.
    std::vector<Event> events(const std::string& what) const {
        std::vector<Event> found;
        for (const Event& event : log) {
            if (event.what == what) {
                found.push_back(event);
            }
        }
        return found;
    }

    EventLog log;

private:
    testing::RecordingController controller{1};
    std::unique_ptr<RecordingEditor> editor;
    std::unique_ptr<CFrame> frame; // destroyed first: it refers to the editor
};

// Text drawing leaves cairo's and fontconfig's caches filled until the process ends, which
// the leak checker of the sanitizer build reports; release them once every test has run.
class ReleaseDrawingCaches : public ::testing::Environment {
public:
    void TearDown() override {
#if !defined(_WIN32) // Windows's GDI keeps no such caches of ours
        cairo_debug_reset_static_data();
        FcFini();
#endif
    }
};

inline ::testing::Environment* const drawingCacheRelease =
    ::testing::AddGlobalTestEnvironment(new ReleaseDrawingCaches);

} // namespace plinkwell::viewtest
