#pragma once
// The base of everything placed on the editor's window: a rectangle in its parent's
// coordinates (the frame's for top-level views, a container's own for its children),
// with a dirty flag that asks for a redraw at the next idle, and the event operations
// the frame and containers route to it. Reference-counted like bitmaps (the count starts
// at 1; the container or frame a view is added to owns that reference and forgets it on
// removal), so views are made with new.
//
// Defaults: not dirty, mouse enabled, not transparent, mouseable area = size; draw only
// clears the dirty flag; keys answer -1 (not used); wheel and drops answer false.
//
// Threads: user-interface thread only.

#include "guikit/CGeometry.h"
#include "vst2/AEffect.h"

class CDrawContext;
class CFrame;
class CViewContainer;

class CView {
public:
    explicit CView(const CRect& size);
    virtual ~CView();

    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    void remember() { ++references; }
    void forget();
    long getNbReference() const { return references; }

    virtual void draw(CDrawContext* context);
    // Redraws the part of the view inside updateRect (parent coordinates); views other
    // than containers simply draw.
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);
    virtual void mouse(CDrawContext* context, CPoint& where);
    virtual long onKeyDown(VstKeyCode& keyCode);
    virtual long onKeyUp(VstKeyCode& keyCode);
    virtual bool onWheel(CDrawContext* context, const CPoint& where, float distance);
    virtual bool onDrop(void** items, long count, long type, CPoint& where);
    // Draws the view (and clears its dirty flag) if it is dirty.
    virtual void update(CDrawContext* context);
    virtual bool isDirty() const { return dirty; }
    virtual void setDirty(bool state = true) { dirty = state; }
    // Called right after the view joined `parent`, and right before it leaves it.
    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    // The view stops being the frame's edit view.
    virtual void looseFocus(CDrawContext* context = nullptr);
    // Inclusive test against the view's size.
    virtual bool hitTest(const CPoint& where) const;

    CRect& getViewSize(CRect& rect) const {
        rect = size;
        return rect;
    }
    const CRect& getViewSize() const { return size; }
    void setViewSize(const CRect& newSize) { size = newSize; }
    CRect& getMouseableArea(CRect& rect) const {
        rect = mouseableArea;
        return rect;
    }
    void setMouseableArea(const CRect& area) { mouseableArea = area; }
    long getWidth() const { return size.width(); }
    long getHeight() const { return size.height(); }

    CFrame* getFrame() const { return frame; }
    CView* getParentView() const { return parent; }
    void setMouseEnabled(bool state = true) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }
    void setTransparency(bool state = true) { transparent = state; }
    bool getTransparency() const { return transparent; }

protected:
    CRect size;
    CRect mouseableArea;
    CFrame* frame = nullptr; // set when the view joins a frame or a container
    CView* parent = nullptr; // the container or frame holding the view
    bool dirty = false;
    bool mouseEnabled = true;
    bool transparent = false;

private:
    friend class CViewContainer;
    friend class CFrame;
    long references = 1;
};
