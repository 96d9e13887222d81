#pragma once
// The editor base on our kit: a host-facing AEffEditor with a frame (made by the concrete
// editor in open and deleted in close) and the rectangle the host sizes its window by.
// It routes the host's keys and wheel to the frame, redraws dirty views on idle, keeps
// the host's knob mode (one value for the whole process), and lets drag loops keep the
// editor and the host alive (doIdleStuff, at most one idle per 100 ms by the window's
// clock). Gesture edges from the frame go to the plug-in's beginEdit/endEdit.
//
// Threads: user-interface thread, except setParameter and postUpdate, which come from
// whatever thread changes a parameter.

#include "guikit/CFrame.h"
#include "vst2/AEffEditor.h"
#include "vst2/AudioEffect.h"

#include <atomic>

class AEffGUIEditor : public AEffEditor {
public:
    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    // Points *rect at `rect` and answers 1, open or closed.
    long getRect(ERect** rect) override;
    // Posts an update and stores the parent window; answers 0 (the concrete editor makes
    // its frame and answers its own result).
    long open(void* ptr) override;
    void close() override;
    // Unless inside doIdleStuff: a posted update runs update() once, then the frame idles.
    void idle() override;
    long onKeyDown(VstKeyCode& keyCode) override; // -1 without a frame
    long onKeyUp(VstKeyCode& keyCode) override;   // -1 without a frame
    long setKnobMode(int mode) override;          // stores it process-wide, answers 1
    bool onWheel(float distance) override;        // false without a frame
    void draw(ERect* area) override;

    // A parameter of the plug-in changed; the base posts an update.
    virtual void setParameter(long index, float value);
    // Idle work inside a drag loop: idle(), the window's events, then the host's idle.
    virtual void doIdleStuff();
    virtual void beginEdit(long index);
    virtual void endEdit(long index);

    // Any thread: the frame reads no buttons from now on, so a drag loop running on the
    // window's thread ends at its next pass. A close or reopen from another thread calls it
    // before waiting for that thread, instead of waiting for the user to let go; open and
    // close (on the window's side) take it back.
    void abandonPointer() { pointerAbandoned.store(true, std::memory_order_relaxed); }
    bool isPointerAbandoned() const { return pointerAbandoned.load(std::memory_order_relaxed); }

    static long getKnobMode();
    CFrame* getFrame() const { return frame; }
    // Milliseconds by the frame's window clock (0 without a frame).
    unsigned long getTicks() const;

protected:
    CFrame* frame = nullptr;
    ERect rect{};

private:
    static long knobMode;
    unsigned long nextIdleTicks = 0;           // the earliest time of the next idle in doIdleStuff
    bool inIdleStuff = false;                  // the host's idle is running inside doIdleStuff
    std::atomic<bool> pointerAbandoned{false}; // written by a closing thread, read in drags
};
