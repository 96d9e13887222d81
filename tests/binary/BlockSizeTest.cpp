// The host's block size is no part of the sound: the same MIDI renders bit for bit the same
// in blocks of 1, 7, 64, 512 and 8192 frames, for every factory program. The script has
// notes starting and ending inside blocks, more notes at once than voices, pitch bends,
// the mapped controllers 1, 105 and 107 (one of them again while its glide runs), the
// sustain pedal and the panic controllers 123, 120 and 126.
//
// Each render runs on a fresh thread with a fresh instance: a voice's noise table continues
// the creating thread's pseudo-random sequence, and program 3's noise mode reads it.

#include "tests/binary/ModuleFixture.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

namespace plinkwell::testing {
namespace {

constexpr std::int64_t scriptFrames = 66150; // 1.5 s at 44.1 kHz
constexpr int factoryPrograms = 8;

std::vector<TimedEvent> script() {
    std::vector<TimedEvent> events;
    const auto note = [&](std::int64_t on, std::int64_t off, int key, int velocity) {
        events.push_back(noteOnEvent(on, key, velocity));
        events.push_back(noteOffEvent(off, key));
    };
    note(0, 4001, 48, 100);
    note(0, 4001, 52, 80);
    note(3, 7777, 55, 90);
    note(301, 12345, 60, 127);
    events.push_back(controllerEvent(2900, 1, 20));    // "Filter Sustain"
    events.push_back(controllerEvent(3300, 105, 30));  // "Leak Cut"
    events.push_back(controllerEvent(3500, 107, 100)); // "Warp"...
    events.push_back(controllerEvent(3600, 107, 10));  // ...again while it glides
    events.push_back(pitchBendEvent(5003, 14000));
    events.push_back(pitchBendEvent(5100, 2000));
    events.push_back(pitchBendEvent(9000, 8192));
    // The pedal holds two notes released while it is down; one is struck again.
    events.push_back(controllerEvent(10007, 64, 127));
    note(10100, 11000, 67, 70);
    note(10500, 12000, 71, 100);
    note(11500, 14000, 67, 90);
    events.push_back(controllerEvent(16003, 64, 0));
    // Ten notes within 70 frames, more than the voices, then three stealing sounding ones.
    for (int k = 0; k < 10; ++k)
        note(20000 + 7 * k, 30000 + 5 * k, 40 + 4 * k, 40 + 16 * (k / 2));
    note(24001, 31000, 79, 90);
    note(24002, 31500, 83, 60);
    note(24003, 32000, 86, 120);
    events.push_back(controllerEvent(27000, 1, 110));
    // All notes off, then notes that 120 cuts (one started just before it), then 126.
    events.push_back(controllerEvent(33333, 123, 0));
    note(34000, 50000, 62, 100);
    note(40000, 50000, 65, 100);
    note(42000, 50000, 69, 100);
    events.push_back(controllerEvent(42050, 120, 0));
    note(43000, 55000, 64, 100);
    note(46000, 55000, 72, 90);
    events.push_back(controllerEvent(50505, 126, 0));
    note(52000, 56000, 57, 110);
    note(52000, 52010, 59, 110);
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    return events;
}

StereoBuffer renderProgram(int program, VstInt32 blockSize) {
    StereoBuffer out;
    std::thread([&] {
        const std::unique_ptr<PluginInstance> plugin = loadInstance();
        ASSERT_NE(plugin, nullptr);
        plugin->start(defaultSampleRate, blockSize);
        plugin->setProgram(program);
        EventListPlayer player(*plugin, blockSize);
        player.render(script(), scriptFrames, out);
    }).join();
    return out;
}

class BlockSizes : public ::testing::TestWithParam<int> {};

TEST_P(BlockSizes, RenderTheSameMidiBitForBitTheSame) {
    ASSERT_TRUE(pluginLibrary().loaded()) << pluginLibrary().error();
    const int program = GetParam();
    const StereoBuffer reference = renderProgram(program, 1);
    ASSERT_EQ(reference.frames(), static_cast<std::size_t>(scriptFrames));
    ASSERT_GT(peakLevel(reference), 0.01f);
    for (const VstInt32 blockSize : {7, 64, 512, 8192}) {
        const StereoBuffer out = renderProgram(program, blockSize);
        ASSERT_EQ(out.frames(), reference.frames());
        for (std::size_t i = 0; i < reference.frames(); ++i) {
            if (std::bit_cast<std::uint32_t>(out.left[i]) !=
                    std::bit_cast<std::uint32_t>(reference.left[i]) ||
                std::bit_cast<std::uint32_t>(out.right[i]) !=
                    std::bit_cast<std::uint32_t>(reference.right[i])) {
                ADD_FAILURE() << "program " << program << ", blocks of " << blockSize << ": frame "
                              << i << " is " << out.left[i] << " instead of " << reference.left[i];
                break;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FactoryPrograms, BlockSizes, ::testing::Range(0, factoryPrograms));

} // namespace
} // namespace plinkwell::testing
