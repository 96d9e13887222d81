// The X11 build's window factory: a real child window for a host's parent window id, the
// headless window when there is no parent (tools and tests that draw without a screen).

#include "guikit/HeadlessWindow.h"
#include "guikit/x11/X11Window.h"

#include <cstdint>

namespace plinkwell {

std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* systemWindow) {
    if (systemWindow == nullptr)
        return std::make_unique<HeadlessWindow>();
    return std::make_unique<X11Window>(
        frame, static_cast<Window>(reinterpret_cast<std::uintptr_t>(systemWindow)));
}

} // namespace plinkwell
