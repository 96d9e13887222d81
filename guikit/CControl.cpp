/*
 * Holds a control's value within its limits, tracks whether it has changed and reports changes to
 * the listener. A control is dirty when its flag is set or its value differs from oldValue, so
 * assigning a new value is enough to mark it.
 */
#include "guikit/CControl.h"

#include "guikit/CBitmap.h"
#include "guikit/CFrame.h"

CControl::CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CView(size), tag(tag), listener(listener), background(background) {
    if (background != nullptr) {
        background->remember();
    }
}

CControl::~CControl() {
    if (background != nullptr) {
        background->forget();
    }
}

void CControl::bounceValue() {
    if (value > vmax) {
        value = vmax;
    } else if (value < vmin) {
        value = vmin;
    }
}

bool CControl::isDirty() const {
    return dirty || value != oldValue;
}

// Moves the flag and oldValue together, since isDirty reads both: clearing the flag alone would
// leave a changed value dirty.
void CControl::setDirty(bool state) {
    dirty = state;
    if (state) {
        // Any value other than the current one makes the control count as changed.
        oldValue = value == -1.0f ? 0.0f : -1.0f;
    } else {
        oldValue = value;
    }
}

void CControl::setBackground(CBitmap* bitmap) {
    holdBitmap(background, bitmap);
    setDirty(true);
}

void CControl::doIdleStuff() {
    if (frame != nullptr) {
        frame->doIdleStuff();
    }
}

void CControl::notifyIfDirty(CDrawContext* context) {
    // Nothing is cleared here, so the control stays dirty until setDirty(false) is called.
    if (listener != nullptr && isDirty()) {
        listener->valueChanged(context, this);
    }
}
