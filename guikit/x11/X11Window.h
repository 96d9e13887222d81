#pragma once
// The frame's window on X11: a child of the host's parent window (an X Window id), of the
// frame's size, on a Display connection of our own (the host's connection, which some
// hosts pass along, is never used: Xlib connections are not safe to share between
// threads that do not coordinate). It shows the frame's backing image (XPutImage of the
// image's pixels) and turns X events into the kit's: Expose repaints from the backing
// image, buttons 1-3 with their modifiers become clicks (the pointer is grabbed while the
// control's drag loop runs; the loop polls the live state with XQueryPointer), buttons 4
// and 5 the wheel, arrow keys (with Shift) the kit's key codes, and XDND drops of files or
// text the frame's onDrop.
//
// Events are read in pumpEvents, which the editor's idle calls (the host's effEditIdle)
// and which drag loops call through doIdleStuff. For hosts that call effEditIdle rarely
// or never, a small thread wakes every 20 ms and, once the host has been silent for
// 100 ms (no open or close, no idle, not even one that found this thread at work: the
// frame's window session keeps that record), runs the editor's idle itself. The session
// keeps the two threads apart (WindowSession.h: one turn at a time, which idle only tries
// for, so neither thread ever waits for the other's idle). Every use of the Display happens
// inside that idle work, or in the constructor and destructor, which run inside the
// editor's open and close while they hold the same turn.
//
// Closing is synchronous: the destructor stops and joins the thread, destroys the window
// and closes the connection, so nothing is left behind and reopening starts afresh. (A
// host that closes the editor from a callback made inside the idle thread's own work
// cannot be joined by that thread: it retires (guikit/RetiredWindowThreads.h), ends as soon
// as that work returns, and is joined before the editor goes.)
//
// Threads: the host's user-interface thread and the idle thread, one at a time.

#include "guikit/CFrame.h"
#include "guikit/PlatformWindow.h"
#include "guikit/x11/XdndReceiver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace plinkwell {

class X11Window : public PlatformWindow {
public:
    // Opens the connection and creates and maps the child window of `parent`. When the
    // connection or the window cannot be made (no server, a parent that vanished), the
    // window is not alive: it draws nothing and reports no buttons.
    X11Window(CFrame& frame, Window parent);
    ~X11Window() override;

    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    bool alive() const { return window != None && !windowLost && !connectionLost; }
    Window xWindow() const { return window; }

    long mouseButtons() override;
    CPoint mouseLocation() override;
    void present(const CRect& area) override;
    void pumpEvents() override;
    unsigned long ticks() override;
    void sleep(unsigned long milliseconds) override;

private:
    // The idle thread's stop signal, shared with the thread (see the fields below).
    struct FallbackControl {
        std::mutex mutex;
        std::condition_variable wake;
        bool stop = false; // guarded by mutex
    };

    void dispatch(XEvent& event);
    void onExpose(const CRect& area);
    void onButtonPress(const XButtonEvent& press);
    void onKey(XKeyEvent& key, bool down);
    bool onDrop(const std::vector<std::string>& items, bool files, int x, int y);
    bool queryPointer(int& x, int& y, unsigned& mask);
    bool prepareImage();
    void runIdleFallback(const std::shared_ptr<FallbackControl>& control);
    static void onConnectionLost(Display* display, void* window);

    CFrame& frame;
    Display* display = nullptr;
    Window window = None;
    GC gc = nullptr;
    XImage* image = nullptr;
    bool imageBorrowsPixels = false; // image->data points into the backing image
    bool windowLost = false;         // destroyed under us (its parent went away)
    bool connectionLost = false;     // the server closed our connection (xkill, shutdown)
    bool drawnOnce = false;
    bool dispatchingMouse = false; // a control's drag loop is running
    CRect pendingExpose;
    bool exposePending = false;
    std::unique_ptr<XdndReceiver> dropTarget;
    const std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();

    // The idle fallback thread. Its stop signal is shared with the thread, so that a window
    // closed from inside the thread's own idle work can let it go and end without touching
    // the window again.
    std::shared_ptr<FallbackControl> fallback = std::make_shared<FallbackControl>();
    std::thread fallbackThread;
};

} // namespace plinkwell
