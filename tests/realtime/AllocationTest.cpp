// Proves that the audio path neither allocates nor frees: this binary replaces the global
// allocation functions (every form of operator new and delete, and malloc and its family)
// with counting ones, builds the instrument directly, and drives it through its AEffect
// record the way a busy host's audio thread does. The headless host's player, which the
// renderer and the tests play songs with, is held to the same: it drives the built module.
//
// The sanitizers bring allocators of their own, which must not be replaced; in such a build
// the counting is compiled out and the test skips.

#include "engine/ParameterIndex.h"
#include "hosting/EventListPlayer.h"
#include "hosting/PluginInstance.h"
#include "hosting/PluginLibrary.h"
#include "plugin/PlinkwellPlugin.h"
#include "tests/support/InProcessHost.h"
#include "vst2/AEffect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLINKWELL_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define PLINKWELL_SANITIZED_ALLOCATOR 1
#endif
#endif

// Where the counters' self-test hands its pointers, so that the optimiser keeps them.
void* volatile escapedPointer = nullptr;

namespace {

// Counted only while `counting` is set; the measured stretch runs on one thread and makes
// no allocation of its own, so a global flag is enough.
std::atomic<bool> counting{false};
std::atomic<long> allocationCount{0};
std::atomic<long> freeCount{0};

#ifndef PLINKWELL_SANITIZED_ALLOCATOR
void noteAllocation() {
    if (counting.load(std::memory_order_relaxed))
        allocationCount.fetch_add(1, std::memory_order_relaxed);
}

void noteFree(void* pointer) {
    if (pointer != nullptr && counting.load(std::memory_order_relaxed))
        freeCount.fetch_add(1, std::memory_order_relaxed);
}
#endif

} // namespace

#ifndef PLINKWELL_SANITIZED_ALLOCATOR

// glibc's own allocator entry points, which the replacements forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size) noexcept {
    noteAllocation();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    noteAllocation();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) noexcept {
    noteAllocation();
    return __libc_realloc(pointer, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    noteAllocation();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}
void free(void* pointer) noexcept {
    noteFree(pointer);
    __libc_free(pointer);
}
} // extern "C"

namespace {

void* allocateCounted(std::size_t size) {
    noteAllocation();
    void* pointer = __libc_malloc(size == 0 ? 1 : size);
    if (pointer == nullptr)
        throw std::bad_alloc();
    return pointer;
}

void* allocateCountedAligned(std::size_t size, std::align_val_t alignment) {
    noteAllocation();
    void* pointer = __libc_memalign(static_cast<std::size_t>(alignment), size == 0 ? 1 : size);
    if (pointer == nullptr)
        throw std::bad_alloc();
    return pointer;
}

void freeCounted(void* pointer) noexcept {
    noteFree(pointer);
    __libc_free(pointer);
}

} // namespace

void* operator new(std::size_t size) {
    return allocateCounted(size);
}
void* operator new[](std::size_t size) {
    return allocateCounted(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocateCounted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocateCounted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateCountedAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateCountedAligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateCountedAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateCountedAligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* pointer) noexcept {
    freeCounted(pointer);
}
void operator delete[](void* pointer) noexcept {
    freeCounted(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept {
    freeCounted(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept {
    freeCounted(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    freeCounted(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    freeCounted(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    freeCounted(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    freeCounted(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept {
    freeCounted(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
    freeCounted(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    freeCounted(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    freeCounted(pointer);
}

#endif // PLINKWELL_SANITIZED_ALLOCATOR

namespace {

using namespace plinkwell;

constexpr VstInt32 blockSize = 256;
constexpr float sampleRate = 44100.0f;
constexpr int programCount = 32;
constexpr int maxEvents = 32;
constexpr int blocksPerSetting = 24;

// A VstEvents list with room for maxEvents pointers, built once before the measurement.
struct EventBlock {
    VstInt32 numEvents = 0;
    VstIntPtr reserved = 0;
    VstEvent* events[maxEvents] = {};
};
static_assert(offsetof(EventBlock, events) == offsetof(VstEvents, events));

class BusyHost {
public:
    explicit BusyHost(AEffect* record) : effect(record) {
        for (int i = 0; i < maxEvents; ++i)
            list.events[i] = reinterpret_cast<VstEvent*>(&storage[i]);
        for (auto& channel : inputs)
            for (float& sample : channel)
                sample = 0.0f;
        inputPointers[0] = inputs[0];
        inputPointers[1] = inputs[1];
        outputPointers[0] = outputs[0];
        outputPointers[1] = outputs[1];
    }

    VstIntPtr dispatch(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
                       void* ptr = nullptr, float opt = 0.0f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }

    void midi(int status, int data1, int data2, int deltaFrames) {
        if (list.numEvents == maxEvents)
            return;
        VstMidiEvent& event = storage[list.numEvents++];
        event = VstMidiEvent{};
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent) - 8;
        event.deltaFrames = deltaFrames;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(data1);
        event.midiData[2] = static_cast<char>(data2);
    }

    // Sends the queued events, then one block; alternately replacing and accumulating.
    void block(bool replacing) {
        if (list.numEvents > 0)
            dispatch(effProcessEvents, 0, 0, &list);
        list.numEvents = 0;
        if (replacing)
            effect->processReplacing(effect, inputPointers, outputPointers, blockSize);
        else
            effect->process(effect, inputPointers, outputPointers, blockSize);
        for (int i = 0; i < blockSize; ++i)
            peak = std::fmax(peak, std::fabs(outputs[0][i]));
        if (!replacing)
            for (auto& channel : outputs)
                for (float& sample : channel)
                    sample = 0.0f;
    }

    AEffect* effect;
    float peak = 0.0f;

private:
    VstMidiEvent storage[maxEvents] = {};
    EventBlock list;
    float inputs[2][blockSize];
    float outputs[2][blockSize] = {};
    float* inputPointers[2];
    float* outputPointers[2];
};

// Values in 0..1 that differ from parameter to parameter and from round to round.
float sweepValue(int index, int round) {
    constexpr int steps = 17;
    return static_cast<float>((index * 7 + round * 5) % steps) / static_cast<float>(steps - 1);
}

// Plays one busy stretch: nine notes per burst so that the ninth steals, note-offs, every
// mapped controller and an unmapped one, the all-voices-off controller, pitch bends, and
// every parameter set between blocks.
void playBusyStretch(BusyHost& host, int round) {
    constexpr int noteOn = 0x90, noteOff = 0x80, controller = 0xB0, bend = 0xE0;
    for (int b = 0; b < blocksPerSetting; ++b) {
        const int base = 36 + (b * 5 + round) % 48;
        if (b % 6 == 0)
            for (int n = 0; n < 9; ++n)
                host.midi(noteOn | (n % 16), base + 3 * n, 40 + 9 * n, (n * 29) % blockSize);
        if (b % 6 == 3)
            for (int n = 0; n < 4; ++n)
                host.midi(noteOff, base + 3 * n, 0, 0);
        if (b % 6 == 4)
            host.midi(noteOn, base, 0, 10); // velocity 0: a release
        host.midi(controller, 1, (b * 13) % 128, 0);
        host.midi(controller, 105, (b * 7) % 128, 0);
        host.midi(controller, 106, 127 - (b * 3) % 128, 0);
        host.midi(controller, 107, (b * 11) % 128, 0);
        host.midi(controller, 7, 100, 0);
        host.midi(bend, (b * 37) % 128, (b * 19) % 128, 0);
        if (b == blocksPerSetting - 2)
            host.midi(controller, 126, 0, 0);
        host.block(b % 2 == 0);
        // Parameter changes between blocks, as automation on the audio thread would send.
        for (int index = 0; index < param::count; ++index) {
            if (index == param::quality || index == param::polyphony)
                continue;
            if ((index + b) % 4 == 0)
                host.effect->setParameter(host.effect, index, sweepValue(index, round + b));
        }
    }
}

class RealtimePath : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef PLINKWELL_SANITIZED_ALLOCATOR
        GTEST_SKIP() << "the sanitizer's allocator cannot be replaced by counting functions";
#endif
    }
};

TEST_F(RealtimePath, TheCountersSeeAnAllocationMadeWhileCounting) {
    allocationCount = 0;
    freeCount = 0;
    counting = true;
    // Each pointer escapes through a volatile, so the compiler cannot drop the pair.
    auto* viaNew = new std::vector<int>(16);
    escapedPointer = viaNew;
    delete viaNew;
    void* viaMalloc = std::malloc(32);
    escapedPointer = viaMalloc;
    std::free(viaMalloc);
    counting = false;
    EXPECT_GE(allocationCount.load(), 3);
    EXPECT_GE(freeCount.load(), 3);
}

TEST_F(RealtimePath, ABusyRenderNeitherAllocatesNorFreesAfterConstruction) {
    // Construction allocates (delay lines, tables): counting it shows that the counters
    // see the instrument's own allocations.
    plinkwell::testing::InProcessHost pluginHost; // answers what the plug-in asks; outlives it
    allocationCount = 0;
    counting = true;
    auto* plugin = new PlinkwellPlugin(plinkwell::testing::InProcessHost::callback);
    counting = false;
    EXPECT_GT(allocationCount.load(), 0) << "the counters missed the construction";
    pluginHost.attach(*plugin->getAeffect());
    BusyHost host(plugin->getAeffect());
    host.dispatch(effOpen);
    host.dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    host.dispatch(effSetBlockSize, 0, blockSize);
    host.dispatch(effMainsChanged, 0, 1);

    allocationCount = 0;
    freeCount = 0;
    counting = true;
    int round = 0;
    for (int program = 0; program < programCount; ++program) {
        for (float quality : {0.0f, 1.0f}) {
            // Program changes and "Quality" from the audio thread, between blocks.
            host.dispatch(effSetProgram, 0, program);
            host.effect->setParameter(host.effect, param::quality, quality);
            host.effect->setParameter(host.effect, param::polyphony, 1.0f);
            playBusyStretch(host, round++);
        }
    }
    counting = false;
    const long allocations = allocationCount.load();
    const long frees = freeCount.load();

    EXPECT_EQ(allocations, 0) << "allocations on the audio path";
    EXPECT_EQ(frees, 0) << "frees on the audio path";
    EXPECT_GT(host.peak, 0.0f) << "the render was silent, so it proved nothing";
    host.dispatch(effMainsChanged, 0, 0);
    host.dispatch(effClose); // deletes the plug-in object
}

TEST_F(RealtimePath, ThePlayerHandsOutBlocksWithoutAllocatingWithinWhatWasReserved) {
    const char* path = std::getenv("PLINKWELL_LIBRARY");
    ASSERT_NE(path, nullptr) << "PLINKWELL_LIBRARY names the built module";
    PluginLibrary library(path);
    ASSERT_TRUE(library.loaded()) << library.error();
    HostOptions options;
    options.recordCalls = false; // the record of host calls is the host's, and grows
    auto instance = PluginInstance::create(library, options);
    ASSERT_NE(instance, nullptr);
    instance->start(sampleRate, blockSize);

    // Room for 48 events per block, then a smaller reservation, which must keep that room.
    constexpr int crowdedBlockEvents = 40;
    EventListPlayer player(*instance, blockSize);
    player.reserve(blockSize, 48);
    player.reserve(blockSize / 2, 4);
    // Sorted by frame: a crowded first block, then a note every 100 frames, some of them
    // ending, a controller now and then.
    constexpr int laterNotes = 200;
    std::vector<TimedEvent> events;
    events.reserve(crowdedBlockEvents + laterNotes + laterNotes / 7 + 1);
    for (int n = 0; n < crowdedBlockEvents; ++n)
        events.push_back(noteOnEvent(n, 40 + n, 100));
    for (int n = 0; n < laterNotes; ++n) {
        const std::int64_t frame = blockSize + 100 * n;
        events.push_back(n % 3 == 0 ? noteOffEvent(frame, 40 + n % crowdedBlockEvents)
                                    : noteOnEvent(frame, 40 + n % 48, 90));
        if (n % 7 == 0)
            events.push_back(controllerEvent(frame, 1, n % 128));
    }
    EventCursor cursor(events);
    std::vector<float> left(blockSize), right(blockSize);

    allocationCount = 0;
    freeCount = 0;
    counting = true;
    float peak = 0.0f;
    // Full blocks, a short one, accumulating ones, until every event has been handed out.
    for (int b = 0; !cursor.done(); ++b) {
        const VstInt32 frames = b % 5 == 4 ? blockSize / 3 : blockSize;
        player.renderNext(cursor, frames, left.data(), right.data(), b % 2 == 0);
        for (VstInt32 i = 0; i < frames; ++i)
            peak = std::fmax(peak, std::fabs(left[static_cast<std::size_t>(i)]));
    }
    counting = false;

    EXPECT_EQ(allocationCount.load(), 0) << "allocations while playing";
    EXPECT_EQ(freeCount.load(), 0) << "frees while playing";
    EXPECT_GT(peak, 0.0f) << "the render was silent, so it proved nothing";
}

} // namespace
