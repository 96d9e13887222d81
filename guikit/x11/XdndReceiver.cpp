/*
 * Carries a drag through from the source's messages to the handler's answer. handle() sorts the
 * events: Enter records the source and picks a type, Position stores the pointer and answers with
 * a status, and Drop only asks for the data. The drop ends later, when the SelectionNotify
 * arrives, so source, version, chosen type and the waiting flag live in members between events.
 * advertise() must have run for sources to see the window as a target. Each ended, abandoned or
 * replaced drag goes through forget().
 */
#include "guikit/x11/XdndReceiver.h"

#include "guikit/x11/UriList.h"

#include <X11/Xatom.h>

#include <climits>
#include <iterator>
#include <unistd.h>

namespace plinkwell {

namespace {

constexpr long protocolVersion = 5;
// Enter's second word: bit 0 says the source lists more than three types in XdndTypeList;
// the top byte carries the source's protocol version.
constexpr long moreThanThreeTypes = 1;
constexpr int versionShift = 24;
// Status's second word: bit 0 accepts, bit 1 asks for a Position on every move.
constexpr long statusAccept = 1;
constexpr long statusWantPositions = 2;
// Position's third word packs the root coordinates as x << 16 | y.
constexpr int coordinateShift = 16;
constexpr long coordinateMask = 0xFFFF;
// Upper bound on a type list or a payload read in one go, in 32-bit units.
constexpr long maxPropertyLongs = 1L << 20;

// The order must match AtomIndex, since the enum values index the interned atoms. The assertion in
// the constructor catches a differing count but not two swapped names.
const char* const atomNames[] = {
    "XdndAware",
    "XdndEnter",
    "XdndPosition",
    "XdndStatus",
    "XdndLeave",
    "XdndDrop",
    "XdndFinished",
    "XdndSelection",
    "XdndActionCopy",
    "XdndTypeList",
    "text/uri-list",
    "text/plain",
    "text/plain;charset=utf-8",
    "UTF8_STRING",
    "INCR",
    "PLINKWELL_DROP",
};

std::string thisHostName() {
    // Zero-filled and read one byte short, so the name stays terminated even if gethostname
    // truncates it.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace

XdndReceiver::XdndReceiver(Display* display, Window window, DropHandler dropHandler)
    : display(display), window(window), dropHandler(std::move(dropHandler)) {
    static_assert(std::size(atomNames) == atomCount);
    // False creates atoms the server does not know yet.
    XInternAtoms(display, const_cast<char**>(atomNames), atomCount, False, atoms);
}

void XdndReceiver::advertise() {
    // Xlib takes format-32 property data as an array of longs, so the version must be held in a
    // long-sized type, not a 32-bit integer.
    const Atom version = protocolVersion;
    XChangeProperty(display, window, atoms[aware], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
}

bool XdndReceiver::handle(const XEvent& event) {
    if (event.type == SelectionNotify) {
        if (event.xselection.requestor != window || event.xselection.selection != atoms[selection])
            return false;
        onSelectionNotify(event.xselection);
        return true;
    }
    // data.l is only meaningful for format 32, so other formats are turned away before any word is
    // read.
    if (event.type != ClientMessage || event.xclient.window != window || event.xclient.format != 32)
        return false;
    const Atom type = event.xclient.message_type;
    if (type == atoms[enter])
        onEnter(event.xclient);
    else if (type == atoms[position])
        onPosition(event.xclient);
    else if (type == atoms[drop])
        onDropMessage(event.xclient);
    else if (type == atoms[leave])
        forget();
    else
        return false;
    return true;
}

void XdndReceiver::onEnter(const XClientMessageEvent& message) {
    // A new Enter replaces a drag that never finished; clearing awaitingData also makes a late
    // answer to the old conversion be ignored.
    forget();
    source = static_cast<Window>(message.data.l[0]);
    // For example, a second word of 0x05000001 gives version 5, and its set low bit sends the code
    // to XdndTypeList.
    sourceVersion = static_cast<int>((message.data.l[1] >> versionShift) & 0xFF);
    std::vector<Atom> offered;
    if (message.data.l[1] & moreThanThreeTypes) {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, source, atoms[typeList], 0, maxPropertyLongs, False,
                               XA_ATOM, &actualType, &actualFormat, &count, &remaining,
                               &data) == Success &&
            data != nullptr) {
            if (actualType == XA_ATOM && actualFormat == 32) {
                // Format-32 property data arrives as an array of longs.
                const auto* list = reinterpret_cast<const Atom*>(data);
                offered.assign(list, list + count);
            }
            XFree(data);
        }
    } else {
        // Up to three types sit in words 2 to 4; unused slots hold None.
        for (int i = 2; i <= 4; ++i)
            if (message.data.l[i] != None)
                offered.push_back(static_cast<Atom>(message.data.l[i]));
    }
    chooseType(offered);
}

// Our preference decides, not the source's order: offered text/plain then UTF8_STRING, it picks
// UTF8_STRING. With no match chosenType stays None, which later refuses the drag.
void XdndReceiver::chooseType(const std::vector<Atom>& offered) {
    const Atom preference[] = {atoms[uriList], atoms[utf8String], atoms[textPlainUtf8],
                               atoms[textPlain]};
    chosenType = None;
    for (Atom wanted : preference)
        for (Atom type : offered)
            if (type == wanted && chosenType == None)
                chosenType = wanted;
}

void XdndReceiver::onPosition(const XClientMessageEvent& message) {
    if (static_cast<Window>(message.data.l[0]) != source)
        return;
    // 0x012C00C8 unpacks to x 300, y 200. Masking after the shift drops sign bits that a negative
    // word would bring in.
    const int rootX = static_cast<int>((message.data.l[2] >> coordinateShift) & coordinateMask);
    const int rootY = static_cast<int>(message.data.l[2] & coordinateMask);
    XWindowAttributes attributes;
    Window child = None;
    if (XGetWindowAttributes(display, window, &attributes))
        XTranslateCoordinates(display, attributes.root, window, rootX, rootY, &dropX, &dropY,
                              &child);
    sendStatus();
}

void XdndReceiver::sendStatus() {
    const bool accept = chosenType != None;
    // An empty rectangle: the source sends a Position for every move.
    sendToSource(static_cast<long>(atoms[status]),
                 accept ? statusAccept | statusWantPositions : statusWantPositions, 0, 0,
                 accept ? static_cast<long>(atoms[actionCopy]) : None);
}

void XdndReceiver::onDropMessage(const XClientMessageEvent& message) {
    if (static_cast<Window>(message.data.l[0]) != source)
        return;
    // A refused drop still gets its Finished, so that the source need not wait for one.
    if (chosenType == None) {
        sendFinished(false);
        forget();
        return;
    }
    // The drop's own timestamp goes into the request, tying the conversion to the selection as it
    // was at that moment.
    const Time timestamp = static_cast<Time>(message.data.l[2]);
    XConvertSelection(display, atoms[selection], chosenType, atoms[transferProperty], window,
                      timestamp);
    awaitingData = true;
}

void XdndReceiver::onSelectionNotify(const XSelectionEvent& event) {
    if (!awaitingData)
        return;
    awaitingData = false;
    std::string payload;
    bool received = false;
    // None here means the selection's owner could not convert the data.
    if (event.property != None) {
        Atom actualType = None;
        int actualFormat = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        // True deletes the property once it has been read to the end.
        if (XGetWindowProperty(display, window, event.property, 0, maxPropertyLongs, True,
                               AnyPropertyType, &actualType, &actualFormat, &count, &remaining,
                               &data) == Success) {
            if (data != nullptr && actualFormat == 8 && actualType != atoms[incr]) {
                payload.assign(reinterpret_cast<const char*>(data), count);
                received = true;
            }
            if (data != nullptr)
                XFree(data);
        }
    }
    bool accepted = false;
    if (received) {
        if (chosenType == atoms[uriList]) {
            const std::vector<std::string> paths = localPathsFromUriList(payload, thisHostName());
            // A list without usable paths never reaches the handler and is reported as not
            // accepted.
            if (!paths.empty())
                accepted = dropHandler(paths, true, dropX, dropY);
        } else {
            accepted = dropHandler({payload}, false, dropX, dropY);
        }
    }
    // Must come before forget(), which clears the source and version this reply needs.
    sendFinished(accepted);
    forget();
}

void XdndReceiver::sendFinished(bool accepted) {
    // The result and action words exist only from version 5 on; older sources get zeros.
    if (sourceVersion >= protocolVersion)
        sendToSource(static_cast<long>(atoms[finished]), accepted ? 1 : 0,
                     accepted ? static_cast<long>(atoms[actionCopy]) : None, 0, 0);
    else
        sendToSource(static_cast<long>(atoms[finished]), 0, 0, 0, 0);
}

void XdndReceiver::sendToSource(long type, long l1, long l2, long l3, long l4) {
    if (source == None)
        return;
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.display = display;
    reply.xclient.window = source;
    reply.xclient.message_type = static_cast<Atom>(type);
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = static_cast<long>(window);
    reply.xclient.data.l[1] = l1;
    reply.xclient.data.l[2] = l2;
    reply.xclient.data.l[3] = l3;
    reply.xclient.data.l[4] = l4;
    // With an empty event mask the server delivers to the client that created the source window.
    XSendEvent(display, source, False, NoEventMask, &reply);
    // Without the flush the reply could sit in Xlib's buffer while the source waits.
    XFlush(display);
}

void XdndReceiver::forget() {
    source = None;
    sourceVersion = 0;
    chosenType = None;
    awaitingData = false;
}

} // namespace plinkwell
