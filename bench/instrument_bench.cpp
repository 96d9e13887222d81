// End-to-end cost of a VST 2 instrument, measured through its binary interface the way a
// host runs it: 44.1 kHz, 512-frame blocks, notes held (and re-struck before they can
// end), replacing processing. Reported per configuration:
//   realtime        audio seconds rendered per CPU second (process CPU time)
//   ns/voice-sample CPU nanoseconds per sounding voice and output sample
//   ns/sample       CPU nanoseconds per output sample (the idle cost, no notes)
// Plinkwell is measured for each factory preset (programs 0..7), with "Quality" normal and
// high, with 1 and 8 voices sounding ("Polyphony" set to match), and idle; and, for the
// richest body (program 4, high) and program 0 (normal), with 0 to 8 voices sounding
// ("Polyphony" as many; 8 for none), reported as the cost of one block. The first lines name the
// processor and the instruction set the voices' bodies tick with (AVX2 or SSE2 lanes). On a
// processor with AVX2, the 8-voice rows and the block costs are measured once more for
// processors without it: as "Plinkwell-core-SSE2", the instrument's core linked into this
// program (the module always takes the best set) with its bodies held to SSE2 lanes, driven
// through the same binary interface. The peer, DPF's Karplus-Strong synth "Kars", is measured in
// the same run with 1 and 8 voices and idle, and a table at the end gives Plinkwell's cost relative
// to it.
//
// Note starts are measured apart, in real time per block against the block's real-time
// budget: 8 notes struck together at 96 kHz in 64-frame blocks, low keys included (their
// strings are the longest, up to the 8191-sample loop), every 32 blocks; for each strike
// the costliest block until the next one, reported as median, p99.9 and max in units of
// the budget (rows .../worst-block/quality:Q/keys:K-L, "Quality" normal and high, and a
// table at the end). Run it pinned to an
// idle core (taskset -c N) for figures that mean anything.
//
// Usage: instrument_bench [--plugin=PATH] [--peer=PATH] [Google Benchmark flags]
// (--benchmark_repetitions=N: the tables give each configuration's fastest of N runs)
// The plug-in defaults to the Plinkwell.so of this build, the peer to Debian's Kars.

#include "dsp/BodyLanes.h"
#include "engine/ParameterIndex.h"
#include "hosting/EventListPlayer.h"
#include "hosting/PluginInstance.h"
#include "hosting/PluginLibrary.h"
#include "plugin/PlinkwellPlugin.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifndef PLINKWELL_LIBRARY
#define PLINKWELL_LIBRARY "Plinkwell.so"
#endif

namespace {

using namespace plinkwell;

constexpr float sampleRate = 44100.0f;
constexpr VstInt32 blockSize = 512;
constexpr const char* defaultPeer = "/usr/lib/vst/Kars-vst.so";
constexpr int factoryPrograms = 8;
// The program with the richest body, measured with 0 to 8 voices sounding.
constexpr int richestBody = 4;
// Notes are struck again every half second (43 blocks), long before a held note of any
// preset can fade out and end its voice; striking again steals within the voices in use,
// so the number sounding stays the same.
constexpr long restrikeBlocks = 43;
// Blocks rendered after the first notes and before timing starts.
constexpr int warmUpBlocks = 9;
constexpr int velocity = 100;
constexpr int chordKeys[8] = {48, 52, 55, 60, 64, 67, 71, 74};
constexpr VstInt32 plinkwellId = fourCharCode('P', 'L', 'W', 'N');
constexpr const char* sse2CoreName = "Plinkwell-core-SSE2";

struct Configuration {
    std::string instrument;
    PluginLibrary* library; // null: the core linked here, held to SSE2 (sse2Core)
    int program;            // -1: leave the plug-in's current program
    int quality;            // -1: not a Plinkwell setting; 0 normal, 1 high
    int voices;             // 0: idle
    bool blockCost = false; // a row of the block-cost table: "Polyphony" 8 whatever the voices
};

struct Figures {
    double realtimeFactor = 0;
    double nsPerVoiceSample = 0;
    double nsPerSample = 0;
    double usPerBlock = 0;
};

std::map<std::string, Figures> results;

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

std::string nameOf(const Configuration& c) {
    std::string name = c.instrument;
    if (c.program >= 0)
        name += "/program:" + std::to_string(c.program);
    if (c.quality >= 0)
        name += c.quality > 0 ? "/quality:high" : "/quality:normal";
    if (c.blockCost)
        return name + "/of-8-sounding:" + std::to_string(c.voices);
    name += c.voices > 0 ? "/voices:" + std::to_string(c.voices) : "/idle";
    return name;
}

// The entry point of a module, for the instrument's core linked into this program, with its
// voices' bodies held to SSE2 lanes.
AEffect* VSTCALLBACK sse2Core(audioMasterCallback audioMaster) {
    auto* plugin = new PlinkwellPlugin(audioMaster);
    plugin->instrument().holdLanesTo(LaneInstructions::sse2);
    return plugin->getAeffect();
}

void renderInstrument(benchmark::State& state, const Configuration& c) {
    HostOptions options;
    options.recordCalls = false;
    LoadReport report;
    auto instance = c.library != nullptr ? PluginInstance::create(*c.library, options, &report)
                                         : PluginInstance::create(&sse2Core, options, &report);
    if (instance == nullptr) {
        state.SkipWithError(("no instance: " + report.error).c_str());
        return;
    }
    instance->start(sampleRate, blockSize);
    const bool plinkwell = instance->effect()->uniqueID == plinkwellId;
    if (c.program >= 0)
        instance->setProgram(c.program);
    if (plinkwell && c.quality >= 0)
        instance->setParameter(param::quality, static_cast<float>(c.quality));
    if (plinkwell && c.blockCost) {
        // Notes are held and struck again, so only a polyphony of as many voices keeps the
        // number sounding (a free voice would take every new strike).
        const int polyphony = c.voices > 0 ? c.voices : 8;
        instance->setParameter(param::polyphony, (static_cast<float>(polyphony) - 0.5f) / 7.0f);
    } else if (plinkwell && c.voices > 0) {
        // As many voices in use as notes held: 1 voice at 0, 8 at 1.
        instance->setParameter(param::polyphony, c.voices > 1 ? 1.0f : 0.0f);
    }

    EventListPlayer player(*instance, blockSize);
    std::vector<TimedEvent> chord;
    chord.reserve(std::size(chordKeys));
    for (int i = 0; i < c.voices; ++i)
        chord.push_back(noteOnEvent(0, chordKeys[i], velocity));
    const std::vector<TimedEvent> nothing;
    std::vector<float> left(blockSize), right(blockSize);
    player.renderBlock(chord, blockSize, left.data(), right.data());
    for (int i = 0; i < warmUpBlocks; ++i)
        player.renderBlock(nothing, blockSize, left.data(), right.data());

    long blocks = 0;
    const double start = processSeconds();
    for (auto _ : state) {
        const bool restrike = c.voices > 0 && ++blocks % restrikeBlocks == 0;
        player.renderBlock(restrike ? chord : nothing, blockSize, left.data(), right.data());
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    const double cpuSeconds = processSeconds() - start;

    if (c.voices > 0) {
        float peak = 0.0f;
        for (std::size_t i = 0; i < left.size(); ++i)
            peak = std::fmax(peak, std::fmax(std::fabs(left[i]), std::fabs(right[i])));
        if (peak == 0.0f) {
            state.SkipWithError("the notes stopped sounding");
            return;
        }
    }

    const double samples = static_cast<double>(state.iterations()) * blockSize;
    Figures figures;
    figures.realtimeFactor = samples / sampleRate / cpuSeconds;
    figures.nsPerSample = 1e9 * cpuSeconds / samples;
    figures.usPerBlock = 1e6 * cpuSeconds / static_cast<double>(state.iterations());
    state.counters["realtime"] = figures.realtimeFactor;
    if (c.voices > 0) {
        figures.nsPerVoiceSample = figures.nsPerSample / c.voices;
        state.counters["ns/voice-sample"] = figures.nsPerVoiceSample;
    } else {
        state.counters["ns/sample"] = figures.nsPerSample;
    }
    // With --benchmark_repetitions the tables keep each configuration's fastest run: on a
    // shared machine the slower runs measure the other load as much as the instrument.
    auto [entry, added] = results.try_emplace(nameOf(c), figures);
    if (!added && figures.realtimeFactor > entry->second.realtimeFactor)
        entry->second = figures;
}

// The note-start rows: see the top of the file.
constexpr float strikeSampleRate = 96000.0f;
constexpr VstInt32 strikeBlockSize = 64;
constexpr int strikeNotes = 8;
constexpr int blocksPerStrike = 32;
constexpr int strikesMeasured = 3000;
constexpr int lowestKeysOfStrikes[] = {0, 24, 60};
constexpr double strikeBudgetSeconds = strikeBlockSize / static_cast<double>(strikeSampleRate);

struct StrikeFigures {
    double median = 0;
    double p999 = 0;
    double max = 0;
};

// Keyed by the row's name.
std::map<std::string, StrikeFigures> strikeResults;

// quality: 0 normal, 1 high (the string lengths follow the LFOs every sample, not every 8).
std::string strikeName(int lowestKey, int quality) {
    return std::string("Plinkwell/worst-block/quality:") + (quality > 0 ? "high" : "normal") +
           "/keys:" + std::to_string(lowestKey) + "-" + std::to_string(lowestKey + strikeNotes - 1);
}

// Each iteration strikes the chord (held notes end first, so every strike starts 8 notes)
// and renders until the next strike; it records the costliest of those blocks.
void strikeChords(benchmark::State& state, PluginLibrary* library, int lowestKey, int quality) {
    HostOptions options;
    options.recordCalls = false;
    LoadReport report;
    auto instance = PluginInstance::create(*library, options, &report);
    if (instance == nullptr) {
        state.SkipWithError(("no instance: " + report.error).c_str());
        return;
    }
    instance->start(strikeSampleRate, strikeBlockSize);
    instance->setProgram(0);
    instance->setParameter(param::polyphony, 1.0f);
    instance->setParameter(param::quality, static_cast<float>(quality));
    EventListPlayer player(*instance, strikeBlockSize);
    std::vector<TimedEvent> strike, release;
    for (int i = 0; i < strikeNotes; ++i) {
        strike.push_back(noteOnEvent(0, lowestKey + i, velocity));
        release.push_back(noteOffEvent(0, lowestKey + i));
    }
    const std::vector<TimedEvent> nothing;
    std::vector<float> left(strikeBlockSize), right(strikeBlockSize);
    std::vector<double> worst;
    worst.reserve(strikesMeasured);
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        double costliest = 0.0;
        for (int block = 0; block < blocksPerStrike; ++block) {
            const std::vector<TimedEvent>& events =
                block == 0 ? strike : (block == blocksPerStrike - 1 ? release : nothing);
            const Clock::time_point begin = Clock::now();
            player.renderBlock(events, strikeBlockSize, left.data(), right.data());
            const Clock::time_point end = Clock::now();
            benchmark::DoNotOptimize(left.data());
            benchmark::ClobberMemory();
            costliest = std::max(costliest, std::chrono::duration<double>(end - begin).count());
        }
        worst.push_back(costliest / strikeBudgetSeconds);
    }
    std::sort(worst.begin(), worst.end());
    const auto at = [&](double quantile) {
        const auto index =
            static_cast<std::size_t>(quantile * static_cast<double>(worst.size() - 1));
        return worst[index];
    };
    StrikeFigures figures{at(0.5), at(0.999), worst.back()};
    state.counters["median"] = figures.median;
    state.counters["p99.9"] = figures.p999;
    state.counters["max"] = figures.max;
    // With --benchmark_repetitions the table keeps the run with the lowest p99.9.
    auto [entry, added] = strikeResults.try_emplace(strikeName(lowestKey, quality), figures);
    if (!added && figures.p999 < entry->second.p999)
        entry->second = figures;
}

void registerStrikes(PluginLibrary& library) {
    for (int quality : {0, 1})
        for (int lowestKey : lowestKeysOfStrikes)
            benchmark::RegisterBenchmark(strikeName(lowestKey, quality).c_str(), strikeChords,
                                         &library, lowestKey, quality)
                ->Iterations(strikesMeasured)
                ->Unit(benchmark::kMicrosecond);
}

void printStrikes() {
    if (strikeResults.empty())
        return;
    std::printf("\nWorst block of a strike of %d notes, %.0f kHz, %d-frame blocks, in units of "
                "the block's real-time budget (%.1f us)\n",
                strikeNotes, strikeSampleRate / 1000.0, strikeBlockSize, 1e6 * strikeBudgetSeconds);
    std::printf("%-52s %8s %8s %8s\n", "configuration", "median", "p99.9", "max");
    for (const auto& [name, figures] : strikeResults)
        std::printf("%-52s %8.3f %8.3f %8.3f\n", name.c_str(), figures.median, figures.p999,
                    figures.max);
}

void registerConfigurations(const std::vector<Configuration>& configurations);

void registerInstrument(const std::string& instrument, PluginLibrary& library, bool plinkwell) {
    std::vector<Configuration> configurations;
    if (plinkwell) {
        for (int program = 0; program < factoryPrograms; ++program)
            for (int quality : {0, 1})
                for (int voices : {1, 8})
                    configurations.push_back({instrument, &library, program, quality, voices});
        configurations.push_back({instrument, &library, 0, 0, 0});
        for (const auto& [program, quality] : {std::pair{richestBody, 1}, std::pair{0, 0}})
            for (int voices = 0; voices <= 8; ++voices)
                configurations.push_back({instrument, &library, program, quality, voices, true});
    } else {
        for (int voices : {1, 8, 0})
            configurations.push_back({instrument, &library, -1, -1, voices});
    }
    registerConfigurations(configurations);
}

// The 8-voice rows and the block costs of the core held to SSE2 (see the top of the file).
void registerSse2Core() {
    std::vector<Configuration> configurations;
    for (int program = 0; program < factoryPrograms; ++program)
        for (int quality : {0, 1})
            configurations.push_back({sse2CoreName, nullptr, program, quality, 8});
    for (const auto& [program, quality] : {std::pair{richestBody, 1}, std::pair{0, 0}})
        for (int voices = 0; voices <= 8; ++voices)
            configurations.push_back({sse2CoreName, nullptr, program, quality, voices, true});
    registerConfigurations(configurations);
}

void registerConfigurations(const std::vector<Configuration>& configurations) {
    for (const Configuration& c : configurations)
        benchmark::RegisterBenchmark(nameOf(c).c_str(), renderInstrument, c)
            ->Unit(benchmark::kMicrosecond);
}

// Takes our own options out of argv before the benchmark library reads the rest.
std::string takeOption(int& argc, char** argv, const char* prefix, const std::string& fallback) {
    std::string value = fallback;
    const std::size_t length = std::strlen(prefix);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix, length) == 0)
            value = argv[i] + length;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return value;
}

std::string processorName() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line))
        if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos)
            return line.substr(line.find(':') + 2);
    return "unknown processor";
}

const char* laneInstructionsName() {
    // The same choice the module makes when it builds its voices.
    switch (BodyLanes::best()) {
    case LaneInstructions::avx2:
        return "AVX2 (4 voices a register)";
    case LaneInstructions::sse2:
        return "SSE2 (2 voices a register)";
    case LaneInstructions::oneLane:
        break;
    }
    return "one voice at a time";
}

void printBlockCosts() {
    std::printf("\nCost of one %d-frame block with 0..8 voices sounding, microseconds of CPU "
                "time\n",
                blockSize);
    std::printf("%-45s", "configuration");
    for (int voices = 0; voices <= 8; ++voices)
        std::printf(" %7d", voices);
    std::printf("\n");
    for (const std::string instrument : {"Plinkwell", sse2CoreName})
        for (const char* settings : {"/program:4/quality:high", "/program:0/quality:normal"}) {
            const std::string prefix = instrument + settings;
            if (results.find(prefix + "/of-8-sounding:8") == results.end())
                continue;
            std::printf("%-45s", prefix.c_str());
            for (int voices = 0; voices <= 8; ++voices) {
                auto row = results.find(prefix + "/of-8-sounding:" + std::to_string(voices));
                std::printf(" %7.1f", row != results.end() ? row->second.usPerBlock : 0.0);
            }
            std::printf("\n");
        }
}

void printComparison(bool havePeer) {
    std::printf("\nEnd to end through the VST 2 interface, %.1f kHz, %d-frame blocks (CPU time)\n",
                sampleRate / 1000.0, blockSize);
    std::printf("%-52s %10s %16s %14s\n", "configuration", "realtime", "ns/voice-sample",
                "x Kars cost");
    for (const auto& [name, figures] : results) {
        if (name.find("/of-8-sounding:") != std::string::npos)
            continue;
        double ratio = 0.0;
        const bool idle = name.ends_with("/idle");
        if (havePeer) {
            const std::string voices = name.substr(name.rfind('/'));
            auto peer = results.find("Kars" + voices);
            if (peer != results.end() && name.rfind("Kars", 0) != 0)
                ratio = idle ? figures.nsPerSample / peer->second.nsPerSample
                             : figures.nsPerVoiceSample / peer->second.nsPerVoiceSample;
        }
        const double perUnit = idle ? figures.nsPerSample : figures.nsPerVoiceSample;
        std::printf("%-52s %10.1f %16.2f", name.c_str(), figures.realtimeFactor, perUnit);
        if (ratio > 0.0)
            std::printf(" %14.2f", ratio);
        std::printf("%s\n", idle ? "   (idle: ns/sample)" : "");
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string pluginPath = takeOption(argc, argv, "--plugin=", PLINKWELL_LIBRARY);
    const std::string peerPath = takeOption(argc, argv, "--peer=", defaultPeer);
    benchmark::Initialize(&argc, argv);
    std::printf("processor: %s\nvoice bodies tick with: %s\n", processorName().c_str(),
                laneInstructionsName());
    const bool sse2Rows = BodyLanes::best() == LaneInstructions::avx2;
    if (sse2Rows)
        std::printf("rows %s/...: not the module but the instrument's core linked into this "
                    "benchmark, its voice bodies held to SSE2 lanes (2 voices a register)\n",
                    sse2CoreName);

    PluginLibrary plugin(pluginPath);
    if (!plugin.loaded()) {
        std::fprintf(stderr, "cannot load %s: %s\n", pluginPath.c_str(), plugin.error().c_str());
        return 1;
    }
    {
        auto probe = PluginInstance::create(plugin);
        const bool plinkwell = probe != nullptr && probe->effect()->uniqueID == plinkwellId;
        registerInstrument(plinkwell ? "Plinkwell" : "Instrument", plugin, plinkwell);
        if (plinkwell)
            registerStrikes(plugin);
        if (plinkwell && sse2Rows)
            registerSse2Core();
    }

    std::unique_ptr<PluginLibrary> peer = std::make_unique<PluginLibrary>(peerPath);
    const bool havePeer = peer->loaded();
    if (havePeer)
        registerInstrument("Kars", *peer, false);
    else
        std::printf("peer %s not available (%s): its part is skipped\n", peerPath.c_str(),
                    peer->error().c_str());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printComparison(havePeer);
    printBlockCosts();
    printStrikes();
    return 0;
}
