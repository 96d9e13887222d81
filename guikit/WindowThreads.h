#pragma once
// Who works on an editor's window right now. That work (open, close, idle, keys, the wheel,
// repaints, and everything they call back into: controls, the host, the plug-in) belongs
// on the host's user-interface thread, but hosts that stop idling get it from a thread of
// the window backend's own, and some hosts idle from more than one thread. A turn lets one
// thread in at a time; turns nest on the thread that holds one.
//
// It also keeps two facts about the turns:
//   - which thread opened the window and which one has the turn now, for the parameter
//     changes that come from any thread (shown at once on those two, noted for later on
//     any other);
//   - how many turns on the holder's stack are handling an event (as opposed to a host's
//     open or close), so that a close asked for from inside one can wait until it is done.
//
// Threads: any. The event count is the holder's alone.

#include <atomic>
#include <mutex>
#include <thread>

namespace plinkwell {

class WindowThreads {
public:
    // Waits for the turn.
    void enter();
    // Takes the turn unless another thread has it; never waits.
    bool tryEnter();
    // Gives back the innermost turn of the calling thread.
    void leave();

    // The holder's stack of turns: one more, or one fewer, handles an event. endEvent
    // answers true when no turn on the stack handles one any more.
    void beginEvent() { ++events; }
    bool endEvent() { return --events == 0; }
    bool inEvent() const { return events > 0; }

    // The calling thread becomes the window's own (open does this).
    void claimWindow() { windowThread.store(std::this_thread::get_id()); }
    // Any thread: the caller opened the window or has the turn now.
    bool onWindowThread() const;

private:
    void entered();

    std::recursive_mutex turn;
    int depth = 0;  // turns the holder has taken; guarded by `turn`
    int events = 0; // of which handle an event; guarded by `turn`
    // Written by the window's threads, read by parameter changes on any thread.
    std::atomic<std::thread::id> windowThread{};
    std::atomic<std::thread::id> workingThread{};
};

} // namespace plinkwell
