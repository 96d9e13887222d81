// render_timing: the instrument's cost through its binary interface, timed without Google
// Benchmark (which has no Windows build here), so that the Windows DLL under wine can be
// measured next to the Linux module with the same program. The scene is the one of
// instrument_bench: 44.1 kHz, 512-frame blocks, replacing processing, an eight-note chord
// struck again every 43 blocks (so eight voices keep sounding), after nine blocks of
// warm-up; for each factory program with "Quality" normal and high, it prints the
// realtime factor (audio seconds per CPU second of the rendering thread).
//   render_timing PLUGIN-FILE [SECONDS]   (20 seconds of audio per row by default)

#include "engine/ParameterIndex.h"
#include "hosting/EventListPlayer.h"
#include "hosting/PluginInstance.h"
#include "hosting/PluginLibrary.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <ctime>
#endif

namespace {

using namespace plinkwell;

constexpr float sampleRate = 44100.0f;
constexpr VstInt32 blockSize = 512;
constexpr long restrikeBlocks = 43;
constexpr int warmUpBlocks = 9;
constexpr int velocity = 100;
constexpr int chordKeys[8] = {48, 52, 55, 60, 64, 67, 71, 74};
constexpr int factoryPrograms = 8;

// CPU seconds the calling thread has used.
double threadSeconds() {
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7; // 100 ns units
#else
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
#endif
}

void strikeChord(PluginInstance& plugin, EventList& events) {
    events.clear();
    for (int key : chordKeys)
        events.add(noteOnEvent(0, key, velocity).midi, 0);
    plugin.processEvents(events.get());
}

// Audio seconds rendered per CPU second for one program and quality.
double realtimeFactor(const PluginLibrary& library, int program, bool highQuality,
                      double audioSeconds) {
    HostOptions options;
    options.recordCalls = false;
    std::unique_ptr<PluginInstance> plugin = PluginInstance::create(library, options);
    if (plugin == nullptr)
        return 0.0;
    plugin->start(sampleRate, blockSize);
    plugin->setProgram(program);
    plugin->setParameter(param::polyphony, 1.0f);
    plugin->setParameter(param::quality, highQuality ? 1.0f : 0.0f);

    std::vector<float> left(blockSize), right(blockSize), silence(blockSize, 0.0f);
    float* inputs[2] = {silence.data(), silence.data()};
    float* outputs[2] = {left.data(), right.data()};
    EventList events;
    const long timedBlocks =
        static_cast<long>(audioSeconds * sampleRate / static_cast<double>(blockSize));
    double started = 0.0;
    for (long block = -warmUpBlocks; block < timedBlocks; ++block) {
        if (block == 0)
            started = threadSeconds();
        if ((block + warmUpBlocks) % restrikeBlocks == 0)
            strikeChord(*plugin, events);
        plugin->processReplacing(inputs, outputs, blockSize);
    }
    const double used = threadSeconds() - started;
    const double rendered =
        static_cast<double>(timedBlocks) * static_cast<double>(blockSize) / sampleRate;
    return used > 0.0 ? rendered / used : 0.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: render_timing PLUGIN-FILE [SECONDS]\n");
        return 2;
    }
    const double seconds = argc == 3 ? std::atof(argv[2]) : 20.0;
    PluginLibrary library(argv[1]);
    if (!library.loaded()) {
        std::fprintf(stderr, "render_timing: %s\n", library.error().c_str());
        return 1;
    }
    std::printf("program  8 voices, normal  8 voices, high   (realtime factor, %g s each)\n",
                seconds);
    for (int program = 0; program < factoryPrograms; ++program) {
        const double normal = realtimeFactor(library, program, false, seconds);
        const double high = realtimeFactor(library, program, true, seconds);
        std::printf("%7d  %16.1f  %14.1f\n", program, normal, high);
        std::fflush(stdout);
    }
    return 0;
}
