// An editor that cannot be made: when memory runs out while the plug-in creates its editor,
// the plug-in is left without one (and without the has-editor flag, and without a pointer
// to a half-built editor) and the process-wide editorCreationFailed flag is set, which
// makes the entry point refuse the instance.
//
// The failure is injected by this binary's replacement of the global operator new: it
// forwards to malloc, except that, once armed, it throws std::bad_alloc for the first
// request of one chosen size. Only these tests arm it; every other test in the binary
// allocates as usual. It also counts each thread's requests (allocationsOnThisThread), for
// the tests that show a path allocates nothing.

#include "tests/editor/PlinkwellEditorTest.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> failingSize{0}; // 0: disarmed

} // namespace

thread_local long plinkwell::testing::allocationsOnThisThread = 0;

#if PLINKWELL_TESTS_REPLACE_NEW
void* operator new(std::size_t size) {
    ++plinkwell::testing::allocationsOnThisThread;
    std::size_t armed = failingSize.load();
    if (armed != 0 && size == armed && failingSize.compare_exchange_strong(armed, 0))
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// Out of line: inlined next to a new-expression, g++ takes their free() for a mismatch
// with the operator new it no longer sees through.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
    std::free(memory);
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
#endif

namespace plinkwell::testing {
namespace {

struct FailedAllocation {
    const char* what;
    std::size_t size;
};

// The editor object itself, and the background bitmap that its constructor loads after the
// editor has already registered itself with the plug-in.
const FailedAllocation failedAllocations[] = {
    {"the editor object", sizeof(PlinkwellEditor)},
    {"the editor's background bitmap", sizeof(CBitmap)},
};

TEST(EditorCreation, OutOfMemoryLeavesThePlugInWithoutAnEditorAndSetsTheFlag) {
    if (!allocationsCounted)
        GTEST_SKIP() << "operator new belongs to the thread sanitizer's runtime here";
    for (const FailedAllocation& failure : failedAllocations) {
        SCOPED_TRACE(failure.what);
        failingSize = failure.size;
        InProcessHost host;
        auto plugin = host.create<PlinkwellPluginWithEditor>(createHeadlessWindow);
        EXPECT_EQ(failingSize.load(), 0u) << "the chosen allocation never happened";
        failingSize = 0;

        EXPECT_EQ(plugin->plinkwellEditor(), nullptr);
        AEffect* effect = plugin->getAeffect();
        EXPECT_EQ(effect->flags & effFlagsHasEditor, 0);
        ERect* size = nullptr;
        EXPECT_EQ(effect->dispatcher(effect, effEditGetRect, 0, 0, &size, 0.0f), 0)
            << "no editor answers the size query";
        EXPECT_TRUE(editorCreationFailed.load());
        // Still a working instrument; destroying it must not touch the editor that never was
        // (the address sanitizer would see a second delete).
        plugin->setParameter(35, 0.5f);
        EXPECT_EQ(plugin->getParameter(35), 0.5f);
        plugin.reset();
    }
}

} // namespace
} // namespace plinkwell::testing
