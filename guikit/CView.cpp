/*
 * Gives views the behaviour they start from: events are ignored or declined, drawing only clears
 * the dirty flag, and the last forget deletes the view.
 */
#include "guikit/CView.h"

CView::CView(const CRect& size) : size(size), mouseableArea(size) {}

CView::~CView() = default;

// Dropping the last reference deletes the view, so a caller must not touch it after giving up its
// own.
void CView::forget() {
    if (--references <= 0) {
        delete this;
    }
}

void CView::draw(CDrawContext*) {
    setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect&) {
    draw(context);
}

void CView::mouse(CDrawContext*, CPoint&) {}

long CView::onKeyDown(VstKeyCode&) {
    return -1;
}

long CView::onKeyUp(VstKeyCode&) {
    return -1;
}

bool CView::onWheel(CDrawContext*, const CPoint&, float) {
    return false;
}

bool CView::onDrop(void**, long, long, CPoint&) {
    return false;
}

void CView::update(CDrawContext* context) {
    if (isDirty()) {
        draw(context);
        // Cleared here too, for an override of draw that leaves the flag set.
        setDirty(false);
    }
}

bool CView::attached(CView* newParent) {
    parent = newParent;
    return true;
}

bool CView::removed(CView*) {
    parent = nullptr;
    return true;
}

void CView::looseFocus(CDrawContext*) {}

bool CView::hitTest(const CPoint& where) const {
    return where.isInside(size);
}
