/*
 * Nests turns on a recursive mutex and publishes the holder's id atomically, so onWindowThread
 * never waits for a turn.
 */
#include "guikit/WindowThreads.h"

namespace plinkwell {

static_assert(std::atomic<std::thread::id>::is_always_lock_free,
              "parameter changes read thread ids on the audio thread");

void WindowThreads::enter() {
    turn.lock();
    entered();
}

bool WindowThreads::tryEnter() {
    if (!turn.try_lock())
        return false;
    entered();
    return true;
}

void WindowThreads::entered() {
    if (depth++ == 0)
        workingThread.store(std::this_thread::get_id());
}

void WindowThreads::leave() {
    // Cleared before unlocking; afterwards, this store could erase the next holder's id.
    if (--depth == 0)
        workingThread.store(std::thread::id());
    turn.unlock();
}

bool WindowThreads::onWindowThread() const {
    const std::thread::id caller = std::this_thread::get_id();
    // Between turns workingThread holds the empty id, which equals no running thread's.
    return caller == windowThread.load() || caller == workingThread.load();
}

} // namespace plinkwell
