// The Windows build's window factory: a real child window for a host's HWND, the headless
// window when there is no parent (programs that draw without a screen).

#include "guikit/HeadlessWindow.h"
#include "guikit/win32/Win32Window.h"

namespace plinkwell {

std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* systemWindow) {
    if (systemWindow == nullptr)
        return std::make_unique<HeadlessWindow>();
    return std::make_unique<Win32Window>(frame, static_cast<HWND>(systemWindow));
}

} // namespace plinkwell
