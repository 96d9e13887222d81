#pragma once
// What the X server tests do on their own connection, as a host and as a drag source would:
// a parent window for the editor, the children of a window, screenshots, synthetic input
// through XTest, and the drag source's half of an XDND exchange.

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plinkwell::testing {

// An RGB picture, one 0xRRGGBB word per pixel, row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// The window's pixels as the server holds them (XGetImage of the whole window).
Picture screenshot(Display* display, Window window);
// A PNG file's pixels; empty (0 x 0) when it cannot be read.
Picture readPng(const std::string& path);
// Writes the picture as a PNG (to look at a failed comparison); false when it cannot.
bool writePng(const Picture& picture, const std::string& path);

// The direct children of a window, bottom-most first.
std::vector<Window> childrenOf(Display* display, Window window);

// Counts of this process's open file descriptors and threads, to prove a close leaves no
// connection or thread behind.
int openFileCount();
int threadCount();

// Moves the pointer to root coordinates and presses or releases buttons and keys, as a
// user would; each call flushes so the plug-in's connection sees the events.
void fakeMotion(Display* display, int rootX, int rootY);
void fakeButton(Display* display, unsigned button, bool press);
void fakeKey(Display* display, unsigned long keysym, bool press);

// The source side of one XDND drag: a small window that owns XdndSelection, sends Enter,
// Position and Drop to a target, and answers the target's SelectionRequest with its payload.
// `alsoOffered` lists types offered before the payload's own (none of which it can send);
// with more than three types in all, Enter points the target at the XdndTypeList property,
// as file managers do.
class DragSource {
public:
    DragSource(Display* display, std::string type, std::string payload,
               const std::vector<std::string>& alsoOffered = {});
    ~DragSource();

    void enter(Window target);
    void position(Window target, int rootX, int rootY);
    void drop(Window target);
    void leave(Window target);

    // Handles every event waiting on the connection: answers SelectionRequest and records
    // XdndStatus and XdndFinished.
    void serviceEvents();

    bool statusReceived = false;
    bool statusAccepted = false;
    bool finishedReceived = false;
    bool finishedAccepted = false;
    Atom finishedAction = None;
    int selectionRequests = 0;

private:
    void send(Window target, Atom type, long l1, long l2, long l3, long l4);

    Display* display;
    Window window;
    std::string type;
    std::string payload;
    Atom typeAtom;
    std::vector<Atom> offered; // every type offered, the payload's own last
};

// Calls `step` (e.g. the host's idle) and services the connection until `done` answers true
// or the time limit passes; answers `done`'s last word. Waiting with a limit keeps a broken
// exchange from hanging the test run.
bool pumpUntil(Display* display, const std::function<void()>& step,
               const std::function<bool()>& done, int limitMs = 3000);

} // namespace plinkwell::testing
