/*
 * Turns pointer, wheel and key input into one value and paints that value as a bar. Input handlers
 * change the stored value and then call notifyIfDirty, while draw works from the value and style
 * alone. Painting goes through the private image that attached creates and removed drops, so draw
 * does nothing outside that span. draw and absoluteTarget must agree on margins and direction, or
 * the bar would not follow the pointer.
 */
#include "editor/BarSlider.h"

#include "guikit/ArrowKeys.h"

namespace plinkwell {

namespace {

// The bar keeps a two-pixel margin from each edge of the slider: it may span pixels
// 2 .. size-3, which is (size - 5) steps of travel and (size - 4) pixels of pointer range.
constexpr int barMargin = 2;
constexpr int barTravelInset = 5;
constexpr int pointerRangeInset = 4;

// Per-pass step of the creeping drag and per-click step of the fine click.
constexpr float creepStep = 2.5e-4f;
constexpr float fineStep = 2.5e-5f;
// The wheel's step with Shift is a hundredth of the usual, the keys' a tenth.
constexpr float wheelFineFactor = 0.01f;
constexpr float keyFineFactor = 0.1f;

} // namespace

// The private image and the bar geometry keep the width and height taken here, so a later change
// of size would not reach them.
BarSlider::BarSlider(const CRect& size, CControlListener* listener, long tag,
                     const CColor& backColor, const CColor& barColor, long style)
    : CControl(size, listener, tag, nullptr), barColor(barColor), backColor(backColor),
      style(style), width(static_cast<int>(size.width())), height(static_cast<int>(size.height())) {
}

BarSlider::BarSlider(Vertical, const CRect& size, CControlListener* listener, long tag,
                     const CColor& backColor, const CColor& barColor, long style)
    : BarSlider(size, listener, tag, backColor, barColor, style | kVertical) {}

BarSlider::~BarSlider() = default;

bool BarSlider::attached(CView* parent) {
    CControl::attached(parent);
    offscreen.reset();
    offscreen = std::make_unique<COffscreenContext>(getFrame(), width, height, backColor);
    return true;
}

bool BarSlider::removed(CView* parent) {
    offscreen.reset();
    CControl::removed(parent);
    return true;
}

void BarSlider::draw(CDrawContext* context) {
    if (!offscreen || !context) {
        return;
    }
    const bool bipolar = (style & kBipolar) != 0;
    // Rows grow downwards but the value grows upwards, so the vertical bipolar bar is measured
    // with 1 - value.
    const float drawn = bipolar && !(style & (kLeft | kTop)) ? 1 - value : value;

    offscreen->setFillColor(backColor);
    offscreen->fillRect(CRect(0, 0, width, height));

    CRect bar;
    CPoint inside;
    if (!(style & kHorizontal)) {
        const long travel = static_cast<long>(static_cast<float>(height - barTravelInset) * drawn);
        const long right = width - 1 - barMargin;
        if (style & kBottom) {
            bar(barMargin, (height - 1 - barMargin) - travel, right, height - 1 - barMargin);
        } else if (bipolar) {
            // For a height of 120 and a value of 0.75, middle is 115 / 2 + 2 = 59, travel is 115 *
            // 0.25 cut to 28, and the bar runs from row 59 to row 30. Above the middle, top is
            // thus the larger coordinate; at 0.5 both are 59.
            const long middle = (height - barTravelInset) / 2 + barMargin;
            bar(barMargin, middle, right, barMargin + travel);
        } else {
            bar(barMargin, barMargin, right, barMargin + travel);
        }
        inside.h = (width - 1) / 2;
        inside.v = (bar.top + bar.bottom) / 2;
    } else {
        const long travel = static_cast<long>(static_cast<float>(width - barTravelInset) * drawn);
        const long bottom = height - 1 - barMargin;
        if (style & kLeft) {
            bar(barMargin, barMargin, barMargin + travel, bottom);
        } else if (bipolar) {
            const long middle = (width - barTravelInset) / 2 + barMargin;
            bar(middle, barMargin, barMargin + travel, bottom);
        } else {
            bar((width - 1 - barMargin) - travel, barMargin, width - 1 - barMargin, bottom);
        }
        inside.v = (height - 1) / 2;
        inside.h = (bar.left + bar.right) / 2;
    }

    // The outline, then a fill of what it encloses. A bar one pixel thick puts the fill's
    // seed on the outline, and the fill then changes nothing.
    offscreen->setFrameColor(barColor);
    offscreen->drawRect(bar);
    offscreen->setFillColor(barColor);
    offscreen->floodFill(inside);

    offscreen->copyFrom(context, size, CPoint(0, 0));
    setDirty(false);
}

// Left unclamped, since stepTowards only compares it with the value. At height 120 a pointer 31
// rows below the top gives 29 / 116 = 0.25, turned into 0.75 for a bottom or bipolar style.
float BarSlider::fineTarget(const CPoint& where) const {
    float target = static_cast<float>(where.v - size.top - barMargin) /
                   static_cast<float>(height - pointerRangeInset);
    if (style & (kBottom | kBipolar)) {
        target = 1 - target;
    }
    return target;
}

float BarSlider::absoluteTarget(const CPoint& where) const {
    float target;
    if (style & kHorizontal) {
        target = static_cast<float>(where.h - size.left - barMargin) /
                 static_cast<float>(width - pointerRangeInset);
        if (style & kRight) {
            target = 1 - target;
        }
    } else {
        target = static_cast<float>(where.v - size.top - barMargin) /
                 static_cast<float>(height - pointerRangeInset);
        if (style & (kBottom | kBipolar)) {
            target = 1 - target;
        }
    }
    // A drag goes on outside the slider, where the ratio leaves 0..1; both ends are therefore
    // limited here.
    if (target < 0) {
        target = 0;
    } else if (target > 1) {
        target = 1;
    }
    return target;
}

// A target equal to the value steps down. The step may pass an end of the range, so bounceValue
// must follow.
void BarSlider::stepTowards(const CPoint& where, float step) {
    if (fineTarget(where) > value) {
        value += step;
    } else {
        value -= step;
    }
    bounceValue();
}

long BarSlider::mouseButtons(CDrawContext* context) const {
    if (context) {
        return context->getMouseButtons();
    }
    return frame ? frame->readMouseButtons() : 0;
}

// Both drags call this before their loop and endGesture after it, with no return between, so the
// frame gets matched pairs.
void BarSlider::beginGesture() {
    if (CFrame* owner = getFrame()) {
        owner->beginEdit(getTag());
    }
}

void BarSlider::endGesture() {
    if (CFrame* owner = getFrame()) {
        owner->endEdit(getTag());
    }
}

void BarSlider::mouse(CDrawContext* context, CPoint& where) {
    // Without a context there are no buttons to read and no pointer to follow.
    if (!getMouseEnabled() || context == nullptr) {
        return;
    }
    const long buttons = context->getMouseButtons();

    // The first three tests compare the whole button mask, so a left press with both Control and
    // Shift falls through to the absolute drag, whose test looks at the left bit alone and must
    // stay last.
    if (buttons == (kLButton | kControl)) {
        value = getDefaultValue();
        notifyIfDirty(context);
        return;
    }
    if (buttons == (kRButton | kShift)) {
        stepTowards(where, fineStep);
        notifyIfDirty(context);
        return;
    }
    if (buttons == (kLButton | kShift)) {
        beginGesture();
        if (CFrame* owner = getFrame()) {
            owner->setEditView(this);
        }
        // Only the left button is tested here, so letting go of Shift does not end the creep. At
        // one step per pass, 4000 passes cover the whole range.
        while (context->getMouseButtons() & kLButton) {
            stepTowards(where, creepStep);
            notifyIfDirty(context);
            context->getMouseLocation(where);
            doIdleStuff();
        }
        endGesture();
        return;
    }
    if (buttons & kLButton) {
        beginGesture();
        // The body runs before the first button test, so a click released at once still sets the
        // value.
        do {
            value = absoluteTarget(where);
            notifyIfDirty(context);
            context->getMouseLocation(where);
            doIdleStuff();
        } while (context->getMouseButtons() & kLButton);
        endGesture();
    }
}

bool BarSlider::onWheel(CDrawContext* context, const CPoint&, float distance) {
    if (!getMouseEnabled()) {
        return false;
    }
    float delta = distance * getWheelInc();
    if (mouseButtons(context) & kShift) {
        delta *= wheelFineFactor;
    }
    value += delta;
    bounceValue();
    notifyIfDirty(context);
    return true;
}

long BarSlider::onKeyDown(VstKeyCode& keyCode) {
    const int direction = plinkwell::arrowKeyDirection(keyCode);
    if (direction == 0) {
        return -1;
    }
    float delta = static_cast<float>(direction) * getWheelInc();
    if (keyCode.modifier & MODIFIER_SHIFT) {
        delta *= keyFineFactor;
    }
    value += delta;
    bounceValue();
    // No context is at hand, so the editor's valueChanged skips its direct redraw of the control.
    notifyIfDirty(nullptr);
    return 1;
}

} // namespace plinkwell
