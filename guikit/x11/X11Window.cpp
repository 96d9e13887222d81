#include "guikit/x11/X11Window.h"

#include "guikit/RetiredWindowThreads.h"
#include "guikit/x11/X11ErrorTrap.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace plinkwell {

namespace {

// The idle thread's period (WindowSession.h: the kit's figures for silent hosts).
constexpr auto fallbackPeriod = std::chrono::milliseconds(silentHostIdlePeriodMs);

constexpr unsigned wheelUpButton = 4;
constexpr unsigned wheelDownButton = 5;

constexpr long windowEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | KeyPressMask |
                              KeyReleaseMask | StructureNotifyMask;
constexpr unsigned grabEvents = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

long modifierBits(unsigned state) {
    long bits = 0;
    if (state & ShiftMask)
        bits |= kShift;
    if (state & ControlMask)
        bits |= kControl;
    if (state & Mod1Mask)
        bits |= kAlt;
    return bits;
}

long buttonBits(unsigned state) {
    long bits = 0;
    if (state & Button1Mask)
        bits |= kLButton;
    if (state & Button2Mask)
        bits |= kMButton;
    if (state & Button3Mask)
        bits |= kRButton;
    return bits;
}

unsigned char keyModifiers(unsigned state) {
    unsigned char bits = 0;
    if (state & ShiftMask)
        bits |= MODIFIER_SHIFT;
    if (state & Mod1Mask)
        bits |= MODIFIER_ALTERNATE;
    if (state & ControlMask)
        bits |= MODIFIER_CONTROL;
    return bits;
}

// X key symbols of the keys that have a virtual code of their own.
struct VirtualKey {
    KeySym symbol;
    unsigned char virt;
};
constexpr VirtualKey virtualKeys[] = {
    {XK_Left, VKEY_LEFT},      {XK_Up, VKEY_UP},         {XK_Right, VKEY_RIGHT},
    {XK_Down, VKEY_DOWN},      {XK_KP_Left, VKEY_LEFT},  {XK_KP_Up, VKEY_UP},
    {XK_KP_Right, VKEY_RIGHT}, {XK_KP_Down, VKEY_DOWN},  {XK_BackSpace, VKEY_BACK},
    {XK_Tab, VKEY_TAB},        {XK_Return, VKEY_RETURN}, {XK_KP_Enter, VKEY_ENTER},
    {XK_Escape, VKEY_ESCAPE},  {XK_space, VKEY_SPACE},   {XK_Page_Down, VKEY_NEXT},
    {XK_End, VKEY_END},        {XK_Home, VKEY_HOME},     {XK_Page_Up, VKEY_PAGEUP},
    {XK_Delete, VKEY_DELETE},  {XK_Insert, VKEY_INSERT},
};

bool littleEndianHost() {
    const std::uint16_t probe = 1;
    return *reinterpret_cast<const unsigned char*>(&probe) == 1;
}

CRect unite(const CRect& a, const CRect& b) {
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

} // namespace

X11Window::X11Window(CFrame& frame, Window parent) : frame(frame) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return;
    // Xlib's default answer to a lost connection is to exit the process, which is the
    // host's; with this handler the window only goes dead.
    XSetIOErrorExitHandler(display, onConnectionLost, this);
    X11ErrorTrap::registerDisplay(display);
    CRect size;
    frame.getViewSize(size);

    XWindowAttributes parentAttributes;
    if (!XGetWindowAttributes(display, parent, &parentAttributes)) {
        XSync(display, False);
        return;
    }
    XSetWindowAttributes attributes{};
    attributes.event_mask = windowEvents;
    attributes.background_pixmap = None; // exposures are painted from the backing image
    window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(size.width()),
                           static_cast<unsigned>(size.height()), 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWEventMask | CWBackPixmap, &attributes);
    gc = XCreateGC(display, window, 0, nullptr);
    dropTarget = std::make_unique<XdndReceiver>(
        display, window, [this](const std::vector<std::string>& items, bool files, int x, int y) {
            return onDrop(items, files, x, y);
        });
    dropTarget->advertise();
    XMapWindow(display, window);
    XSync(display, False);
    if (X11ErrorTrap::firstError(display) != Success) {
        // The parent was gone before the window could be made: nothing to show.
        windowLost = true;
        return;
    }
    fallbackThread = std::thread([this, control = fallback] { runIdleFallback(control); });
}

X11Window::~X11Window() {
    if (fallbackThread.joinable()) {
        {
            std::lock_guard lock(fallback->mutex);
            fallback->stop = true;
        }
        fallback->wake.notify_all();
        if (fallbackThread.get_id() == std::this_thread::get_id())
            retireWindowThread(std::move(fallbackThread)); // it is closing its own window
        else
            fallbackThread.join();
    }
    if (display == nullptr)
        return;
    if (image != nullptr) {
        if (imageBorrowsPixels)
            image->data = nullptr; // the pixels belong to the backing image
        XDestroyImage(image);
    }
    if (gc != nullptr)
        XFreeGC(display, gc); // also frees Xlib's own record, connected or not
    if (!connectionLost) {
        if (window != None)
            XDestroyWindow(display, window); // errors (a window already gone) are trapped
        XSync(display, False);
    }
    X11ErrorTrap::unregisterDisplay(display);
    XCloseDisplay(display);
}

void X11Window::onConnectionLost(Display*, void* window) {
    // Called inside whichever of our Xlib calls found the connection gone, on the thread
    // doing window work; Xlib discards our requests on this display from now on.
    static_cast<X11Window*>(window)->connectionLost = true;
}

unsigned long X11Window::ticks() {
    return static_cast<unsigned long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - startTime)
                                          .count());
}

void X11Window::sleep(unsigned long milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool X11Window::queryPointer(int& x, int& y, unsigned& mask) {
    if (!alive())
        return false;
    Window root = None, child = None;
    int rootX = 0, rootY = 0;
    // The query is a round trip: an error it causes is trapped before it returns. Earlier
    // errors (a drag source that vanished, say) must not count against it.
    X11ErrorTrap::clear(display);
    XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask);
    return X11ErrorTrap::firstError(display) == Success;
}

long X11Window::mouseButtons() {
    // Drag loops ask for the buttons once per pass: show what the control drew meanwhile,
    // so the knob follows the pointer without waiting for the next idle.
    if (dispatchingMouse)
        frame.presentChanges();
    int x = 0, y = 0;
    unsigned mask = 0;
    // A window that is gone answers "no buttons", which ends any drag loop.
    if (!queryPointer(x, y, mask))
        return 0;
    return buttonBits(mask) | modifierBits(mask);
}

CPoint X11Window::mouseLocation() {
    int x = 0, y = 0;
    unsigned mask = 0;
    if (!queryPointer(x, y, mask))
        return CPoint();
    return CPoint(x, y);
}

bool X11Window::prepareImage() {
    if (image != nullptr)
        return true;
    CDrawContext* backing = frame.backingContext();
    if (backing == nullptr)
        return false;
    const int width = static_cast<int>(backing->getWidth());
    const int height = static_cast<int>(backing->getHeight());
    const int stride = static_cast<int>(backing->rowStride() * 4); // bytes per row
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return false;
    image = XCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth),
                         ZPixmap, 0, nullptr, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 32, 0);
    if (image == nullptr)
        return false;
    // The backing image holds 0xffRRGGBB words in host order; a 24- or 32-bit TrueColor
    // visual with the same masks and byte order can show them as they are.
    imageBorrowsPixels = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                         image->green_mask == 0xFF00 && image->blue_mask == 0xFF &&
                         (image->byte_order == LSBFirst) == littleEndianHost();
    if (imageBorrowsPixels) {
        // Xlib only reads the pixels (XPutImage); the backing image keeps them.
        image->data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(backing->pixelRows()));
        image->bytes_per_line = stride;
    } else {
        // Any other visual gets the pixels converted one by one into an image of its own.
        image->data = static_cast<char*>(std::calloc(
            static_cast<std::size_t>(image->bytes_per_line), static_cast<std::size_t>(height)));
        if (image->data == nullptr) {
            XDestroyImage(image);
            image = nullptr;
            return false;
        }
    }
    return true;
}

void X11Window::present(const CRect& area) {
    if (!alive() || !prepareImage())
        return;
    CRect clipped(std::max<CCoord>(area.left, 0), std::max<CCoord>(area.top, 0),
                  std::min<CCoord>(area.right, image->width),
                  std::min<CCoord>(area.bottom, image->height));
    if (clipped.isEmpty())
        return;
    if (!imageBorrowsPixels) {
        const CDrawContext* backing = frame.backingContext();
        const std::uint32_t* pixels = backing->pixelRows();
        const long stride = backing->rowStride();
        const int redShift = __builtin_ctzl(image->red_mask);
        const int greenShift = __builtin_ctzl(image->green_mask);
        const int blueShift = __builtin_ctzl(image->blue_mask);
        for (CCoord y = clipped.top; y < clipped.bottom; ++y) {
            const std::uint32_t* row = pixels + y * stride;
            for (CCoord x = clipped.left; x < clipped.right; ++x) {
                const std::uint32_t argb = row[x];
                // Scale each 8-bit channel to the visual's mask width.
                const auto channel = [](std::uint32_t value, unsigned long mask, int shift) {
                    const unsigned long top = mask >> shift;
                    return ((value * top + 127) / 255) << shift;
                };
                XPutPixel(image, static_cast<int>(x), static_cast<int>(y),
                          channel((argb >> 16) & 0xFF, image->red_mask, redShift) |
                              channel((argb >> 8) & 0xFF, image->green_mask, greenShift) |
                              channel(argb & 0xFF, image->blue_mask, blueShift));
            }
        }
    }
    XPutImage(display, window, gc, image, static_cast<int>(clipped.left),
              static_cast<int>(clipped.top), static_cast<int>(clipped.left),
              static_cast<int>(clipped.top), static_cast<unsigned>(clipped.width()),
              static_cast<unsigned>(clipped.height()));
    XFlush(display);
}

void X11Window::pumpEvents() {
    if (display == nullptr)
        return;
    while (alive() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        dispatch(event);
    }
    if (exposePending && !dispatchingMouse) {
        exposePending = false;
        onExpose(pendingExpose);
    }
}

void X11Window::dispatch(XEvent& event) {
    if (dropTarget && dropTarget->handle(event))
        return;
    switch (event.type) {
    case Expose: {
        const XExposeEvent& expose = event.xexpose;
        const CRect area(expose.x, expose.y, expose.x + expose.width, expose.y + expose.height);
        pendingExpose = exposePending ? unite(pendingExpose, area) : area;
        exposePending = true;
        break;
    }
    case ButtonPress:
        // Inside a drag loop the control polls the pointer itself; further presses wait
        // for no one.
        if (!dispatchingMouse)
            onButtonPress(event.xbutton);
        break;
    case KeyPress:
    case KeyRelease:
        if (!dispatchingMouse)
            onKey(event.xkey, event.type == KeyPress);
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == window)
            windowLost = true;
        break;
    default:
        break;
    }
}

void X11Window::onExpose(const CRect& area) {
    if (!drawnOnce) {
        // The first exposure draws the whole frame; later ones show the backing image,
        // which idle keeps up to date.
        drawnOnce = true;
        frame.draw(nullptr);
    }
    present(area);
}

void X11Window::onButtonPress(const XButtonEvent& press) {
    CPoint where(press.x, press.y);
    if (press.button == wheelUpButton || press.button == wheelDownButton) {
        frame.onWheel(frame.backingContext(), where, press.button == wheelUpButton ? 1.0f : -1.0f);
        frame.presentChanges();
        return;
    }
    long pressed = 0;
    if (press.button == Button1)
        pressed = kLButton;
    else if (press.button == Button2)
        pressed = kMButton;
    else if (press.button == Button3)
        pressed = kRButton;
    if (pressed == 0)
        return;
    // Keep the pointer ours until the control's drag loop sees the release, even when it
    // leaves the window.
    XGrabPointer(display, window, False, grabEvents, GrabModeAsync, GrabModeAsync, None, None,
                 press.time);
    dispatchingMouse = true;
    frame.mouse(frame.backingContext(), where,
                pressed | buttonBits(press.state) | modifierBits(press.state));
    dispatchingMouse = false;
    XUngrabPointer(display, CurrentTime);
    XFlush(display);
    frame.presentChanges();
}

void X11Window::onKey(XKeyEvent& key, bool down) {
    const KeySym symbol = XLookupKeysym(&key, 0);
    VstKeyCode code{};
    for (const VirtualKey& known : virtualKeys)
        if (known.symbol == symbol)
            code.virt = known.virt;
    if (code.virt == 0) {
        char text[8] = {};
        KeySym ignored = NoSymbol;
        if (XLookupString(&key, text, sizeof text, &ignored, nullptr) == 1 &&
            static_cast<unsigned char>(text[0]) >= ' ')
            code.character = static_cast<unsigned char>(text[0]);
        else
            return;
    }
    code.modifier = keyModifiers(key.state);
    if (down)
        frame.onKeyDown(code);
    else
        frame.onKeyUp(code);
    frame.presentChanges();
}

bool X11Window::onDrop(const std::vector<std::string>& items, bool files, int x, int y) {
    std::vector<void*> pointers;
    pointers.reserve(items.size());
    for (const std::string& item : items)
        pointers.push_back(const_cast<char*>(item.c_str()));
    CPoint where(x, y);
    const bool taken = frame.onDrop(pointers.data(), static_cast<long>(pointers.size()),
                                    files ? kDropFiles : kDropText, where);
    frame.presentChanges();
    return taken;
}

void X11Window::runIdleFallback(const std::shared_ptr<FallbackControl>& control) {
    const WindowSession::BackendIdle notTheHost;
    std::unique_lock lock(control->mutex);
    // The window is alive whenever stop is clear: it sets stop before it goes.
    while (!control->stop) {
        control->wake.wait_for(lock, fallbackPeriod, [&control] { return control->stop; });
        if (control->stop)
            break;
        const WindowSession* session = frame.windowSession();
        if (session == nullptr || !session->hostIsSilent())
            continue;
        lock.unlock();
        frame.idleEditor(); // may delete the window: stop is set then
        lock.lock();
    }
}

} // namespace plinkwell
