#pragma once
// The editor base on our kit: a host-facing AEffEditor with a frame (made by the concrete
// editor in open on the window factory the base was given, deleted by the base's close)
// and the rectangle the host sizes its window by. It routes the host's keys and wheel to the frame,
// redraws dirty views on idle, keeps the host's knob mode (one value for the whole process), and
// lets drag loops keep the editor and the host alive (doIdleStuff, at most one idle per 100 ms by
// the window's clock). Gesture edges from the frame go to the controller's parameter edits.
//
// Threads. The window's work runs on the host's user-interface thread, or on a thread of
// the window backend's own for hosts that stop calling idle, one at a time; the editor's
// WindowSession keeps that discipline, and its frames receive it:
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
#include "guikit/EditController.h"
#include "guikit/WindowSession.h"
#include "vst2/AEffEditor.h"
#include "vst2/AudioEffect.h"

#include <chrono>

class AEffGUIEditor : public AEffEditor {
public:
    class WindowWork;

    // `owner` is the VST 2 plug-in that the host's editor opcodes reach this editor
    // through; it registers the editor and deletes it (AEffEditor). It may be null: then
    // nobody owns the editor but its creator, and no host's opcodes reach it. Parameters,
    // texts, edits and the host's idle go to `controller` alone, which must outlive the
    // editor (for a VST 2 plug-in, it is the plug-in itself). `windowFactory` (not null)
    // makes the windows of this editor's frames: the program's choice of window system.
    AEffGUIEditor(AudioEffect* owner, plinkwell::EditController& controller,
                  plinkwell::PlatformWindowFactory windowFactory);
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

    // The window's discipline (WindowSession.h), handed to this editor's frames.
    plinkwell::WindowSession& windowSession() { return session; }
    // What a concrete editor's open builds its frame's window with.
    plinkwell::PlatformWindowFactory windowFactory() const { return makeWindow; }

    // Any thread: see WindowSession (abandonPointer, lastHostVisit).
    void abandonPointer() { session.abandonPointer(); }
    bool isPointerAbandoned() const { return session.isPointerAbandoned(); }
    std::chrono::steady_clock::time_point lastHostVisit() const { return session.lastHostVisit(); }

    static long getKnobMode();
    CFrame* getFrame() const { return frame; }
    // Milliseconds by the frame's window clock (0 without a frame).
    unsigned long getTicks() const;

protected:
    CFrame* frame = nullptr;
    ERect rect{};
    // The instrument as the editor sees it (see the constructor).
    plinkwell::EditController& controller;

private:
    // The frame goes now, or, inside an event, when the outermost event ends.
    void retireFrame();
    // A close deferred inside an event, carried out when the outermost one ends.
    void closeDeferredWindow();
    void showChangedParameters();

    static long knobMode;
    plinkwell::PlatformWindowFactory makeWindow;
    plinkwell::ChangedParameters changedParameters;
    plinkwell::WindowSession session{[this] { closeDeferredWindow(); }};
    unsigned long nextIdleTicks = 0; // the earliest time of the next idle in doIdleStuff
    bool inIdleStuff = false;        // the host's idle is running inside doIdleStuff
};

// One stretch of the window's work on the calling thread (WindowSession::Work), for the
// concrete editor's open and close and its setParameter.
class AEffGUIEditor::WindowWork : public plinkwell::WindowSession::Work {
public:
    using Work::hostRequest;
    using Work::Kind;
    using Work::windowEvent;

    WindowWork(AEffGUIEditor& editor, Kind kind) : Work(editor.session, kind) {}

private:
    friend class AEffGUIEditor;
    struct ParameterChange {
        long index;
    };
    // Entered on the window's own threads when free; otherwise the change is noted.
    WindowWork(AEffGUIEditor& editor, ParameterChange change);
};
