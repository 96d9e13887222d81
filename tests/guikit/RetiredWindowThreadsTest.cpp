// The window threads that closed their own window: joined by whoever outlives them, never
// by themselves.

#include "guikit/RetiredWindowThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

namespace plinkwell {
namespace {

TEST(RetiredWindowThreads, JoiningWaitsUntilEveryRetiredThreadHasEnded) {
    // Each thread is still busy when it is retired, as an idle thread is when it hands
    // itself over from inside its window's destructor.
    constexpr int threadCount = 3;
    std::atomic<int> ended{0};
    for (int i = 0; i < threadCount; ++i)
        retireWindowThread(std::thread([&ended] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++ended;
        }));
    joinRetiredWindowThreads();
    EXPECT_EQ(ended.load(), threadCount);
}

TEST(RetiredWindowThreads, AThreadThatRetiredItselfIsLeftForALaterJoin) {
    // The idle thread retires itself, and the editor's next open may run on it: it must not
    // try to join itself (which throws), and a later join from elsewhere still ends it.
    std::atomic<bool> handedOver{false};
    std::atomic<bool> returnedFromJoin{false};
    std::atomic<bool> joinThrew{false};
    std::thread self;
    self = std::thread([&] {
        while (!handedOver.load())
            std::this_thread::yield();
        retireWindowThread(std::move(self));
        try {
            joinRetiredWindowThreads();
        } catch (const std::system_error&) {
            joinThrew = true; // joining itself: "resource deadlock would occur"
        }
        returnedFromJoin = true;
    });
    handedOver = true;
    while (!returnedFromJoin.load())
        std::this_thread::yield();
    joinRetiredWindowThreads();
    EXPECT_FALSE(joinThrew.load());
}

} // namespace
} // namespace plinkwell
