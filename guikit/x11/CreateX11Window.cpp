/*
 * Turns the host's opaque parent handle into the frame's window backend.
 */
#include "guikit/x11/CreateX11Window.h"

#include "guikit/HeadlessWindow.h"
#include "guikit/x11/X11Window.h"

#include <cstdint>

namespace plinkwell {

std::unique_ptr<PlatformWindow> createX11Window(CFrame& frame, void* systemWindow) {
    if (systemWindow == nullptr)
        return std::make_unique<HeadlessWindow>();
    // The pointer's value is itself the X11 window id, so it is cast, never dereferenced.
    return std::make_unique<X11Window>(
        frame, static_cast<Window>(reinterpret_cast<std::uintptr_t>(systemWindow)));
}

} // namespace plinkwell
