#pragma once
// The headless window's factory (a PlatformWindowFactory, PlatformWindow.h), for programs
// that draw without a screen: tests and tools hand it to the frames and editors they build.

#include "guikit/PlatformWindow.h"

namespace plinkwell {

// Always the headless window (HeadlessWindow.h), whatever `systemWindow` is.
std::unique_ptr<PlatformWindow> createHeadlessWindow(CFrame& frame, void* systemWindow);

} // namespace plinkwell
