/*
 * Chooses between an on-screen and an off-screen window by whether a parent handle is given.
 */
#include "guikit/win32/CreateWin32Window.h"

#include "guikit/HeadlessWindow.h"
#include "guikit/win32/Win32Window.h"

namespace plinkwell {

std::unique_ptr<PlatformWindow> createWin32Window(CFrame& frame, void* systemWindow) {
    if (systemWindow == nullptr)
        return std::make_unique<HeadlessWindow>();
    // The constructor sizes the child from the frame's view size, so that must be set already.
    return std::make_unique<Win32Window>(frame, static_cast<HWND>(systemWindow));
}

} // namespace plinkwell
