#pragma once
// The one seam between the kit and a window system. A frame owns one window, made by
// createPlatformWindow when the frame is built; the kit asks it for the live pointer and
// buttons (controls poll them inside their drag loops), tells it which part of the
// frame's backing image changed, lets it run its event queue during drags, and uses its
// clock for idle rate limiting.
//
// Exactly one library linked into a program defines createPlatformWindow:
// plinkwell_guikit_headless (always the headless window) or a window-system backend
// (a real child window of the host's window, the headless window for a null parent). The
// frame is still being built during the call: the window may keep the reference but must
// not call into the frame yet.
//
// Threads: the user-interface thread that owns the frame.

#include "guikit/CGeometry.h"

#include <memory>

class CFrame;

namespace plinkwell {

class PlatformWindow {
public:
    virtual ~PlatformWindow();
    // Buttons held and modifiers down, as kLButton | kShift ...
    virtual long mouseButtons() = 0;
    // The pointer in frame coordinates.
    virtual CPoint mouseLocation() = 0;
    // The frame's backing image changed inside `area` (frame coordinates): show it.
    virtual void present(const CRect& area) = 0;
    // Handle pending window-system events (called from drag loops).
    virtual void pumpEvents() = 0;
    // Milliseconds from an arbitrary start.
    virtual unsigned long ticks() = 0;
    virtual void sleep(unsigned long milliseconds) = 0;
};

std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* systemWindow);

} // namespace plinkwell
