#pragma once
// A view with a value: a float between vmin and vmax (0 and 1 by default), a tag that
// names it to its listener (the editor uses parameter indexes), a default value (0.5) for
// Control-click and a wheel and arrow-key step (0.1).
//
// Dirty tracking compares with the value last drawn (oldValue): the control is dirty when
// value != oldValue or the view was marked dirty. setDirty(true) also forces oldValue to
// differ (-1, or 0 when the value is -1); setDirty(false) makes oldValue = value, and
// draw ends with it. setValue only stores. Controls notify their listener only when they
// are dirty, that is when the value differs from what was last drawn.
//
// Threads: user-interface thread only.

#include "guikit/CView.h"

class CBitmap;
class CControl;

class CControlListener {
public:
    virtual ~CControlListener() = default;
    // The user changed the control's value. `context` is the drawing context of the
    // event, or null (keys), in which case the control is redrawn at the next idle.
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0,
             CBitmap* background = nullptr);
    ~CControl() override;

    virtual void setValue(float newValue) { value = newValue; }
    virtual float getValue() const { return value; }
    virtual void setMin(float newMin) { vmin = newMin; }
    virtual float getMin() const { return vmin; }
    virtual void setMax(float newMax) { vmax = newMax; }
    virtual float getMax() const { return vmax; }
    virtual void setDefaultValue(float newDefault) { defaultValue = newDefault; }
    virtual float getDefaultValue() const { return defaultValue; }
    virtual void setWheelInc(float increment) { wheelInc = increment; }
    virtual float getWheelInc() const { return wheelInc; }
    virtual void setOldValue(float newOldValue) { oldValue = newOldValue; }
    virtual float getOldValue() const { return oldValue; }
    // Clamps the value to vmin..vmax.
    virtual void bounceValue();

    bool isDirty() const override;
    void setDirty(bool state = true) override;

    long getTag() const { return tag; }
    void setTag(long newTag) { tag = newTag; }
    CControlListener* getListener() const { return listener; }
    void setListener(CControlListener* newListener) { listener = newListener; }

    void setBackground(CBitmap* bitmap); // takes a reference, releases the old one
    CBitmap* getBackground() const { return background; }
    void setBackOffset(const CPoint& offset) { backOffset = offset; }
    const CPoint& getBackOffset() const { return backOffset; }

    // Keeps the editor alive inside a drag loop: the frame's idle work, then the
    // editor's (redraw what is dirty, let the window and the host run).
    virtual void doIdleStuff();

protected:
    // listener->valueChanged(context, this) if there is a listener and the control is dirty.
    void notifyIfDirty(CDrawContext* context);

    float value = 0;
    float vmin = 0;
    float vmax = 1;
    float defaultValue = 0.5f;
    float wheelInc = 0.1f;
    float oldValue = 1;
    long tag;
    CControlListener* listener;
    CBitmap* background = nullptr;
    CPoint backOffset;
};
