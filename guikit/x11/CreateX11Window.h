#pragma once
// The X11 backend's window factory (a PlatformWindowFactory, PlatformWindow.h), which the
// Linux module's entry point gives its editor.

#include "guikit/PlatformWindow.h"

namespace plinkwell {

// A real child window of the host's X11 window `systemWindow` (its Window id), the headless
// window when there is no parent (tools and tests that draw without a screen).
std::unique_ptr<PlatformWindow> createX11Window(CFrame& frame, void* systemWindow);

} // namespace plinkwell
