#pragma once
// What the editor tests under wine need of Windows: a host's parent window, a message pump
// (the test is the host's user-interface thread), a screenshot of a window, synthetic
// mouse and keyboard input through SendInput (which updates the system's cursor and the
// button state that the kit's drag loops poll), and a shell file drop posted as the shell
// posts one.
//
// Threads: the window helpers on the test's thread; the input helpers on a second thread
// while the test's thread pumps messages (a drag loop holds the test's thread inside the
// window procedure).

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plinkwell::testing {

// Pixels as 0x00RRGGBB, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// A borderless top-level window at (x, y) on the screen whose client area is
// width x height: what a host gives effEditOpen.
class ParentWindow {
public:
    ParentWindow(int x, int y, int width, int height);
    ~ParentWindow();
    ParentWindow(const ParentWindow&) = delete;
    ParentWindow& operator=(const ParentWindow&) = delete;

    HWND handle() const { return window; }
    // The virtual keys of the WM_KEYDOWN messages this window received, oldest first.
    const std::vector<WPARAM>& keysReceived() const;
    // The one child window in it, or null when there is none or more than one.
    HWND onlyChild() const;

private:
    HWND window = nullptr;
};

// Dispatches this thread's messages for `milliseconds`, or until `done` answers true (then
// true); never calls the plug-in's effEditIdle.
bool pumpMessages(int milliseconds, const std::function<bool()>& done = {});

// What `window` shows now, read from its device context.
Picture capture(HWND window);

// A 24-bit BMP file, false when it cannot be read or written.
bool readBmp(const std::string& path, Picture& picture);
bool writeBmp(const std::string& path, const Picture& picture);

// Synthetic input. Positions are screen coordinates.
void moveCursor(int x, int y);
void pressLeftButton(bool down);
void turnWheel(int notches);
void pressKey(WORD virtualKey);
// Holds a key down (true) or lets it go: Shift, Ctrl, Alt around a click or the wheel.
void holdKey(WORD virtualKey, bool down);

// Posts a WM_DROPFILES to `window` with one file `path` (UTF-8) dropped at client point
// (x, y); the receiver owns and frees the drop's memory (DragFinish).
bool postFileDrop(HWND window, const std::string& path, int x, int y);

} // namespace plinkwell::testing
