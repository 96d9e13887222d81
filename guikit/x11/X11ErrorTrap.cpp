#include "guikit/x11/X11ErrorTrap.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace plinkwell {

namespace {

struct TrappedDisplay {
    Display* display;
    int firstError;
};

using ErrorHandler = int (*)(Display*, XErrorEvent*);
using IOErrorHandler = int (*)(Display*);

// The registry and its lock are never destroyed: they are first used after the library's
// own statics were built, so as statics they would be destroyed before the unload joins the
// retired window threads (RetiredWindowThreads.cpp), one of which may still be closing its
// display.
std::mutex& registryMutex() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// Few displays are open at once (one per open editor window), so a vector is enough.
std::vector<TrappedDisplay>& registry() {
    static std::vector<TrappedDisplay>* const displays = new std::vector<TrappedDisplay>;
    return *displays;
}

ErrorHandler previousHandler = nullptr;
IOErrorHandler previousIOHandler = nullptr;

bool isRegistered(Display* display) {
    const auto& displays = registry();
    return std::any_of(displays.begin(), displays.end(),
                       [display](const TrappedDisplay& d) { return d.display == display; });
}

int trapError(Display* display, XErrorEvent* error) {
    ErrorHandler forwardTo = nullptr;
    {
        std::lock_guard lock(registryMutex());
        auto& displays = registry();
        auto found =
            std::find_if(displays.begin(), displays.end(),
                         [display](const TrappedDisplay& d) { return d.display == display; });
        if (found != displays.end()) {
            if (found->firstError == Success)
                found->firstError = error->error_code;
            return 0;
        }
        forwardTo = previousHandler;
    }
    return forwardTo != nullptr ? forwardTo(display, error) : 0;
}

// A lost connection of ours: returning lets Xlib go on to the display's own exit
// handler (X11Window's), which marks the window dead instead of exiting. The host's
// connections go to the handler that was there before, whose default exits.
int trapIOError(Display* display) {
    IOErrorHandler forwardTo = nullptr;
    {
        std::lock_guard lock(registryMutex());
        if (isRegistered(display))
            return 0;
        forwardTo = previousIOHandler;
    }
    return forwardTo != nullptr ? forwardTo(display) : 0;
}

} // namespace

void X11ErrorTrap::registerDisplay(Display* display) {
    std::lock_guard lock(registryMutex());
    auto& displays = registry();
    if (displays.empty()) {
        previousHandler = XSetErrorHandler(trapError);
        previousIOHandler = XSetIOErrorHandler(trapIOError);
    }
    displays.push_back({display, Success});
}

void X11ErrorTrap::unregisterDisplay(Display* display) {
    std::lock_guard lock(registryMutex());
    auto& displays = registry();
    std::erase_if(displays, [display](const TrappedDisplay& d) { return d.display == display; });
    if (!displays.empty())
        return;
    const ErrorHandler current = XSetErrorHandler(previousHandler);
    if (current != trapError)
        XSetErrorHandler(current); // someone replaced ours after us: leave theirs in place
    previousHandler = nullptr;
    const IOErrorHandler currentIO = XSetIOErrorHandler(previousIOHandler);
    if (currentIO != trapIOError)
        XSetIOErrorHandler(currentIO);
    previousIOHandler = nullptr;
}

int X11ErrorTrap::firstError(Display* display) {
    std::lock_guard lock(registryMutex());
    for (const auto& d : registry())
        if (d.display == display)
            return d.firstError;
    return Success;
}

void X11ErrorTrap::clear(Display* display) {
    std::lock_guard lock(registryMutex());
    for (auto& d : registry())
        if (d.display == display)
            d.firstError = Success;
}

} // namespace plinkwell
