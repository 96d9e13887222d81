#pragma once
// The frame's window on Windows: a child window (WS_CHILD | WS_VISIBLE) of the host's
// HWND at (0, 0) with the frame's size, of a window class that this module registers (its
// name is built from the module's handle, so two copies of the plug-in loaded side by side
// never share one; it is unregistered when the module's last window goes, since Windows
// keeps a library's classes after it unloads). It shows the frame's backing image
// (SetDIBitsToDevice of its pixels, on WM_PAINT and whenever the frame presents a
// change) and turns window messages into the kit's events: left, middle and right clicks
// with Shift, Ctrl and Alt (the mouse is captured while the control's drag loop runs; the
// loop polls the physical buttons with GetAsyncKeyState, honouring swapped buttons, and
// the cursor with GetCursorPos), WM_MOUSEWHEEL (120 per notch, screen coordinates), the
// arrow keys and a few others as the kit's key codes, and shell file drops
// (DragAcceptFiles, WM_DROPFILES, each path as UTF-8) as the frame's onDrop.
//
// Clicks, the wheel, drops and the first paint are not handled inside the window procedure
// itself: each is queued and the editor's idle runs at once, which handles the queue in
// pumpEvents and then redraws what changed. So they run inside the editor's own window
// work, exactly where the X11 window handles its events, and a host that closes the editor
// from a callback made during them (automation during a drag) has the close carried out
// when that work is done. Keys go to the frame directly (which takes the editor's turn
// itself), so that a key no view wants can be passed on to the host's window. The
// procedure touches nothing of the window after handing over, because the window may be
// gone by then.
//
// A timer of the window (SetTimer; WM_TIMER arrives on the thread that made the window,
// the host's user-interface thread) runs the editor's idle every 20 ms once the frame's
// window session has seen no host visit for 100 ms (WindowSession.h), so hosts that never
// idle their editors still see it redraw.
//
// Closing is synchronous: the destructor kills the timer and destroys the window. A host
// that destroyed its parent window first (and so ours with it) leaves a window that is
// not alive: it draws nothing and reports no buttons.
//
// Threads: the thread that made the window (the host's user-interface thread) only.

#include "guikit/CFrame.h"
#include "guikit/PlatformWindow.h"

#include <windows.h>

#include <deque>
#include <string>
#include <vector>

namespace plinkwell {

class Win32Window : public PlatformWindow {
public:
    Win32Window(CFrame& frame, HWND parent);
    ~Win32Window() override;

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    bool alive() const { return window != nullptr; }
    HWND handle() const { return window; }

    long mouseButtons() override;
    CPoint mouseLocation() override;
    void present(const CRect& area) override;
    void pumpEvents() override;
    unsigned long ticks() override;
    void sleep(unsigned long milliseconds) override;

private:
    // One input message waiting for the editor's idle.
    struct QueuedInput {
        enum class Kind { drawAll, click, wheel, drop } kind;
        CPoint where;       // click and drop: client coordinates
        long buttons = 0;   // click: the button pressed and the modifiers; wheel: the modifiers
        float distance = 0; // wheel: notches, positive away from the user
        std::vector<std::string> paths; // drop: UTF-8 paths
    };

    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    // Queues `input` and lets the editor's idle handle it (the last thing the window
    // procedure does for that message).
    void handOver(QueuedInput input);
    void runIdleWork();
    void handleQueued(QueuedInput& input);
    void paint();
    void blit(HDC dc, const CRect& area);
    void onTimer();

    CFrame& frame;
    HWND window = nullptr;
    std::wstring className;
    std::deque<QueuedInput> queue;
    bool drawnOnce = false;
    bool dispatchingMouse = false; // a control's drag loop is running
    long dragButton = 0;           // the button whose click runs the drag loop
    long wheelModifiers = -1;      // the modifiers of the wheel message being handled, or -1
    DWORD startTicks = GetTickCount();
};

} // namespace plinkwell
