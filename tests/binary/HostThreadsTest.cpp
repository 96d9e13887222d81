// A host's two threads at once, against the built module. The audio thread plays notes,
// controllers (1, 105 to 107, which set parameters from the audio thread, and 126, which
// silences every voice) and pitch bend, and renders block after block; meanwhile the host's
// user-interface thread restores the factory bank, selects programs, sets parameters, reads
// their display texts, stores and restores a program chunk, renames and copies the program and
// idles the open editor (headless: no parent window). The plug-in takes no locks, so whether
// the two threads share any value unsafely is for the thread sanitizer to say: this test is
// what the `tsan` preset runs it for. In every build it shows that the audio stays finite
// throughout and that, once the audio thread is done, restoring the bank and selecting a
// program gives exactly the factory values and texts again.

#include "tests/binary/ModuleFixture.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace plinkwell::testing {
namespace {

constexpr int factoryProgramCount = 8;
constexpr VstInt32 threadsBlockSize = 256;
// The audio thread renders at least this many blocks (about 1.5 s of sound) and goes on
// until the other thread has been through its whole round of changes this many times, so
// the two always overlap; the upper bound only stops a stuck run.
constexpr int minimumBlocks = 256;
constexpr int maximumBlocks = 40000;
constexpr int minimumRounds = 12;
constexpr int noteEveryBlocks = 5; // a new note every fifth block, released 12 blocks later
constexpr int noteLengthBlocks = 12;

struct FactoryState {
    float values[factoryProgramCount][parameterCount];
    std::string texts[factoryProgramCount][parameterCount];
};

// The controllers that write parameters on the audio thread (Filter Sustain, Leakage Cut,
// Reso., Warp).
constexpr int parameterControllers[] = {1, 105, 106, 107};
constexpr int allSoundOffController = 126;

class HostThreads : public PluginTest {
protected:
    // What the factory programs hold, read before the threads start.
    FactoryState readFactoryState() {
        FactoryState state;
        for (int program = 0; program < factoryProgramCount; ++program) {
            plugin->setProgram(program);
            for (int index = 0; index < parameterCount; ++index) {
                state.values[program][index] = plugin->parameter(index);
                state.texts[program][index] = plugin->parameterDisplay(index);
            }
        }
        return state;
    }

    // The events of audio block `block`: a note now and then, each controller in turn and a
    // slow pitch-bend sweep.
    static void blockEvents(int block, EventList& list) {
        list.clear();
        const int key = 40 + (block * 7) % 40;
        if (block % noteEveryBlocks == 0)
            list.add(noteOnEvent(0, key, 60 + block % 60).midi, block % threadsBlockSize);
        if (block >= noteLengthBlocks && (block - noteLengthBlocks) % noteEveryBlocks == 0) {
            const int earlierKey = 40 + ((block - noteLengthBlocks) * 7) % 40;
            list.add(noteOffEvent(0, earlierKey).midi, 17);
        }
        const int controller = parameterControllers[block % 4];
        list.add(controllerEvent(0, controller, (block * 13) % 128).midi, 31);
        if (block % 97 == 96)
            list.add(controllerEvent(0, allSoundOffController, 0).midi, 0);
        list.add(pitchBendEvent(0, (block * 331) % 16384).midi, 63);
    }
};

TEST_F(HostThreads, AudioStaysFiniteWhileAnotherThreadChangesParametersAndPrograms) {
    const FactoryState factory = readFactoryState();
    const std::vector<std::uint8_t> factoryBank = plugin->chunk(false);
    ASSERT_FALSE(factoryBank.empty());
    // A build whose kit has no window backend yet (Windows) has no editor to open.
    if ((plugin->effect()->flags & effFlagsHasEditor) == 0)
        GTEST_SKIP() << "this build of the module has no editor";
    ASSERT_EQ(plugin->dispatch(effEditOpen, 0, 0, nullptr), 1) << "the headless editor";

    std::atomic<int> roundsDone{0};
    std::atomic<bool> audioDone{false};
    int roundsWhileRendering = 0;
    int blocksRendered = 0;
    int firstNonFiniteBlock = -1;

    std::thread audio([&] {
        EventList list;
        std::vector<float> left(threadsBlockSize), right(threadsBlockSize);
        std::vector<float> inLeft(threadsBlockSize), inRight(threadsBlockSize);
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {left.data(), right.data()};
        int block = 0;
        for (; block < maximumBlocks; ++block) {
            if (block >= minimumBlocks && roundsDone.load() >= minimumRounds)
                break;
            // A quiet input, so the strings also resonate with something from outside.
            for (int i = 0; i < threadsBlockSize; ++i)
                inLeft[i] = inRight[i] = 0.01f * static_cast<float>((block + i) % 7 - 3);
            blockEvents(block, list);
            plugin->processEvents(list.get());
            plugin->processReplacing(inputs, outputs, threadsBlockSize);
            for (int i = 0; i < threadsBlockSize && firstNonFiniteBlock < 0; ++i)
                if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                    firstNonFiniteBlock = block;
        }
        blocksRendered = block;
        roundsWhileRendering = roundsDone.load();
        audioDone = true;
    });

    // The user-interface thread (this one), until the audio thread is done.
    for (int round = 0; !audioDone.load(); ++round) {
        const int program = round % factoryProgramCount;
        const int other = (round + 3) % factoryProgramCount;
        // (No ASSERT in here: the audio thread must be joined whatever happens.)
        EXPECT_EQ(
            plugin->setChunk(factoryBank.data(), static_cast<VstIntPtr>(factoryBank.size()), false),
            1);
        plugin->setProgram(program);
        for (int index = 0; index < parameterCount; ++index) {
            plugin->setParameter(index, factory.values[other][index]);
            (void)plugin->parameterDisplay(index);
            (void)plugin->parameter(index);
        }
        const std::vector<std::uint8_t> record = plugin->chunk(true);
        plugin->setProgramName("Round " + std::to_string(round));
        (void)plugin->programName();
        EXPECT_TRUE(
            plugin->copyProgram(firstInitProgram + round % (programCount - firstInitProgram)));
        EXPECT_EQ(plugin->setChunk(record.data(), static_cast<VstIntPtr>(record.size()), true), 1);
        plugin->dispatch(effEditIdle);
        roundsDone = round + 1;
    }
    audio.join();

    EXPECT_LT(blocksRendered, maximumBlocks) << "the other thread stalled";
    EXPECT_GE(roundsWhileRendering, minimumRounds);
    EXPECT_EQ(firstNonFiniteBlock, -1) << "the first block with a NaN or infinity";

    // Both threads are done: the factory bank and one program change restore everything.
    constexpr int finalProgram = 2;
    ASSERT_EQ(
        plugin->setChunk(factoryBank.data(), static_cast<VstIntPtr>(factoryBank.size()), false), 1);
    plugin->setProgram(finalProgram);
    const std::vector<std::uint8_t> record = plugin->chunk(true);
    ASSERT_EQ(record.size(), 176u);
    for (int index = 0; index < parameterCount; ++index) {
        SCOPED_TRACE("parameter " + std::to_string(index));
        float stored = 0.0f;
        std::memcpy(&stored, record.data() + index * sizeof(float), sizeof(float));
        EXPECT_EQ(plugin->parameter(index), factory.values[finalProgram][index]);
        EXPECT_EQ(stored, factory.values[finalProgram][index]);
        EXPECT_EQ(plugin->parameterDisplay(index), factory.texts[finalProgram][index]);
    }
    plugin->dispatch(effEditIdle);
    plugin->dispatch(effEditClose);
}

} // namespace
} // namespace plinkwell::testing

// The open editor draws its text through the process's fontconfig (loaded with the module),
// which keeps its configuration and font patterns until the process ends; the leak checker
// of the sanitizer build would report those caches, the library's own, at exit. It asks for
// this function when it starts.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
