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

std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Few displays are open at once (one per open editor window), so a vector is enough.
std::vector<TrappedDisplay>& registry() {
    static std::vector<TrappedDisplay> displays;
    return displays;
}

ErrorHandler previousHandler = nullptr;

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

} // namespace

void X11ErrorTrap::registerDisplay(Display* display) {
    std::lock_guard lock(registryMutex());
    auto& displays = registry();
    if (displays.empty())
        previousHandler = XSetErrorHandler(trapError);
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
