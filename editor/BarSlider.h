#pragma once
// The editor's slider: a control that shows its value (0..1) as a bar filled in the bar
// colour on a plain background, anchored at one edge or, with kBipolar, growing from the
// middle row. It draws into a private image of its own size, which exists while the
// slider is attached to a container, and copies that image to the screen in one block.
//
// Operation, by the exact buttons and modifiers held:
//   left + Control      the default value;
//   right + Shift       one fine step of 0.000025 towards the pointer;
//   left + Shift        a creeping drag: 0.00025 per pass towards the pointer;
//   any other left      an absolute drag: the value follows the pointer;
//   wheel               0.1 per unit (wheelInc), with Shift 0.001;
//   arrow keys          0.1 (wheelInc), with Shift 0.01; other keys are left to others.
// Drags announce the begin and end of an edit gesture to the frame. A change that leaves
// the value as it was drawn does not call the listener.
//
// The size must exceed 5 pixels in each direction. The fine modes measure the pointer on
// the vertical axis only, so they suit vertical sliders (the only kind the editor builds).
//
// Threads: the window's thread only. A parameter changed on another thread reaches the
// control at the editor's next idle, on the window's thread (guikit/AEffGUIEditor.h).

#include "guikit/Kit.h"

#include <memory>

namespace plinkwell {

// Vertical slider whose bar grows from the middle row: up for values above the middle,
// down below it. Our own style bit, clear of the kit's.
constexpr long kBipolar = 0x4000;

class BarSlider : public CControl {
public:
    // Selects the constructor that adds kVertical to the given style.
    struct Vertical {};
    static constexpr Vertical vertical{};

    BarSlider(const CRect& size, CControlListener* listener, long tag, const CColor& backColor,
              const CColor& barColor, long style);
    BarSlider(Vertical, const CRect& size, CControlListener* listener, long tag,
              const CColor& backColor, const CColor& barColor, long style);
    ~BarSlider() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    long onKeyDown(VstKeyCode& keyCode) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    bool removed(CView* parent) override;
    bool attached(CView* parent) override;

    long getStyle() const { return style; }
    bool hasOffscreen() const { return offscreen != nullptr; }

private:
    // The pointer's place along the slider as a value, for the fine modes.
    float fineTarget(const CPoint& where) const;
    // The pointer's place along the slider as a value, for the absolute drag.
    float absoluteTarget(const CPoint& where) const;
    void stepTowards(const CPoint& where, float step);
    // The live buttons and modifiers; from the frame's window when no context came.
    long mouseButtons(CDrawContext* context) const;
    void beginGesture();
    void endGesture();

    CColor barColor;
    CColor backColor;
    long style;
    int width;
    int height;
    std::unique_ptr<COffscreenContext> offscreen;
};

} // namespace plinkwell
