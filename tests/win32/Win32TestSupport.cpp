#include "tests/win32/Win32TestSupport.h"

#include "guikit/BmpDecoder.h"

#include <shlobj.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

namespace plinkwell::testing {

namespace {

constexpr const wchar_t* parentClassName = L"PlinkwellTestHostParent";

// Keys that reached each parent window (the test's thread only).
std::map<HWND, std::vector<WPARAM>>& keysByWindow() {
    static std::map<HWND, std::vector<WPARAM>> keys;
    return keys;
}

// Runs inside DispatchMessageW on the pumping thread, so the key map needs no lock. Only key
// presses are recorded, not releases, and the default procedure still sees them.
LRESULT CALLBACK parentProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND)
        return 1; // the editor covers the whole client area
    if (message == WM_KEYDOWN)
        keysByWindow()[hwnd].push_back(wParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The first conversion only measures, and its length counts the terminating zero: "a.wav" gives 6,
// and the final resize leaves 5. A failed conversion gives length 0 and so an empty string.
std::wstring widen(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length > 0 ? length - 1 : 0));
    return wide;
}

// No position is passed: the event happens wherever the cursor is, so moveCursor has to come
// first.
void sendMouse(DWORD flags, DWORD data = 0) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    input.mi.mouseData = data;
    SendInput(1, &input, sizeof input);
}

} // namespace

ParentWindow::ParentWindow(int x, int y, int width, int height) {
    // The key record is made before the window, so that it outlives every parent window,
    // the tests' function-local static ones too, whose destructors erase their entry at
    // exit (made later, it would be destroyed first).
    keysByWindow();
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = parentProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = parentClassName;
    RegisterClassExW(&windowClass); // already there from an earlier test: fine
    // A tool window: wine's X11 driver leaves it to no window manager.
    window = CreateWindowExW(WS_EX_TOOLWINDOW, parentClassName, L"Plinkwell test host",
                             WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (window != nullptr)
        UpdateWindow(window);
}

ParentWindow::~ParentWindow() {
    if (window != nullptr)
        DestroyWindow(window);
    // Erased only after DestroyWindow, which calls the window procedure while it runs. The pump
    // that follows clears messages still queued on this thread.
    keysByWindow().erase(window);
    pumpMessages(0);
}

// Looking up a window with no keys yet creates its empty entry, so the reference is valid at once.
// It keeps growing as later keys are pumped, and dies with the ParentWindow.
const std::vector<WPARAM>& ParentWindow::keysReceived() const {
    return keysByWindow()[window];
}

// Null means either no child or more than one.
HWND ParentWindow::onlyChild() const {
    HWND first = GetWindow(window, GW_CHILD);
    if (first == nullptr || GetWindow(first, GW_HWNDNEXT) != nullptr)
        return nullptr;
    return first;
}

// The queue is emptied before `done` is asked and before the deadline is checked, so 0
// milliseconds still handles everything waiting. Without `done` the full time passes and the
// result is false.
bool pumpMessages(int milliseconds, const std::function<bool()>& done) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        MSG message;
        // The null window takes messages for every window of this thread, the editor's child and
        // its timer included.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done && done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Wakes early for a message, but a flag set by another thread wakes nothing, so the 5 ms
        // cap keeps `done` polled.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

Picture capture(HWND window) {
    Picture picture;
    RECT client{};
    if (window == nullptr || !GetClientRect(window, &client))
        return picture;
    picture.width = client.right;
    picture.height = client.bottom;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height; // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, section);
    BitBlt(memory, 0, 0, picture.width, picture.height, source, 0, 0, SRCCOPY);
    // GDI may batch drawing calls; the copy must be finished before the bits are read directly.
    GdiFlush();
    const auto* words = static_cast<const std::uint32_t*>(bits);
    picture.pixels.assign(words, words + std::size_t(picture.width) * picture.height);
    // The top byte of a 32-bit BI_RGB pixel carries no colour, and would upset comparisons if left
    // in.
    for (std::uint32_t& pixel : picture.pixels)
        pixel &= 0x00FFFFFFu;
    // A bitmap can't be deleted while it is selected into a device context.
    SelectObject(memory, previous);
    DeleteObject(section);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return picture;
}

// On failure `picture` keeps its former contents.
bool readBmp(const std::string& path, Picture& picture) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    Image image;
    if (!decodeBmp(bytes.data(), bytes.size(), image))
        return false;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.clear();
    for (const CColor& colour : image.pixels)
        picture.pixels.push_back((std::uint32_t(colour.red) << 16) |
                                 (std::uint32_t(colour.green) << 8) | colour.blue);
    return true;
}

bool writeBmp(const std::string& path, const Picture& picture) {
    // File header, information header, then bottom-up rows of blue, green, red bytes, each
    // padded to four bytes.
    const std::uint32_t rowBytes = (std::uint32_t(picture.width) * 3 + 3) & ~3u;
    // For a width of 5, rowBytes is 15 + 3 = 18, cut to 16: one byte of padding.
    const std::uint32_t pixelBytes = rowBytes * std::uint32_t(picture.height);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + pixelBytes;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = picture.width;
    info.biHeight = picture.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = pixelBytes;
    std::vector<unsigned char> rows(pixelBytes, 0);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t pixel = picture.at(x, y);
            // The rows are flipped here: in a picture 3 high, y = 0 lands in the last stored row,
            // 2.
            unsigned char* out = &rows[(picture.height - 1 - y) * rowBytes + std::uint32_t(x) * 3];
            out[0] = static_cast<unsigned char>(pixel);
            out[1] = static_cast<unsigned char>(pixel >> 8);
            out[2] = static_cast<unsigned char>(pixel >> 16);
        }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(reinterpret_cast<const char*>(rows.data()), std::streamsize(rows.size()));
    return static_cast<bool>(out);
}

void moveCursor(int x, int y) {
    SetCursorPos(x, y);
}

void pressLeftButton(bool down) {
    sendMouse(down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP);
}

// Negative turns survive the unsigned cast: -2 becomes -240 in two's complement, which the system
// reads as signed.
void turnWheel(int notches) {
    sendMouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(notches * WHEEL_DELTA));
}

// Press and release go in one SendInput call, so no other input can fall between them.
void pressKey(WORD virtualKey) {
    INPUT inputs[2]{};
    inputs[0].type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = virtualKey;
    inputs[0].ki.dwFlags = KEYEVENTF_EXTENDEDKEY; // the arrow keys are extended keys
    inputs[1] = inputs[0];
    inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

// The key stays down for the whole system until a second call releases it.
void holdKey(WORD virtualKey, bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof input);
}

bool postFileDrop(HWND window, const std::string& path, int x, int y) {
    // DROPFILES, then the wide path list ending in an empty name: the shell's layout.
    const std::wstring wide = widen(path);
    // Two extra characters: the path's own terminator and the empty name that ends the list. GHND
    // zeroes the block, so neither is written explicitly.
    const std::size_t bytes = sizeof(DROPFILES) + (wide.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    if (memory == nullptr)
        return false;
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt.x = x;
    drop->pt.y = y;
    // The drop point is in client coordinates.
    drop->fNC = FALSE;
    drop->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES));
    std::copy(wide.begin(), wide.end(), names);
    GlobalUnlock(memory);
    // Once posted, the block belongs to the receiver; only a failed post leaves it to be freed
    // here.
    if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0)) {
        GlobalFree(memory);
        return false;
    }
    return true;
}

} // namespace plinkwell::testing
