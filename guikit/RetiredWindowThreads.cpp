#include "guikit/RetiredWindowThreads.h"

#include <mutex>
#include <utility>
#include <vector>

namespace plinkwell {

namespace {

class RetiredThreads {
public:
    void add(std::thread thread) {
        const std::lock_guard lock(mutex);
        threads.push_back(std::move(thread));
    }

    void joinAllBut(std::thread::id caller) {
        std::vector<std::thread> finishing;
        {
            const std::lock_guard lock(mutex);
            for (std::thread& thread : threads)
                if (thread.get_id() != caller)
                    finishing.push_back(std::move(thread));
            std::erase_if(threads, [](const std::thread& thread) { return !thread.joinable(); });
        }
        // Joined outside the lock: a finishing thread may retire another one meanwhile.
        for (std::thread& thread : finishing)
            thread.join();
    }

private:
    std::mutex mutex;
    std::vector<std::thread> threads;
};

// Never destroyed, so that an editor deleted during the process's own teardown still finds
// it (a host's static object may outlive ours).
RetiredThreads& retiredThreads() {
    static RetiredThreads* const threads = new RetiredThreads;
    return *threads;
}

// The library is being unloaded (or the process ends): nothing of ours may run after.
struct JoinAtUnload {
    ~JoinAtUnload() { joinRetiredWindowThreads(); }
};
const JoinAtUnload joinAtUnload;

} // namespace

void retireWindowThread(std::thread thread) {
    if (thread.joinable())
        retiredThreads().add(std::move(thread));
}

void joinRetiredWindowThreads() {
    retiredThreads().joinAllBut(std::this_thread::get_id());
}

} // namespace plinkwell
