/*
 * Draws a tree of views and routes pointer events down it, translating from the parent's
 * coordinates to its own at each level. Drawing goes either into the offscreen or straight into
 * the parent context with its offset shifted, and both ways share the background and child steps.
 * The order of the children serves both jobs: they are drawn first to last and searched last to
 * first, so the view painted on top is hit first.
 */
#include "guikit/CViewContainer.h"

#include "guikit/CBitmap.h"
#include "guikit/CFrame.h"

CViewContainer::CViewContainer(const CRect& size, CFrame* frame, CBitmap* background)
    : CView(size), background(background) {
    this->frame = frame;
    if (background != nullptr) {
        background->remember();
    }
}

// The children go first, while the members that release relies on still exist. A frame that was
// set must still be alive here, because release calls it.
CViewContainer::~CViewContainer() {
    removeAll();
    if (background != nullptr) {
        background->forget();
    }
}

void CViewContainer::adopt(CView* child, CView* parent, CFrame* frame) {
    child->parent = parent;
    child->frame = frame;
    // A container may have been filled before it joined a frame, so its descendants get the frame
    // now. They keep their own container as parent, and attached is not called for them.
    if (auto* container = dynamic_cast<CViewContainer*>(child)) {
        for (CView* grandchild : container->children) {
            adopt(grandchild, container, frame);
        }
    }
}

void CViewContainer::addView(CView* child) {
    if (child == nullptr) {
        return;
    }
    children.push_back(child);
    // Must come before attached: a container's attached builds its offscreen with this frame.
    adopt(child, this, frame);
    child->attached(this);
    child->setDirty(true);
}

void CViewContainer::release(CView* child) {
    // A view that leaves must not stay the frame's key or modal target.
    if (frame != nullptr) {
        frame->forgetView(child);
    }
    child->removed(this);
    // Last, because it may delete the child.
    child->forget();
}

void CViewContainer::removeView(CView* child) {
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (*it == child) {
            // Erased before release, so code run by removed no longer finds the child here. The
            // return below is needed because erase invalidates the iterator.
            children.erase(it);
            release(child);
            return;
        }
    }
}

void CViewContainer::removeAll() {
    std::vector<CView*> leaving;
    // With the list emptied first, code run by removed sees no children, and the loop walks a list
    // it cannot change.
    leaving.swap(children);
    for (CView* child : leaving) {
        release(child);
    }
}

bool CViewContainer::isChild(const CView* view) const {
    for (const CView* child : children) {
        if (child == view) {
            return true;
        }
    }
    return false;
}

CView* CViewContainer::getView(long index) const {
    if (index < 0 || index >= getNbViews()) {
        return nullptr;
    }
    return children[static_cast<std::size_t>(index)];
}

void CViewContainer::setBackground(CBitmap* bitmap) {
    holdBitmap(background, bitmap);
    setDirty(true);
}

void CViewContainer::setDrawInOffscreen(bool state) {
    drawInOffscreen = state;
    if (!state) {
        offscreen.reset();
    }
}

COffscreenContext* CViewContainer::offscreenForDrawing() {
    if (!drawInOffscreen) {
        return nullptr;
    }
    if (!offscreen) {
        offscreen = std::make_unique<COffscreenContext>(frame, size.width(), size.height(),
                                                        backgroundColor);
    }
    return offscreen.get();
}

CPoint CViewContainer::shiftToLocal(CDrawContext* context) const {
    const CPoint saved = context->getOffset();
    // Added to the old offset, so nesting accumulates: with (10, 10) saved and a corner at (100,
    // 50), the origin becomes (110, 60).
    context->setOffset(CPoint(saved.h + size.left, saved.v + size.top));
    return saved;
}

void CViewContainer::restoreOffset(CDrawContext* context, const CPoint& savedOffset) const {
    context->setOffset(savedOffset);
}

void CViewContainer::drawBackground(CDrawContext* target, const CRect& localArea) {
    CRect area(0, 0, size.width(), size.height());
    area.bound(localArea);
    if (area.isEmpty()) {
        return;
    }
    if (background != nullptr) {
        // The part of the picture that belongs at area: with a background offset of (10, 0) and
        // area starting at (5, 8), it is read from (15, 8).
        const CPoint source(backgroundOffset.h + area.left, backgroundOffset.v + area.top);
        if (transparent) {
            background->drawTransparent(target, area, source);
        } else {
            background->draw(target, area, source);
        }
    } else if (!transparent) {
        // The kit's fill of the container's rectangle; like every fillRect it leaves
        // row 0 and column 0, which keep the offscreen's initial background colour.
        target->setFillColor(backgroundColor);
        // The whole rectangle rather than area, since a fill of area would miss the first row and
        // column of the part being redrawn. In drawRect the clip keeps it inside that part.
        target->fillRect(CRect(0, 0, size.width(), size.height()));
    }
}

void CViewContainer::drawChildren(CDrawContext* target) {
    for (CView* child : children) {
        child->draw(target);
    }
}

void CViewContainer::drawChildrenInRect(CDrawContext* target, const CRect& localArea) {
    for (CView* child : children) {
        // Outlines reach one pixel past right and bottom.
        const CRect& childSize = child->getViewSize();
        const CRect reach(childSize.left, childSize.top, childSize.right + 1, childSize.bottom + 1);
        if (reach.overlaps(localArea)) {
            child->drawRect(target, localArea);
        }
    }
}

void CViewContainer::copyToParent(CDrawContext* context, COffscreenContext* image,
                                  const CRect& localArea) const {
    CRect destination = localArea;
    destination.offset(size.left, size.top);
    image->copyFrom(context, destination, CPoint(localArea.left, localArea.top));
}

void CViewContainer::draw(CDrawContext* context) {
    COffscreenContext* image = offscreenForDrawing();
    CDrawContext* target = image != nullptr ? image : context;
    CPoint saved;
    if (image == nullptr) {
        saved = shiftToLocal(context);
    }
    const CRect whole(0, 0, size.width(), size.height());
    drawBackground(target, whole);
    drawChildren(target);
    if (image != nullptr) {
        copyToParent(context, image, whole);
    } else {
        restoreOffset(context, saved);
    }
    // Clears only the container's own flag. Each child must clear its own in draw, or isDirty
    // stays true and the next update redraws everything.
    setDirty(false);
}

// For a container at (100, 50, 300, 150), an update of (120, 60, 400, 100) becomes (20, 10, 300,
// 50) locally and is cut to (20, 10, 200, 50). The container's own dirty flag stays as it was, as
// only a part is redrawn.
void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    CRect local = updateRect;
    local.offset(-size.left, -size.top);
    local.bound(CRect(0, 0, size.width(), size.height()));
    if (local.isEmpty()) {
        return;
    }
    COffscreenContext* image = offscreenForDrawing();
    CDrawContext* target = image != nullptr ? image : context;
    CPoint saved;
    if (image == nullptr) {
        saved = shiftToLocal(context);
    }
    // Keep the background and the children's drawing inside the update rectangle.
    const CRect savedClip = target->getClipRect();
    const CPoint shift = target->getOffset();
    CRect clip = local;
    // The clip is set in the context's unshifted coordinates, so the offset is added by hand.
    // Bounding it by the old clip keeps a nested container from painting outside its parent's
    // update area.
    clip.offset(shift.h, shift.v);
    clip.bound(savedClip);
    target->setClipRect(clip);
    drawBackground(target, local);
    drawChildrenInRect(target, local);
    target->setClipRect(savedClip);
    if (image != nullptr) {
        copyToParent(context, image, local);
    } else {
        restoreOffset(context, saved);
    }
}

void CViewContainer::update(CDrawContext* context) {
    if (isDirty()) {
        draw(context);
    }
}

bool CViewContainer::isDirty() const {
    if (dirty) {
        return true;
    }
    for (const CView* child : children) {
        if (child->isDirty()) {
            return true;
        }
    }
    return false;
}

CView* CViewContainer::childAt(const CPoint& local, bool useMouseableArea,
                               bool needMouseEnabled) const {
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* child = *it;
        if (needMouseEnabled && !child->getMouseEnabled()) {
            continue;
        }
        CRect area;
        const bool hit = useMouseableArea ? local.isInside(child->getMouseableArea(area))
                                          : child->hitTest(local);
        if (hit) {
            return child;
        }
    }
    return nullptr;
}

// Here the point is already local, unlike in mouse. A miss gives a null child, on which
// dynamic_cast also gives null, so it falls through to the last return.
CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
    CView* child = childAt(where, false, true);
    if (!deep) {
        return child;
    }
    if (auto* container = dynamic_cast<CViewContainer*>(child)) {
        const CRect& area = container->getViewSize();
        if (CView* inner =
                container->getViewAt(CPoint(where.h - area.left, where.v - area.top), true)) {
            return inner;
        }
    }
    return child;
}

void CViewContainer::mouse(CDrawContext* context, CPoint& where) {
    CPoint local(where.h - size.left, where.v - size.top);
    CView* child = childAt(local, false, true);
    if (child == nullptr) {
        return;
    }
    if (context == nullptr) {
        child->mouse(context, local);
        return;
    }
    const CPoint saved = shiftToLocal(context);
    child->mouse(context, local);
    restoreOffset(context, saved);
}

bool CViewContainer::onDrop(void** items, long count, long type, CPoint& where) {
    CPoint local(where.h - size.left, where.v - size.top);
    // Unlike a click, a drop that one child declines is offered to the next one beneath it, so
    // childAt, which stops at the first hit, would not do.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* child = *it;
        CRect area;
        if (child->getMouseEnabled() && local.isInside(child->getMouseableArea(area)) &&
            child->onDrop(items, count, type, local)) {
            return true;
        }
    }
    return false;
}

bool CViewContainer::onWheel(CDrawContext* context, const CPoint& where, float distance) {
    const CPoint local(where.h - size.left, where.v - size.top);
    // The wheel goes by mouseable area and also reaches children whose mouse is disabled.
    CView* child = childAt(local, true, false);
    if (child == nullptr) {
        return false;
    }
    if (context == nullptr) {
        return child->onWheel(context, local, distance);
    }
    const CPoint saved = shiftToLocal(context);
    const bool used = child->onWheel(context, local, distance);
    restoreOffset(context, saved);
    return used;
}

bool CViewContainer::attached(CView* newParent) {
    CView::attached(newParent);
    // Made on joining, so that the first draw finds it ready.
    if (drawInOffscreen && !offscreen) {
        offscreen = std::make_unique<COffscreenContext>(frame, size.width(), size.height(),
                                                        backgroundColor);
    }
    return true;
}

bool CViewContainer::removed(CView* oldParent) {
    offscreen.reset();
    return CView::removed(oldParent);
}
