#pragma once
// The Win32 backend's window factory (a PlatformWindowFactory, PlatformWindow.h), which the
// Windows DLL's entry point gives its editor.

#include "guikit/PlatformWindow.h"

namespace plinkwell {

// A real child window of the host's HWND `systemWindow`, the headless window when there is
// no parent (programs that draw without a screen).
std::unique_ptr<PlatformWindow> createWin32Window(CFrame& frame, void* systemWindow);

} // namespace plinkwell
