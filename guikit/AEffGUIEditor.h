#pragma once
// The editor base on our kit: a host-facing AEffEditor with a frame (made by the concrete
// editor in open, deleted by the base's close) and the rectangle the host sizes its window
// by. It routes the host's keys and wheel to the frame, redraws dirty views on idle, keeps
// the host's knob mode (one value for the whole process), and lets drag loops keep the
// editor and the host alive (doIdleStuff, at most one idle per 100 ms by the window's
// clock). Gesture edges from the frame go to the plug-in's beginEdit/endEdit.
//
// Threads. The window's work runs on the host's user-interface thread, or on a thread of
// the window backend's own for hosts that stop calling idle, one at a time (WindowThreads):
//   - idle, keys, wheel, repaints and doIdleStuff only try for their turn and do nothing
//     when another thread has it, so the two threads never wait for each other;
//   - open and close first end a drag running on the other thread (abandonPointer), then
//     wait for the turn. A concrete editor builds its views inside a WindowWork of its
//     own, so that nothing draws them half-built;
//   - a close (or a second open) asked for from inside the window's own event handling,
//     a host callback made while a key or drag is handled, say, keeps the views on the
//     stack alive and takes effect as soon as that event is done;
//   - setParameter comes from whatever thread changes a parameter. A concrete editor's
//     setParameter asks parameterWork: on the window's thread it may show the value at
//     once; on any other thread the change is only noted (no lock, no allocation, no
//     drawing) and the next idle calls setParameter again on the window's thread.
// Nothing here knows a window system: every backend gets the same discipline.

#include "guikit/CFrame.h"
#include "guikit/ChangedParameters.h"
#include "guikit/WindowThreads.h"
#include "vst2/AEffEditor.h"
#include "vst2/AudioEffect.h"

#include <atomic>
#include <chrono>
#include <vector>

class AEffGUIEditor : public AEffEditor {
public:
    class WindowWork;

    explicit AEffGUIEditor(AudioEffect* effect);
    ~AEffGUIEditor() override;

    // Points *rect at `rect` and answers 1, open or closed.
    long getRect(ERect** rect) override;
    // Window work: ends a window still open (a host that opens twice gets one window, the
    // new one), names the calling thread the window's own, forgets the changes noted while
    // closed, posts an update so that the first idle refreshes, and stores the parent
    // window. Answers 0; the concrete editor makes its frame and answers its own result.
    long open(void* ptr) override;
    // Deletes the frame and every view in it, or, asked from inside the window's own event
    // handling, does so when that event is done.
    void close() override;
    // Unless inside doIdleStuff: the window's events, the parameter changes noted on other
    // threads, a posted update (update() once), then the frame redraws its dirty views.
    void idle() override;
    long onKeyDown(VstKeyCode& keyCode) override; // -1 without a frame or turn
    long onKeyUp(VstKeyCode& keyCode) override;   // -1 without a frame or turn
    long setKnobMode(int mode) override;          // stores it process-wide, answers 1
    bool onWheel(float distance) override;        // false without a frame or turn
    void draw(ERect* area) override;

    // A parameter of the plug-in changed; the base posts an update.
    virtual void setParameter(long index, float value);
    // Idle work inside a drag loop: idle() (which runs the window's events), then the
    // host's idle.
    virtual void doIdleStuff();
    virtual void beginEdit(long index);
    virtual void endEdit(long index);

    // For a concrete setParameter, on any thread: window work in which parameter `index`
    // may be shown at once, when the caller is the window's thread and no other thread has
    // the turn. Otherwise the work is empty and the change is noted for the next idle.
    WindowWork parameterWork(long index);

    // Any thread: the frame reads no buttons from now on, so a drag loop running on the
    // window's thread ends at its next pass. Open and close call it before they wait for
    // their turn and take it back once they have it.
    void abandonPointer() { pointerAbandoned.store(true, std::memory_order_relaxed); }
    bool isPointerAbandoned() const { return pointerAbandoned.load(std::memory_order_relaxed); }

    // Any thread: when a host's open, close or idle (directly or through a drag loop's
    // doIdleStuff) last came or ended, counting the idles that found another thread at
    // work and did nothing; the calls of a backend's own idle thread are not counted. Such a thread
    // steps in only for a host that has been silent for a while: judged by the idles that
    // got the turn alone, a host idling from two threads, or meeting the backend's thread
    // at work, would look silent, and the backend's thread would then take the turn from
    // under the host's next idles.
    std::chrono::steady_clock::time_point lastHostVisit() const;
    // The calling thread is a window backend's own idle thread, for the rest of its life.
    static void markBackendIdleThread();

    static long getKnobMode();
    CFrame* getFrame() const { return frame; }
    // Milliseconds by the frame's window clock (0 without a frame).
    unsigned long getTicks() const;

protected:
    CFrame* frame = nullptr;
    ERect rect{};

private:
    // The frame goes now, or, inside an event, joins the retired ones.
    void retireFrame();
    // What the outermost event left to do: a deferred close, retired frames.
    void finishEvents();
    void showChangedParameters();
    void noteHostVisit();

    static long knobMode;
    plinkwell::WindowThreads threads;
    plinkwell::ChangedParameters changedParameters;
    // Guarded by the turn: a close asked for inside an event, and frames replaced by an
    // open inside an event, both carried out when the outermost event is done, when the
    // pointer these requests abandoned also reads again.
    bool closeDeferred = false;
    std::vector<CFrame*> retiredFrames;
    bool requestInsideEvent = false;           // an open or close came inside the running event
    unsigned long nextIdleTicks = 0;           // the earliest time of the next idle in doIdleStuff
    bool inIdleStuff = false;                  // the host's idle is running inside doIdleStuff
    std::atomic<bool> pointerAbandoned{false}; // written by a closing thread, read in drags
    // The steady clock's count at the host's last visit (see lastHostVisit).
    std::atomic<std::chrono::steady_clock::rep> hostVisit{0};
};

// One stretch of the window's work on the calling thread, for the life of the object: the
// turn (see the editor's comment above), the calling thread named as the one working, and,
// at the end of the outermost event, whatever a close or open inside it left to do.
class AEffGUIEditor::WindowWork {
public:
    enum Kind {
        // The host's open and close: ends a drag on the window's other thread, then waits.
        hostRequest,
        // Idle, keys, the wheel, repaints: skipped while another thread has the turn.
        windowEvent,
    };

    WindowWork(AEffGUIEditor& editor, Kind kind);
    ~WindowWork();
    WindowWork(const WindowWork&) = delete;
    WindowWork& operator=(const WindowWork&) = delete;

    // The work may go ahead: the calling thread has the turn.
    explicit operator bool() const { return entered; }

private:
    friend class AEffGUIEditor;
    struct ParameterChange {
        long index;
    };
    WindowWork(AEffGUIEditor& editor, ParameterChange change);

    AEffGUIEditor& editor;
    bool entered = false;
    bool event = false;
    bool request = false; // a host's open or close
};
