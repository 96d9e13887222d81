#pragma once
// The one seam between the kit and a window system. A frame owns one window, made by the
// PlatformWindowFactory it is built with; the kit asks it for the live pointer and
// buttons (controls poll them inside their drag loops), tells it which part of the
// frame's backing image changed, lets it run its event queue during drags, and uses its
// clock for idle rate limiting.
//
// Factories. The kit names no window system: each window library exports a factory, an
// ordinary function, and whoever assembles the program hands one down. The plug-in's entry
// point gives its editor the backend's (createX11Window, createWin32Window: a real child
// window of the host's window, the headless window for a null parent); tests and tools
// give theirs createHeadlessWindow (plinkwell_guikit_headless). An editor base keeps the
// factory it was built with and passes it to every frame it makes. The frame is still
// being built during the call: the window may keep the reference but must not call into
// the frame yet.
//
// Events. The window hands clicks, keys, the wheel, drops and exposures to the frame, either
// from pumpEvents (which the editor's idle calls) or from a window procedure of its own.
// Either way the frame takes its window session's turn for them (WindowSession.h), so the
// window needs no lock of its own. A window thread or timer that runs idle for a silent
// host asks the frame's session whether the host is silent (hostIsSilent, inside a
// WindowSession::BackendIdle scope) and runs the frame's idleEditor, never the frame's
// events directly. A host may close the editor from inside such an event: the frame, and
// this window with it, is then deleted when the outermost turn ends.
// Called from pumpEvents that is the editor's idle, after the window's work is done; called
// from a window procedure it can be the frame's own handler, so such a window touches
// nothing of its own after handing an event to the frame.
//
// Threads: the user-interface thread that owns the frame, or the window's idle thread
// while it has the editor's turn.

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

// Makes the window of `frame` for the host's parent window `systemWindow` (null for none).
using PlatformWindowFactory = std::unique_ptr<PlatformWindow> (*)(CFrame& frame,
                                                                  void* systemWindow);

} // namespace plinkwell
