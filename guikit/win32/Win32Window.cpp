#include "guikit/win32/Win32Window.h"

#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cctype>
#include <cwchar>
#include <utility>

namespace plinkwell {

namespace {

// The idle timer, at the kit's period for silent hosts (WindowSession.h).
constexpr UINT idleTimerId = 1;

constexpr float wheelDelta = 120.0f; // one notch of WM_MOUSEWHEEL
// Posted to the window after a key a view used: the editor's idle then draws the change
// (a key's change is drawn at the next idle, and this host may never idle).
constexpr UINT idleNowMessage = WM_APP + 1;
constexpr SHORT keyDownBit = static_cast<SHORT>(0x8000);

// The module's windows: its class exists while any of them does.
SRWLOCK classLock = SRWLOCK_INIT;
int liveWindows = 0; // guarded by classLock

// The module (DLL or program) that holds this code, for its window class and instance.
HMODULE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

bool keyHeld(int virtualKey) {
    return (GetAsyncKeyState(virtualKey) & keyDownBit) != 0;
}

// Modifiers at the time of a message (its own queue's state, not the live one).
long messageModifiers(WPARAM wParam) {
    long bits = 0;
    if (wParam & MK_SHIFT)
        bits |= kShift;
    if (wParam & MK_CONTROL)
        bits |= kControl;
    if (GetKeyState(VK_MENU) < 0)
        bits |= kAlt;
    return bits;
}

unsigned char keyModifiers() {
    unsigned char bits = 0;
    if (GetKeyState(VK_SHIFT) < 0)
        bits |= MODIFIER_SHIFT;
    if (GetKeyState(VK_MENU) < 0)
        bits |= MODIFIER_ALTERNATE;
    if (GetKeyState(VK_CONTROL) < 0)
        bits |= MODIFIER_CONTROL;
    return bits;
}

// Windows virtual keys that have a kit key code of their own.
struct VirtualKey {
    WPARAM windowsKey;
    unsigned char virt;
};
constexpr VirtualKey virtualKeys[] = {
    {VK_LEFT, VKEY_LEFT},     {VK_UP, VKEY_UP},         {VK_RIGHT, VKEY_RIGHT},
    {VK_DOWN, VKEY_DOWN},     {VK_BACK, VKEY_BACK},     {VK_TAB, VKEY_TAB},
    {VK_RETURN, VKEY_RETURN}, {VK_ESCAPE, VKEY_ESCAPE}, {VK_SPACE, VKEY_SPACE},
    {VK_NEXT, VKEY_NEXT},     {VK_END, VKEY_END},       {VK_HOME, VKEY_HOME},
    {VK_PRIOR, VKEY_PAGEUP},  {VK_DELETE, VKEY_DELETE}, {VK_INSERT, VKEY_INSERT},
};

// The kit's code for a key message, false for keys it has none for.
bool translateKey(WPARAM windowsKey, VstKeyCode& code) {
    code = VstKeyCode{};
    for (const VirtualKey& known : virtualKeys)
        if (known.windowsKey == windowsKey)
            code.virt = known.virt;
    if (code.virt == 0) {
        const UINT character = MapVirtualKeyW(static_cast<UINT>(windowsKey), MAPVK_VK_TO_CHAR);
        if (character < ' ' || character > '~')
            return false;
        code.character = static_cast<int>(std::tolower(static_cast<int>(character)));
    }
    code.modifier = keyModifiers();
    return true;
}

std::string toUtf8(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1)
        return std::string();
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(length - 1));
    return text;
}

std::vector<std::string> droppedPaths(HDROP drop) {
    std::vector<std::string> paths;
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        std::wstring path(static_cast<std::size_t>(length) + 1, L'\0');
        DragQueryFileW(drop, i, path.data(), length + 1);
        paths.push_back(toUtf8(path.c_str()));
    }
    return paths;
}

} // namespace

Win32Window::Win32Window(CFrame& frame, HWND parent) : frame(frame) {
    HMODULE module = thisModule();
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0], L"PlinkwellFrame%p",
                  static_cast<void*>(module));
    className = name;
    AcquireSRWLockExclusive(&classLock);
    if (liveWindows++ == 0) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = module;
        // IDC_ARROW is an integer resource id in a pointer, the same for either character set.
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = className.c_str();
        RegisterClassExW(&windowClass); // may already exist from a window still closing
    }
    ReleaseSRWLockExclusive(&classLock);

    CRect size;
    frame.getViewSize(size);
    // The window procedure learns `window` from WM_NCCREATE; the frame is not called
    // before the constructor is done (no paint or input is dispatched during creation).
    CreateWindowExW(0, className.c_str(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                    static_cast<int>(size.width()), static_cast<int>(size.height()), parent,
                    nullptr, module, this);
    if (window == nullptr)
        return;
    DragAcceptFiles(window, TRUE);
    SetTimer(window, idleTimerId, static_cast<UINT>(silentHostIdlePeriodMs), nullptr);
}

Win32Window::~Win32Window() {
    if (window != nullptr) {
        KillTimer(window, idleTimerId);
        DragAcceptFiles(window, FALSE);
        if (GetCapture() == window)
            ReleaseCapture();
        // Nothing of this object is reached through the window from here on.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
        window = nullptr;
    }
    AcquireSRWLockExclusive(&classLock);
    if (--liveWindows == 0)
        UnregisterClassW(className.c_str(), thisModule());
    ReleaseSRWLockExclusive(&classLock);
}

unsigned long Win32Window::ticks() {
    return static_cast<unsigned long>(GetTickCount() - startTicks);
}

void Win32Window::sleep(unsigned long milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

long Win32Window::mouseButtons() {
    // Drag loops ask for the buttons once per pass: show what the control drew meanwhile,
    // so the knob follows the pointer without waiting for the next idle.
    if (dispatchingMouse)
        frame.presentChanges();
    // A window that is gone answers "no buttons", which ends any drag loop.
    if (window == nullptr)
        return 0;
    // GetAsyncKeyState reads the physical buttons; the logical left one is the physical
    // right one when the user swapped them.
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    long bits = 0;
    if (keyHeld(swapped ? VK_RBUTTON : VK_LBUTTON))
        bits |= kLButton;
    if (keyHeld(VK_MBUTTON))
        bits |= kMButton;
    if (keyHeld(swapped ? VK_LBUTTON : VK_RBUTTON))
        bits |= kRButton;
    // The button that started the drag counts as held until its release reaches the
    // window that has the mouse: a button pressed a moment ago can still read as up (wine
    // caches the state of keys that were up for a few tens of milliseconds), which would
    // end the drag before it began.
    if (dispatchingMouse && (bits & dragButton) == 0 && GetCapture() == window) {
        const UINT release = dragButton == kLButton   ? WM_LBUTTONUP
                             : dragButton == kMButton ? WM_MBUTTONUP
                                                      : WM_RBUTTONUP;
        MSG waiting;
        if (!PeekMessageW(&waiting, window, release, release, PM_NOREMOVE | PM_NOYIELD))
            bits |= dragButton;
    }
    if (wheelModifiers != -1)
        return bits | wheelModifiers;
    if (keyHeld(VK_SHIFT))
        bits |= kShift;
    if (keyHeld(VK_CONTROL))
        bits |= kControl;
    if (keyHeld(VK_MENU))
        bits |= kAlt;
    return bits;
}

CPoint Win32Window::mouseLocation() {
    POINT cursor{};
    if (window == nullptr || !GetCursorPos(&cursor) || !ScreenToClient(window, &cursor))
        return CPoint();
    return CPoint(cursor.x, cursor.y);
}

void Win32Window::blit(HDC dc, const CRect& area) {
    const CDrawContext* backing = frame.backingContext();
    if (backing == nullptr)
        return;
    CRect clipped = area;
    clipped.bound(CRect(0, 0, backing->getWidth(), backing->getHeight()));
    if (clipped.isEmpty())
        return;
    // The rows of the area as a top-down 32-bit DIB of the image's full width: our
    // 0xffRRGGBB words are the DIB's blue, green, red, unused bytes. Starting the DIB at
    // the area's first row keeps the source's vertical origin out of the question.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(backing->rowStride());
    info.bmiHeader.biHeight = -static_cast<LONG>(clipped.height());
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const std::uint32_t* rows = backing->pixelRows() + clipped.top * backing->rowStride();
    StretchDIBits(dc, static_cast<int>(clipped.left), static_cast<int>(clipped.top),
                  static_cast<int>(clipped.width()), static_cast<int>(clipped.height()),
                  static_cast<int>(clipped.left), 0, static_cast<int>(clipped.width()),
                  static_cast<int>(clipped.height()), rows, &info, DIB_RGB_COLORS, SRCCOPY);
}

void Win32Window::present(const CRect& area) {
    if (window == nullptr)
        return;
    HDC dc = GetDC(window);
    if (dc == nullptr)
        return;
    blit(dc, area);
    ReleaseDC(window, dc);
}

void Win32Window::paint() {
    PAINTSTRUCT paintInfo{};
    HDC dc = BeginPaint(window, &paintInfo);
    const bool first = !drawnOnce;
    if (!first && dc != nullptr)
        blit(dc, CRect(paintInfo.rcPaint.left, paintInfo.rcPaint.top, paintInfo.rcPaint.right,
                       paintInfo.rcPaint.bottom));
    EndPaint(window, &paintInfo);
    if (first) {
        // The first paint draws the whole frame, as window work of the editor (which
        // shows it); later ones show the backing image, which idle keeps up to date.
        QueuedInput drawAll{};
        drawAll.kind = QueuedInput::Kind::drawAll;
        handOver(std::move(drawAll));
    }
}

void Win32Window::handOver(QueuedInput input) {
    queue.push_back(std::move(input));
    runIdleWork();
}

void Win32Window::runIdleWork() {
    // May close the editor and so delete this window: nothing of it is touched after.
    frame.idleEditor();
}

void Win32Window::onTimer() {
    const WindowSession* session = frame.windowSession();
    if (dispatchingMouse || (session != nullptr && !session->hostIsSilent()))
        return;
    // The timer's own idle is no visit of the host's, though it runs on the host's thread.
    const WindowSession::BackendIdle notTheHost;
    runIdleWork();
}

void Win32Window::pumpEvents() {
    if (window == nullptr) {
        queue.clear();
        return;
    }
    // Inside a drag loop nothing else of the host's queue is dispatched: show one paint
    // that is due (an uncovered part of the window), as the kit always did.
    MSG message;
    if (PeekMessageW(&message, window, WM_PAINT, WM_PAINT, PM_REMOVE))
        DispatchMessageW(&message);
    // Input waits while a control's drag loop runs (the loop polls the mouse itself).
    while (!dispatchingMouse && window != nullptr && !queue.empty()) {
        QueuedInput input = std::move(queue.front());
        queue.pop_front();
        handleQueued(input);
    }
}

void Win32Window::handleQueued(QueuedInput& input) {
    switch (input.kind) {
    case QueuedInput::Kind::drawAll:
        frame.draw(nullptr);
        break;
    case QueuedInput::Kind::click:
        dragButton = input.buttons & (kLButton | kMButton | kRButton);
        dispatchingMouse = true;
        frame.mouse(frame.backingContext(), input.where, input.buttons);
        dispatchingMouse = false;
        if (window != nullptr && GetCapture() == window)
            ReleaseCapture();
        break;
    case QueuedInput::Kind::wheel:
        // The control asks for the modifiers while it takes the notch: it gets those the
        // message carries, as they were when the wheel turned.
        wheelModifiers = input.buttons;
        frame.onWheel(frame.backingContext(), input.where, input.distance);
        wheelModifiers = -1;
        break;
    case QueuedInput::Kind::drop: {
        std::vector<void*> pointers;
        for (std::string& path : input.paths)
            pointers.push_back(path.data());
        frame.onDrop(pointers.data(), static_cast<long>(pointers.size()), kDropFiles, input.where);
        break;
    }
    }
    frame.presentChanges();
}

LRESULT CALLBACK Win32Window::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* creation = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32Window*>(creation->lpCreateParams);
        self->window = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT Win32Window::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND hwnd = window;
    switch (message) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:
        return 1; // every pixel is painted from the backing image
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN: {
        // Inside a drag loop the control polls the mouse itself; further presses wait for
        // no one.
        if (dispatchingMouse)
            return 0;
        QueuedInput click{};
        click.kind = QueuedInput::Kind::click;
        click.where = CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        click.buttons = messageModifiers(wParam) | (message == WM_LBUTTONDOWN   ? kLButton
                                                    : message == WM_MBUTTONDOWN ? kMButton
                                                                                : kRButton);
        // Keys and the wheel come to the focus window; the drag keeps the mouse ours even
        // outside the window.
        SetFocus(hwnd);
        SetCapture(hwnd);
        handOver(std::move(click));
        return 0;
    }
    case WM_MOUSEWHEEL: {
        if (dispatchingMouse)
            return 0;
        POINT where{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; // screen coordinates
        ScreenToClient(hwnd, &where);
        QueuedInput wheel{};
        wheel.kind = QueuedInput::Kind::wheel;
        wheel.where = CPoint(where.x, where.y);
        wheel.distance = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / wheelDelta;
        wheel.buttons = messageModifiers(GET_KEYSTATE_WPARAM(wParam));
        handOver(std::move(wheel));
        return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP: {
        // Keys go to the frame at once (it takes the editor's turn itself), so that a key
        // no view wants can go on to the host's window: the host's shortcuts (the space
        // bar, say) keep working while the editor has the focus. The frame may close the
        // editor and so delete this window: only copies are used after the call.
        const HWND hostWindow = GetParent(hwnd);
        VstKeyCode code{};
        long answer = -1;
        if (!dispatchingMouse && translateKey(wParam, code))
            answer = message == WM_KEYDOWN ? frame.onKeyDown(code) : frame.onKeyUp(code);
        if (answer == -1) {
            if (hostWindow != nullptr)
                PostMessageW(hostWindow, message, wParam, lParam);
        } else {
            PostMessageW(hwnd, idleNowMessage, 0, 0); // dropped if the window is gone
        }
        return 0;
    }
    case idleNowMessage:
        runIdleWork();
        return 0;
    case WM_GETDLGCODE:
        // In a host's dialog the arrow keys stay with us instead of moving the focus.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_DROPFILES: {
        auto* drop = reinterpret_cast<HDROP>(wParam);
        QueuedInput dropped{};
        dropped.kind = QueuedInput::Kind::drop;
        dropped.paths = droppedPaths(drop);
        POINT where{};
        DragQueryPoint(drop, &where); // client coordinates
        DragFinish(drop);
        dropped.where = CPoint(where.x, where.y);
        if (dropped.paths.empty())
            return 0;
        handOver(std::move(dropped));
        return 0;
    }
    case WM_TIMER:
        if (wParam != idleTimerId)
            break;
        onTimer();
        return 0;
    case WM_DESTROY:
        // The host destroyed its window (and ours with it) before closing the editor.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        window = nullptr;
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace plinkwell
