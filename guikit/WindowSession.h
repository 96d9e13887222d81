#pragma once
// The discipline of one editor's window, below any plug-in format: who may run the window's
// work now (the turn, WindowThreads), how deep the holder is in the window's events, what
// a close or open asked for inside an event leaves for the end of the outermost one (the
// close itself, the frames it replaced), whether drag loops may still read the buttons,
// and when the host last came, so that a window backend's own idle knows when it may step
// in. An editor base owns one (AEffGUIEditor for VST 2) and hands it to its frames; the
// window backends ask it through the frame, and know no editor.
//
// The turn. Idle, keys, the wheel and repaints only try for it (Work::windowEvent), and do
// nothing while another thread has it, so that the host's thread and a backend's idle
// thread never wait for each other. The host's open and close (Work::hostRequest) first
// abandon the pointer, which ends a drag running on the other thread at its next pass, then
// wait. Turns nest on the thread that holds one.
//
// A close inside an event (a host callback made while a key or drag is handled) is only
// noted (deferClose); frames that leave inside an event are kept (retire). Both are carried
// out when the outermost event ends, after which nothing of the frame may be touched; an
// open or close inside an event gives the pointer back then too.
//
// Silent hosts. Every host visit (an open or close when it comes and when it is done, every
// idle at its start and end, refused or not) is noted; a backend's own idle runs inside a
// BackendIdle scope and is never the host's. The backend steps in only once the host has
// been silent for hostSilenceMs, and then every silentHostIdlePeriodMs.
//
// Threads: any; the event depth, the deferred close and the retired frames are the turn
// holder's alone.

#include "guikit/WindowThreads.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <vector>

class CFrame;

namespace plinkwell {

// Hosts that call idle rarely or never: every window backend runs the editor's idle itself
// every silentHostIdlePeriodMs once the host has not come for hostSilenceMs. The 100 ms is
// the kit's own idle interval inside drag loops, a little more than hosts' usual 25 Hz or
// 15 Hz (40 ms, 66 ms).
constexpr unsigned long silentHostIdlePeriodMs = 20;
constexpr unsigned long hostSilenceMs = 100;

class WindowSession {
public:
    class Work;
    class BackendIdle;
    using Clock = std::chrono::steady_clock;

    // `closeWindow` is the owner's part of a close that was deferred: it runs when the
    // outermost event ends, with the turn held and no event on the stack.
    explicit WindowSession(std::function<void()> closeWindow);
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // The turn holder: inside the window's event handling.
    bool inEvent() const { return threads.inEvent(); }
    // The turn holder: the owner's close, called inside an event, happens when the
    // outermost event ends (or not at all, after cancelDeferredClose).
    void deferClose() { closeDeferred = true; }
    void cancelDeferredClose() { closeDeferred = false; }
    // The turn holder: deletes `frame` now or, inside an event, when the outermost ends.
    void retire(CFrame* frame);
    // The calling thread becomes the window's own (an open does this).
    void claimWindow() { threads.claimWindow(); }

    // Any thread: the frame reads no buttons from now on, so a drag loop on the window's
    // thread ends at its next pass. A host's request does this before it waits.
    void abandonPointer() { pointerAbandoned.store(true, std::memory_order_relaxed); }
    // The turn holder: drags read the buttons again, unless inside an event, where the
    // pointer comes back when the outermost event ends.
    void givePointerBack();
    bool isPointerAbandoned() const { return pointerAbandoned.load(std::memory_order_relaxed); }

    // Any thread: the host came (see above); nothing on a BackendIdle thread.
    void noteHostVisit();
    Clock::time_point lastHostVisit() const;
    // Any thread: a backend's own idle may run now (the host silent long enough).
    bool hostIsSilent(Clock::time_point now = Clock::now()) const;

private:
    friend class Work;
    void finishEvents();

    WindowThreads threads;
    std::function<void()> closeWindow;
    // Guarded by the turn (see the class comment).
    bool closeDeferred = false;
    bool requestInsideEvent = false; // an open or close came inside the running event
    std::vector<CFrame*> retiredFrames;
    std::atomic<bool> pointerAbandoned{false}; // written by a closing thread, read in drags
    // The steady clock's count at the host's latest visit; it never goes back.
    std::atomic<Clock::rep> hostVisit{0};
};

// One stretch of the window's work on the calling thread, for the life of the object: the
// turn, the calling thread named as the one working, and, at the end of the outermost
// event, whatever a close or open inside it left to do.
class WindowSession::Work {
public:
    enum Kind {
        // The host's open and close: a visit of the host's; ends a drag on the window's
        // other thread, then waits.
        hostRequest,
        // Idle, keys, the wheel, repaints: skipped while another thread has the turn.
        windowEvent,
        // A parameter change on any thread: entered only on the window's own threads when
        // no other thread has the turn; never waits.
        parameterChange,
    };

    Work(WindowSession& session, Kind kind);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    // The work may go ahead: the calling thread has the turn.
    explicit operator bool() const { return entered; }

private:
    WindowSession& session;
    bool entered = false;
    bool event = false;
    bool request = false;
};

// A window backend's own idle (a thread or timer of its own that stands in for a silent
// host) runs inside one: the visits it makes meanwhile on this thread are not the host's.
class WindowSession::BackendIdle {
public:
    BackendIdle();
    ~BackendIdle();
    BackendIdle(const BackendIdle&) = delete;
    BackendIdle& operator=(const BackendIdle&) = delete;

private:
    bool outer;
};

} // namespace plinkwell
