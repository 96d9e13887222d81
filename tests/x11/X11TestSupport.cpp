/*
 * Lets tests look at windows and act on them from outside, through the X server. Screenshots and
 * PNG files are both brought to one pixel layout, 0xRRGGBB, so that they can be compared directly.
 * Input is faked through XTest, and a drag source plays the sending side of the XDND protocol. The
 * source's messages go out at once, but the target's answers and data requests wait in the queue
 * until serviceEvents runs, so a test has to call it repeatedly, for instance as the step of
 * pumpUntil.
 */
#include "tests/x11/X11TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <cairo.h>

#include <chrono>
#include <dirent.h>
#include <thread>

namespace plinkwell::testing {

namespace {

constexpr long xdndVersion = 5;
constexpr int versionShift = 24;
constexpr int coordinateShift = 16;
constexpr int pumpPauseMs = 2;
constexpr std::size_t enterTypeSlots = 3; // types an Enter message carries itself

// Returns -1 if the folder can't be opened. For /proc/self/fd the count includes the descriptor
// opendir itself holds, so compare two counts rather than relying on one.
int entriesIn(const char* folder) {
    DIR* directory = opendir(folder);
    if (directory == nullptr)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(directory))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(directory);
    return count;
}

// The position of the lowest set bit of a visual's colour mask, to shift a channel down.
int maskShift(unsigned long mask) {
    int shift = 0;
    // A mask of 0xff00 gives 8. The zero test keeps an empty mask from looping forever.
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

Picture screenshot(Display* display, Window window) {
    Picture picture;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes))
        return picture;
    // The window must be viewable and lie within the screen, or the server raises a BadMatch
    // error.
    XImage* image =
        XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return picture;
    // Channels are shifted but not scaled, so the result is 0xRRGGBB for visuals with eight bits
    // per channel.
    const int redShift = maskShift(image->red_mask);
    const int greenShift = maskShift(image->green_mask);
    const int blueShift = maskShift(image->blue_mask);
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.pixels.resize(std::size_t(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            const std::uint32_t red = (pixel & image->red_mask) >> redShift;
            const std::uint32_t green = (pixel & image->green_mask) >> greenShift;
            const std::uint32_t blue = (pixel & image->blue_mask) >> blueShift;
            picture.pixels[std::size_t(y) * picture.width + x] = red << 16 | green << 8 | blue;
        }
    // Frees the pixel data along with the image structure.
    XDestroyImage(image);
    return picture;
}

Picture readPng(const std::string& path) {
    Picture picture;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports a failed load through the surface's status, not a null pointer, so the surface
    // is destroyed on both paths.
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_t* rgb = surface;
        picture.width = cairo_image_surface_get_width(rgb);
        picture.height = cairo_image_surface_get_height(rgb);
        // The stride is in bytes and may include padding, so rows are found by stride and not by
        // width.
        const int stride = cairo_image_surface_get_stride(rgb);
        const unsigned char* data = cairo_image_surface_get_data(rgb);
        picture.pixels.resize(std::size_t(picture.width) * picture.height);
        for (int y = 0; y < picture.height; ++y) {
            const auto* row =
                reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
            for (int x = 0; x < picture.width; ++x)
                picture.pixels[std::size_t(y) * picture.width + x] = row[x] & 0xFFFFFF;
        }
    }
    cairo_surface_destroy(surface);
    return picture;
}

bool writePng(const Picture& picture, const std::string& path) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
    // Cairo requires a flush before its pixels are touched directly, and the matching mark_dirty
    // afterwards, so that it doesn't work from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < picture.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < picture.width; ++x)
            row[x] = picture.at(x, y);
    }
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

// Lists direct children only, from bottom to top of the stacking order. A failed query looks the
// same as a window without children.
std::vector<Window> childrenOf(Display* display, Window window) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        result.assign(children, children + count);
        if (children != nullptr)
            XFree(children);
    }
    return result;
}

int openFileCount() {
    return entriesIn("/proc/self/fd");
}
int threadCount() {
    return entriesIn("/proc/self/task");
}

// Coordinates are relative to the root window. Here and in the other fake calls, XSync returns
// once the server has handled the request, and False keeps events already queued.
void fakeMotion(Display* display, int rootX, int rootY) {
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
}

// Press and release are separate calls so that motion can come between them. A button left pressed
// stays down in the server for whatever runs next.
void fakeButton(Display* display, unsigned button, bool press) {
    XTestFakeButtonEvent(display, button, press ? True : False, CurrentTime);
    XSync(display, False);
}

// Only the key itself is faked: an upper-case letter shares its keycode with the lower-case one,
// so Shift needs its own call.
void fakeKey(Display* display, unsigned long keysym, bool press) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, keysym), press ? True : False,
                      CurrentTime);
    XSync(display, False);
}

DragSource::DragSource(Display* display, std::string type, std::string payload,
                       const std::vector<std::string>& alsoOffered)
    : display(display), type(std::move(type)), payload(std::move(payload)) {
    window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // The parameter of the same name has been moved from, hence this->type.
    typeAtom = XInternAtom(display, this->type.c_str(), False);
    for (const std::string& other : alsoOffered)
        offered.push_back(XInternAtom(display, other.c_str(), False));
    // The type with the payload goes last. With three or more others it falls outside the Enter
    // slots, and a target can find it only through XdndTypeList.
    offered.push_back(typeAtom);
    // Xlib takes format 32 data as an array of longs, which is how atoms are stored, so the vector
    // is passed as it is.
    if (offered.size() > enterTypeSlots)
        XChangeProperty(display, window, XInternAtom(display, "XdndTypeList", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(offered.data()),
                        static_cast<int>(offered.size()));
    XSetSelectionOwner(display, XInternAtom(display, "XdndSelection", False), window, CurrentTime);
    XSync(display, False);
}

// Destroying the window also gives up the selection. The display is not closed here and must
// outlive this object.
DragSource::~DragSource() {
    XDestroyWindow(display, window);
    XSync(display, False);
}

void DragSource::send(Window target, Atom messageType, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = messageType;
    event.xclient.format = 32;
    // The first field names the source window in each message, which tells the target where to
    // send its replies.
    event.xclient.data.l[0] = static_cast<long>(window);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // With an empty event mask the message goes to the client that created the target window.
    XSendEvent(display, target, False, NoEventMask, &event);
    XSync(display, False);
}

void DragSource::enter(Window target) {
    // Bit 0 tells the target to read XdndTypeList. The version sits in the top byte, so version 5
    // with the flag gives 0x05000001.
    const long typeListFlag = offered.size() > enterTypeSlots ? 1 : 0;
    long slots[enterTypeSlots] = {None, None, None};
    for (std::size_t i = 0; i < enterTypeSlots && i < offered.size(); ++i)
        slots[i] = static_cast<long>(offered[i]);
    send(target, XInternAtom(display, "XdndEnter", False),
         xdndVersion << versionShift | typeListFlag, slots[0], slots[1], slots[2]);
}

void DragSource::position(Window target, int rootX, int rootY) {
    // Both coordinates share one field: x 300 and y 200 give 0x012C00C8. A negative y would
    // overwrite the bits of x.
    send(target, XInternAtom(display, "XdndPosition", False), 0,
         long(rootX) << coordinateShift | rootY, CurrentTime,
         static_cast<long>(XInternAtom(display, "XdndActionCopy", False)));
}

// The target fetches the data after this message, so serviceEvents must keep running until the
// finish arrives.
void DragSource::drop(Window target) {
    send(target, XInternAtom(display, "XdndDrop", False), 0, CurrentTime, 0, 0);
}

void DragSource::leave(Window target) {
    send(target, XInternAtom(display, "XdndLeave", False), 0, 0, 0, 0);
}

void DragSource::serviceEvents() {
    const Atom status = XInternAtom(display, "XdndStatus", False);
    const Atom finished = XInternAtom(display, "XdndFinished", False);
    // XPending doesn't block, so this drains what has arrived and returns. Events of other kinds
    // are discarded, including those for other windows on the same connection.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            ++selectionRequests;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None means refusal. It stands for types that were offered without a payload, and the
            // request is still answered so that the requestor isn't left waiting.
            reply.xselection.property = None;
            if (request.target == typeAtom && request.property != None) {
                // The data must be in place before the notify is sent, because the requestor reads
                // the property on receiving it.
                XChangeProperty(display, request.requestor, request.property, typeAtom, 8,
                                PropModeReplace,
                                reinterpret_cast<const unsigned char*>(payload.data()),
                                static_cast<int>(payload.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XSync(display, False);
        } else if (event.type == ClientMessage && event.xclient.message_type == status) {
            statusReceived = true;
            // Only bit 0 means acceptance; the other bits are ignored, so 3 accepts and 2 does
            // not.
            statusAccepted = (event.xclient.data.l[1] & 1) != 0;
        } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
            finishedReceived = true;
            finishedAccepted = (event.xclient.data.l[1] & 1) != 0;
            finishedAction = static_cast<Atom>(event.xclient.data.l[2]);
        }
    }
}

bool pumpUntil(Display* display, const std::function<void()>& step,
               const std::function<bool()>& done, int limitMs) {
    // A steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    // The condition is tested first, so nothing is stepped if it already holds. After the deadline
    // it is tested once more, as it may have come true in the meantime. A slow step can overrun
    // the limit, since it is never interrupted.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        step();
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(pumpPauseMs));
    }
    return true;
}

} // namespace plinkwell::testing
