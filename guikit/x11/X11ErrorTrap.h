#pragma once
// Keeps X protocol errors on the plug-in's own connections from reaching Xlib's default
// handler, which prints and exits the process (and so would take the host down when its
// parent window vanishes under us). Xlib has one error handler per process, so ours chains:
// errors on a Display registered here are recorded and swallowed; errors on any other
// Display (the host's) go to the handler that was installed before ours. The same goes for
// the handler of lost connections (xkill on our window closes our connection only): for a
// registered Display it returns, so that the Display's own exit handler decides what
// happens, and Xlib does not exit.
//
// The handlers are installed when the first Display is registered. When the last one is
// unregistered the previous handlers are put back, unless someone installed another handler
// after ours meanwhile: replacing theirs would break their chain, so theirs stays.
//
// Threads: register/unregister and the handler may run on different threads (each Display
// is used by one thread at a time); a mutex guards the registry. Never the audio thread.

#include <X11/Xlib.h>

namespace plinkwell {

class X11ErrorTrap {
public:
    static void registerDisplay(Display* display);
    static void unregisterDisplay(Display* display);
    // The error code of the first error on `display` since the last clear, or 0 (Success).
    static int firstError(Display* display);
    static void clear(Display* display);
};

} // namespace plinkwell
