#pragma once
// A view holding child views in its own coordinates (origin at its top-left corner). It
// draws a background (bitmap, else a fill in the background colour unless transparent)
// and then its children in the order they were added, by default through an offscreen
// image of its own size that is copied to the parent context in one block. Mouse clicks,
// drops and the wheel go to the topmost child under the point (the last added first),
// with the point in local coordinates. Keys are the frame's to route (to the view under
// the pointer or the one with key focus, found with getViewAt); a container takes none
// itself and never passes them on to children nobody points at.
//
// The container owns its children: addView takes over the reference a child was made
// with; removeView and removeAll call removed and then forget.
//
// A subclass that draws its own background replaces drawBackground, or replaces draw and
// builds it from the protected steps: offscreenForDrawing, shiftToLocal / restoreOffset,
// drawChildren and copyToParent.
//
// Threads: user-interface thread only.

#include "guikit/CDrawContext.h"
#include "guikit/CView.h"

#include <memory>
#include <vector>

class CBitmap;

class CViewContainer : public CView {
public:
    CViewContainer(const CRect& size, CFrame* frame, CBitmap* background = nullptr);
    ~CViewContainer() override;

    // Appends the child, gives it this container's frame and calls child->attached(this),
    // then marks it dirty.
    void addView(CView* child);
    // Calls child->removed(this) and then child->forget(); does nothing for a stranger.
    void removeView(CView* child);
    void removeAll();
    bool isChild(const CView* view) const;
    long getNbViews() const { return static_cast<long>(children.size()); }
    CView* getView(long index) const;
    // The topmost mouse-enabled child whose rectangle holds `where` (this container's
    // coordinates, edges included), as a click finds it; with `deep`, the innermost view
    // inside it (a child container when none of its own children is hit). Null when no
    // child is hit.
    CView* getViewAt(const CPoint& where, bool deep = false) const;

    void setBackground(CBitmap* bitmap); // takes a reference
    CBitmap* getBackground() const { return background; }
    void setBackgroundColor(const CColor& color) { backgroundColor = color; }
    CColor getBackgroundColor() const { return backgroundColor; }
    void setBackgroundOffset(const CPoint& offset) { backgroundOffset = offset; }
    const CPoint& getBackgroundOffset() const { return backgroundOffset; }
    // On by default; off draws the children straight into the parent context.
    void setDrawInOffscreen(bool state);
    bool getDrawInOffscreen() const { return drawInOffscreen; }

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    // Redraws the whole container when it or any child is dirty.
    void update(CDrawContext* context) override;
    bool isDirty() const override;
    void mouse(CDrawContext* context, CPoint& where) override;
    bool onDrop(void** items, long count, long type, CPoint& where) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;

protected:
    // The container's offscreen, made now (size of the container, background colour) if
    // missing; null when the container draws straight into its parent context.
    COffscreenContext* offscreenForDrawing();
    // Moves the context's origin to the container's top-left corner; answers the old
    // offset for restoreOffset.
    CPoint shiftToLocal(CDrawContext* context) const;
    void restoreOffset(CDrawContext* context, const CPoint& savedOffset) const;
    // The background bitmap at the container's size (transparently if the transparency
    // flag is set), else, unless transparent, a fill of the whole area in the background
    // colour; limited to `localArea`. A subclass with a picture of its own replaces it,
    // and draw and drawRect then use that picture.
    virtual void drawBackground(CDrawContext* target, const CRect& localArea);
    // Every child in the order added, in local coordinates.
    void drawChildren(CDrawContext* target);
    // Only the children that overlap `localArea` (containers redraw only that part).
    void drawChildrenInRect(CDrawContext* target, const CRect& localArea);
    // Copies `localArea` of the offscreen to the same place of the container in the
    // parent context.
    void copyToParent(CDrawContext* context, COffscreenContext* offscreen,
                      const CRect& localArea) const;

    std::vector<CView*> children;
    CBitmap* background = nullptr;
    CColor backgroundColor = kBlackCColor;
    CPoint backgroundOffset;
    bool drawInOffscreen = true;
    std::unique_ptr<COffscreenContext> offscreen;

private:
    friend class CFrame;
    // Makes `child` a child of `parent` in `frame`, and gives a container's whole subtree
    // that frame.
    static void adopt(CView* child, CView* parent, CFrame* frame);
    CView* childAt(const CPoint& local, bool useMouseableArea, bool needMouseEnabled) const;
    void release(CView* child);
};
