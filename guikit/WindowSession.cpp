#include "guikit/WindowSession.h"

#include "guikit/CFrame.h"

#include <utility>

namespace plinkwell {

namespace {

// Set while the calling thread runs a backend's own idle: its visits are not the host's.
thread_local bool insideBackendIdle = false;

} // namespace

WindowSession::WindowSession(std::function<void()> closeWindow)
    : closeWindow(std::move(closeWindow)) {}

WindowSession::~WindowSession() {
    for (CFrame* retired : retiredFrames)
        delete retired;
}

void WindowSession::retire(CFrame* frame) {
    if (frame == nullptr)
        return;
    if (threads.inEvent())
        retiredFrames.push_back(frame);
    else
        delete frame; // and with it every view, and its window
}

void WindowSession::givePointerBack() {
    if (!threads.inEvent())
        pointerAbandoned.store(false, std::memory_order_relaxed);
}

void WindowSession::finishEvents() {
    if (std::exchange(closeDeferred, false) && closeWindow)
        closeWindow();
    for (CFrame* retired : retiredFrames)
        delete retired;
    retiredFrames.clear();
    if (std::exchange(requestInsideEvent, false))
        pointerAbandoned.store(false, std::memory_order_relaxed);
}

void WindowSession::noteHostVisit() {
    if (insideBackendIdle)
        return;
    // Only ever forward: a host thread preempted between reading the clock and storing it
    // would otherwise put back a visit older than one another host thread noted meanwhile,
    // by as long as it was preempted, and the host would look silent while it idles.
    const Clock::rep now = Clock::now().time_since_epoch().count();
    Clock::rep last = hostVisit.load(std::memory_order_relaxed);
    while (last < now && !hostVisit.compare_exchange_weak(last, now, std::memory_order_relaxed))
        ;
}

WindowSession::Clock::time_point WindowSession::lastHostVisit() const {
    return Clock::time_point(Clock::duration(hostVisit.load(std::memory_order_relaxed)));
}

bool WindowSession::hostIsSilent(Clock::time_point now) const {
    return now - lastHostVisit() >= std::chrono::milliseconds(hostSilenceMs);
}

WindowSession::Work::Work(WindowSession& session, Kind kind) : session(session) {
    switch (kind) {
    case hostRequest:
        // An open or close is the host's visit when it comes and again when it is done
        // (building the views may take long).
        request = true;
        session.noteHostVisit();
        session.abandonPointer();
        session.threads.enter();
        entered = true;
        // Asked for inside an event: the pointer reads again once that event is done.
        session.requestInsideEvent = session.requestInsideEvent || session.threads.inEvent();
        break;
    case windowEvent:
        entered = session.threads.tryEnter();
        event = entered;
        break;
    case parameterChange:
        // The window's own threads may show it at once, unless the other one is busy with
        // the views.
        entered = session.threads.onWindowThread() && session.threads.tryEnter();
        break;
    }
    if (event)
        session.threads.beginEvent();
}

WindowSession::Work::~Work() {
    if (!entered)
        return;
    if (event && session.threads.endEvent())
        session.finishEvents();
    // A close carried out above may have ended the owner's window, never the session.
    session.threads.leave();
    if (request)
        session.noteHostVisit();
}

WindowSession::BackendIdle::BackendIdle() : outer(!insideBackendIdle) {
    insideBackendIdle = true;
}

WindowSession::BackendIdle::~BackendIdle() {
    if (outer)
        insideBackendIdle = false;
}

} // namespace plinkwell
