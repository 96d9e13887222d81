#include "guikit/CKnob.h"

#include "guikit/AEffGUIEditor.h"
#include "guikit/ArrowKeys.h"
#include "guikit/CBitmap.h"
#include "guikit/CDrawContext.h"
#include "guikit/CFrame.h"

#include <cmath>
#include <numbers>

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// vmin sits at 225 degrees (lower left, counter-clockwise from +x with y up); the value
// grows clockwise through 270 degrees to vmax at -45 degrees (lower right).
constexpr float kStartAngle = 5 * kPi / 4;
constexpr float kRangeAngle = -3 * kPi / 2;
// The dead zone is the 90 degrees around straight down.
constexpr float kDeadZoneLow = -3 * kPi / 4;
constexpr float kDeadZoneHigh = -kPi / 4;
constexpr float kRound = 0.5f;

// Inset of the handle's centre from the rim without a handle bitmap, and the margin
// beyond half the handle's width with one.
constexpr long kPlainInset = 3;
constexpr float kHandleInsetMargin = 2.5f;

// Linear mode: pixels of pointer travel for the whole range, and the finer factor with Shift.
constexpr float kLinearRange = 200;
constexpr float kZoomFactor = 1.5f;
// Wheel and arrow steps shrink by this with Shift.
constexpr float kFineStep = 0.1f;

long insetFor(const CBitmap* handle) {
    if (handle == nullptr) {
        return kPlainInset;
    }
    return static_cast<long>(static_cast<float>(handle->getWidth()) / 2 + kHandleInsetMargin);
}

} // namespace

CKnob::CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
             CBitmap* handle, const CPoint& offset)
    : CControl(size, listener, tag, background), handle(handle), inset(insetFor(handle)) {
    if (handle != nullptr) {
        handle->remember();
    }
    backOffset = offset;
}

CKnob::~CKnob() {
    if (handle != nullptr) {
        handle->forget();
    }
}

void CKnob::setHandleBitmap(CBitmap* bitmap) {
    holdBitmap(handle, bitmap);
    inset = insetFor(handle);
    setDirty(true);
}

CPoint CKnob::valueToPoint() const {
    const float radius = static_cast<float>(size.width()) / 2;
    const float alpha = kStartAngle + (value - vmin) / (vmax - vmin) * kRangeAngle;
    const float reach = radius - static_cast<float>(inset);
    return CPoint(static_cast<long>(radius + std::cos(alpha) * reach + kRound),
                  static_cast<long>(radius - std::sin(alpha) * reach + kRound));
}

float CKnob::valueFromPoint(const CPoint& local) const {
    const float radius = static_cast<float>(size.width()) / 2;
    const float x = static_cast<float>(local.h) - radius;
    const float y = radius - static_cast<float>(local.v);
    float alpha = std::atan2(y, x);
    if (alpha > kDeadZoneLow && alpha < kDeadZoneHigh) {
        return x < 0 ? vmin : vmax;
    }
    if (alpha <= kDeadZoneLow) {
        alpha += 2 * kPi; // the lower left, just past vmin's angle
    }
    float result = vmin + (alpha - kStartAngle) / kRangeAngle * (vmax - vmin);
    if (result < vmin) {
        result = vmin;
    } else if (result > vmax) {
        result = vmax;
    }
    return result;
}

void CKnob::draw(CDrawContext* context) {
    if (background != nullptr) {
        if (transparent) {
            background->drawTransparent(context, size, backOffset);
        } else {
            background->draw(context, size, backOffset);
        }
    }
    const CPoint point = valueToPoint();
    if (handle != nullptr) {
        const long handleWidth = handle->getWidth();
        const long handleHeight = handle->getHeight();
        const long left = size.left + point.h - handleWidth / 2;
        const long top = size.top + point.v - handleHeight / 2;
        handle->drawTransparent(context, CRect(left, top, left + handleWidth, top + handleHeight));
    } else {
        const long radius = size.width() / 2;
        const CPoint centre(size.left + radius, size.top + radius);
        const CPoint tip(size.left + point.h, size.top + point.v);
        context->setFrameColor(colorShadowHandle);
        context->moveTo(CPoint(centre.h - 1, centre.v + 1));
        context->lineTo(CPoint(tip.h - 1, tip.v + 1));
        context->setFrameColor(colorHandle);
        context->moveTo(centre);
        context->lineTo(tip);
    }
    setDirty(false);
}

void CKnob::mouse(CDrawContext* context, CPoint& where) {
    if (!mouseEnabled || context == nullptr) {
        return;
    }
    const long buttons = context->getMouseButtons();
    if ((buttons & kLButton) == 0) {
        return;
    }
    if (buttons == (kLButton | kControl)) {
        value = defaultValue;
        notifyIfDirty(context);
        return;
    }
    bool linear = AEffGUIEditor::getKnobMode() == kLinearMode;
    if ((buttons & kAlt) != 0) {
        linear = !linear;
    }
    if (frame != nullptr) {
        frame->beginEdit(tag);
        frame->setEditView(this);
    }
    if (linear) {
        mouseLinear(context, where, buttons);
    } else {
        mouseCircular(context, where);
    }
    // The knob stays the edit view, keeping the arrow keys, until the next click.
    if (frame != nullptr) {
        frame->endEdit(tag);
    }
}

void CKnob::mouseCircular(CDrawContext* context, const CPoint& start) {
    const float halfRange = (vmax - vmin) / 2;
    CPoint where = start;
    // The first pass jumps to the clicked angle: the guard compares with it.
    float reference = valueFromPoint(CPoint(start.h - size.left, start.v - size.top));
    bool first = true;
    CPoint last;
    long buttons;
    do {
        buttons = context->getMouseButtons();
        if (first || where != last) {
            first = false;
            last = where;
            const float target = valueFromPoint(CPoint(where.h - size.left, where.v - size.top));
            // Crossing the dead zone would jump from one end to the other: hold the end
            // reached instead, until the pointer comes back.
            if (reference - target > halfRange) {
                value = vmax;
            } else if (target - reference > halfRange) {
                value = vmin;
            } else {
                value = target;
                reference = target;
            }
            notifyIfDirty(context);
        }
        context->getMouseLocation(where);
        doIdleStuff();
    } while ((buttons & kLButton) != 0);
}

void CKnob::mouseLinear(CDrawContext* context, const CPoint& start, long startButtons) {
    float range = (startButtons & kShift) != 0 ? kLinearRange * kZoomFactor : kLinearRange;
    CPoint origin = start;
    float entryValue = value;
    long shiftState = startButtons & kShift;
    CPoint where = start;
    CPoint last = start;
    long buttons;
    do {
        buttons = context->getMouseButtons();
        if (where != last) {
            last = where;
            // Up and right both increase.
            const long diff = (origin.v - where.v) + (where.h - origin.h);
            value = entryValue + static_cast<float>(diff) * (vmax - vmin) / range;
            bounceValue();
            notifyIfDirty(context);
        }
        if ((buttons & kShift) != shiftState) {
            // Shift pressed or released: continue from here at the new rate, no jump.
            shiftState = buttons & kShift;
            range = shiftState != 0 ? kLinearRange * kZoomFactor : kLinearRange;
            origin = where;
            entryValue = value;
        }
        context->getMouseLocation(where);
        doIdleStuff();
    } while ((buttons & kLButton) != 0);
}

bool CKnob::onWheel(CDrawContext* context, const CPoint&, float distance) {
    if (!mouseEnabled) {
        return false;
    }
    long buttons = 0;
    if (context != nullptr) {
        buttons = context->getMouseButtons();
    } else if (frame != nullptr) {
        buttons = frame->readMouseButtons();
    }
    float step = distance * wheelInc;
    if ((buttons & kShift) != 0) {
        step *= kFineStep;
    }
    value += step;
    bounceValue();
    notifyIfDirty(context);
    return true;
}

long CKnob::onKeyDown(VstKeyCode& keyCode) {
    const int direction = plinkwell::arrowKeyDirection(keyCode);
    if (direction == 0) {
        return -1;
    }
    float step = static_cast<float>(direction) * wheelInc;
    if ((keyCode.modifier & MODIFIER_SHIFT) != 0) {
        step *= kFineStep;
    }
    value += step;
    bounceValue();
    // No drawing context with keys: the knob is redrawn at the next idle.
    notifyIfDirty(nullptr);
    return 1;
}
