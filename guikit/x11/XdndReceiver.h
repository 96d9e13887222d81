#pragma once
// The receiving side of XDND, the X11 drag-and-drop protocol, for one window: it advertises
// the window as a drop target (the XdndAware property), answers a drag source's Enter,
// Position, Leave and Drop messages, fetches the dropped data through the XdndSelection
// selection and reports the drop: text/uri-list payloads as local file paths, text/plain
// and UTF8_STRING payloads as one text. Files are preferred when a source offers both.
//
// Positions are the pointer's at the last Position message, in the window's coordinates.
// Large transfers (the INCR protocol) are refused; paths and short texts never need it.
//
// Threads: whichever thread services the window's Display, one at a time.

#include <X11/Xlib.h>

#include <functional>
#include <string>
#include <vector>

namespace plinkwell {

class XdndReceiver {
public:
    // Receives the dropped items (paths or one text), whether they are files, and the drop
    // position; answers whether the drop was taken.
    using DropHandler =
        std::function<bool(const std::vector<std::string>& items, bool files, int x, int y)>;

    XdndReceiver(Display* display, Window window, DropHandler dropHandler);

    // Sets XdndAware (protocol version 5) on the window.
    void advertise();
    // Handles the event if it belongs to a drag (ClientMessage of the protocol, or the
    // SelectionNotify that answers our conversion); false for every other event.
    bool handle(const XEvent& event);

private:
    enum AtomIndex {
        aware,
        enter,
        position,
        status,
        leave,
        drop,
        finished,
        selection,
        actionCopy,
        typeList,
        uriList,
        textPlain,
        textPlainUtf8,
        utf8String,
        incr,
        transferProperty,
        atomCount
    };

    void onEnter(const XClientMessageEvent& message);
    void onPosition(const XClientMessageEvent& message);
    void onDropMessage(const XClientMessageEvent& message);
    void onSelectionNotify(const XSelectionEvent& event);
    void chooseType(const std::vector<Atom>& offered);
    void sendStatus();
    void sendFinished(bool accepted);
    void sendToSource(long type, long l1, long l2, long l3, long l4);
    void forget();

    Display* display;
    Window window;
    DropHandler dropHandler;
    Atom atoms[atomCount] = {};

    Window source = None;
    int sourceVersion = 0;
    Atom chosenType = None;
    bool awaitingData = false;
    int dropX = 0;
    int dropY = 0;
};

} // namespace plinkwell
