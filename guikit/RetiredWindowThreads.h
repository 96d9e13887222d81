#pragma once
// Window threads that outlived their window. A backend's idle thread that runs the host's
// close of the editor (asked for inside one of that thread's own events) deletes the window
// that owns it, and a thread cannot join itself: it hands itself over here and finishes its
// last steps (giving back the editor's turn, returning). Until it is joined it still runs
// the library's code and reaches into its editor, so the editor base joins retired threads
// before it goes (effClose) and when it opens again, and whatever is left is joined when
// the library is unloaded. (That last join would wait under the loader lock on Windows,
// where a thread cannot end meanwhile: a backend there must see its threads joined by the
// editor, never left for the unloading.)
//
// Threads: any.

#include <thread>

namespace plinkwell {

void retireWindowThread(std::thread thread);
// Joins every retired thread but the calling one (which is then kept for a later call).
void joinRetiredWindowThreads();

} // namespace plinkwell
