#pragma once
// A rotary knob: a background bitmap with a handle that travels 270 degrees clockwise
// from the lower left (vmin, at 225 degrees counter-clockwise from +x with y up) over the
// top to the lower right (vmax); the 90 degrees at the bottom are a dead zone. The
// handle's centre is `inset` pixels in from the rim of the circle of radius width / 2:
//   a = 5pi/4 - 3pi/2 * (value - vmin) / (vmax - vmin)
//   x = trunc(r + cos a * (r - inset) + 0.5), y = trunc(r - sin a * (r - inset) + 0.5)
// relative to the knob's top-left corner. A handle bitmap is centred there (integer
// halves) and always drawn with its transparent colour; without one, two 1-pixel lines
// from the centre show the handle (white, with a grey shadow one pixel left and below).
//
// Mouse (left button needed): exactly left + Control sets the default value. Otherwise a
// drag, announced to the frame with beginEdit/endEdit and making the knob the edit view:
// circular mode (default) follows the pointer's angle, jumping to the clicked angle, with
// a guard that holds the value at an end instead of jumping across the dead zone; linear
// mode moves up or right to increase, 200 pixels for the whole range (300 with Shift,
// which rebases when pressed or released). The host's knob mode chooses; Alt inverts it.
// Wheel: distance * wheelInc (x0.1 with Shift). Arrow keys: +-wheelInc (x0.1 with Shift).
//
// Threads: user-interface thread only.

#include "guikit/CControl.h"

class CKnob : public CControl {
public:
    CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
          CBitmap* handle, const CPoint& offset);
    ~CKnob() override;

    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    long onKeyDown(VstKeyCode& keyCode) override;

    // Distance of the handle's centre from the rim, in pixels: handle width / 2 + 2.5
    // (truncated) with a handle bitmap, 3 without.
    void setInsetValue(long value) { inset = value; }
    long getInsetValue() const { return inset; }
    void setHandleBitmap(CBitmap* bitmap); // takes a reference
    CBitmap* getHandleBitmap() const { return handle; }
    void setColorHandle(const CColor& color) { colorHandle = color; }
    CColor getColorHandle() const { return colorHandle; }
    void setColorShadowHandle(const CColor& color) { colorShadowHandle = color; }
    CColor getColorShadowHandle() const { return colorShadowHandle; }

    // The handle's centre for the current value, relative to the knob's top-left corner.
    CPoint valueToPoint() const;
    // The circular mode's value for a pointer position relative to the knob's top-left
    // corner (the dead zone's halves give vmin and vmax), before the jump guard.
    float valueFromPoint(const CPoint& local) const;

protected:
    void mouseCircular(CDrawContext* context, const CPoint& start);
    void mouseLinear(CDrawContext* context, const CPoint& start, long buttons);

    CBitmap* handle = nullptr;
    long inset;
    CColor colorHandle = kWhiteCColor;
    CColor colorShadowHandle = kGreyCColor;
};
