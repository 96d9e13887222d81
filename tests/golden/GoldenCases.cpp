#include "tests/golden/GoldenCases.h"

#include "engine/ParameterIndex.h"

#include <algorithm>

namespace plinkwell::golden {

namespace {

constexpr int factoryProgramCount = 8;
constexpr int lowRate = 44100;
constexpr int highRate = 96000;
// 512 is a common host block; 333 is no power of two, so block boundaries fall at odd
// places in the script and most event frames land inside blocks.
constexpr int powerOfTwoBlock = 512;
constexpr int oddBlock = 333;

// A body-type parameter's stored value for type k: the middle of its twelfth.
constexpr float bodyType(int k) {
    return (static_cast<float>(k) + 0.5f) / 12.0f;
}
constexpr int timeSeededRandomBody = 10; // "t-Random"
constexpr int noteSeededRandomBody = 11; // "n-Random"

// The feature cases start from program 3 (a body in the A-to-B leakage, both leakages on,
// the noise mode) with all eight voices and a short release, so that every note of the
// script is heard and the last one dies away into silence within the render.
std::vector<ParameterSetting> featureBase() {
    return {{param::polyphony, 1.0f}, {param::release, 0.15f}, {param::quality, 0.0f}};
}

GoldenCase featureCase(std::string name, std::vector<ParameterSetting> extra,
                       bool withInput = false) {
    constexpr int featureProgram = 3;
    std::vector<ParameterSetting> settings = featureBase();
    settings.insert(settings.end(), extra.begin(), extra.end());
    return GoldenCase{std::move(name), featureProgram,      lowRate,
                      oddBlock,        std::move(settings), withInput};
}

// "Quality" normal or high: the value set and the end of the case's name.
float qualityValue(bool high) {
    return high ? 1.0f : 0.0f;
}

const char* qualityName(bool high) {
    return high ? "HighQuality" : "NormalQuality";
}

// A factory program as stored but for "Quality", at one rate and block size.
GoldenCase programCase(int program, int rate, int block, bool high) {
    return GoldenCase{"Program" + std::to_string(program) + "At" + std::to_string(rate) + "Hz" +
                          qualityName(high),
                      program,
                      rate,
                      block,
                      {{param::quality, qualityValue(high)}}};
}

// The frame of a time given in milliseconds, plus a few frames that push it off any
// round position; integer arithmetic, so every platform gets the same frame.
std::int64_t at(int sampleRate, int milliseconds, int extraFrames = 0) {
    return static_cast<std::int64_t>(milliseconds) * sampleRate / 1000 + extraFrames;
}

constexpr int modWheel = 1; // mapped to "Filter Sustain"
constexpr int allVoicesOff = 126;
constexpr int bendCentre = 8192;
constexpr int scriptEndMilliseconds = 2200;

} // namespace

std::vector<GoldenCase> goldenCases() {
    std::vector<GoldenCase> cases;
    for (int rate : {lowRate, highRate}) {
        const int block = rate == lowRate ? powerOfTwoBlock : oddBlock;
        for (int program = 0; program < factoryProgramCount; ++program)
            for (bool high : {false, true})
                cases.push_back(programCase(program, rate, block, high));
    }
    cases.push_back(featureCase("BodyInTheAToBLeakage", {{param::filterPos, 0.0f}}));
    cases.push_back(featureCase("BodyInTheBToALeakage", {{param::filterPos, 0.5f}}));
    cases.push_back(featureCase("BodyOnTheOutput", {{param::filterPos, 1.0f}}));
    cases.push_back(
        featureCase("LeakageFromAToBOnly", {{param::leakAB, 0.5f}, {param::leakBA, 0.0f}}));
    cases.push_back(
        featureCase("LeakageFromBToAOnly", {{param::leakAB, 0.0f}, {param::leakBA, 0.5f}}));
    cases.push_back(
        featureCase("QuantisedLeakage", {{param::leakAB, 0.4f}, {param::quantizeNoise, 0.25f}}));
    cases.push_back(featureCase("NoiseModulatedLeakage",
                                {{param::leakAB, 0.4f}, {param::quantizeNoise, 0.8f}}));
    cases.push_back(featureCase("TimeSeededRandomBodies",
                                {{param::bodyType1, bodyType(timeSeededRandomBody)},
                                 {param::bodyType2, bodyType(timeSeededRandomBody)}}));
    cases.push_back(featureCase("NoteSeededRandomBodies",
                                {{param::bodyType1, bodyType(noteSeededRandomBody)},
                                 {param::bodyType2, bodyType(noteSeededRandomBody)}}));
    cases.push_back(featureCase("StringsRingingWithAnInputSound", {}, true));

    // The extreme rates, with the richest body (program 4, 30 sections), program 0 and no
    // body (program 5); blocks of 333.
    for (const int rate : {8000, 192000})
        for (const int program : {0, 4, 5})
            for (const bool high : {false, true})
                cases.push_back(programCase(program, rate, oddBlock, high));
    // Crowded: eight voices at once, all eight stolen, voices ending inside blocks while
    // others start; a short release so that voices end within the script. Programs 4
    // (body on the output) and 3 (body in the leakage), both qualities.
    constexpr float shortRelease = 0.1f;
    for (const int program : {3, 4}) {
        for (const bool high : {false, true}) {
            GoldenCase crowded{"CrowdedProgram" + std::to_string(program) + qualityName(high),
                               program,
                               lowRate,
                               oddBlock,
                               {{param::polyphony, 1.0f},
                                {param::release, shortRelease},
                                {param::quality, qualityValue(high)}}};
            crowded.crowded = true;
            cases.push_back(crowded);
        }
    }
    return cases;
}

std::vector<TimedEvent> noteScript(int rate, bool crowded) {
    std::vector<TimedEvent> events;
    auto note = [&](int startMs, int extraFrames, int lengthMs, int key, int velocity) {
        events.push_back(noteOnEvent(at(rate, startMs, extraFrames), key, velocity));
        events.push_back(noteOffEvent(at(rate, startMs + lengthMs, extraFrames), key));
    };

    // A chord at the very first frame.
    note(0, 0, 800, 48, 100);
    note(0, 0, 800, 52, 80);
    note(0, 0, 800, 55, 90);
    note(0, 0, 800, 60, 127);
    // A melody over it, each note a few frames off the millisecond grid.
    note(250, 3, 120, 67, 70);
    note(400, 5, 120, 69, 85);
    note(550, 7, 120, 71, 100);
    note(700, 11, 120, 72, 115);
    // Pitch bend up, down and back to the centre while the melody plays.
    events.push_back(pitchBendEvent(at(rate, 600), 14000));
    events.push_back(pitchBendEvent(at(rate, 750), 2000));
    events.push_back(pitchBendEvent(at(rate, 900), bendCentre));
    // The mod wheel moves "Filter Sustain" under sounding notes.
    events.push_back(controllerEvent(at(rate, 500), modWheel, 20));
    events.push_back(controllerEvent(at(rate, 950), modWheel, 110));
    // Ten notes within 70 frames, more than the eight voices: the later ones replace
    // waiting notes, the softest first, and the velocities come in equal pairs so that the
    // order among equals matters; then three more that steal the quietest sounding voices.
    constexpr int burstSize = 10;
    for (int k = 0; k < burstSize; ++k)
        note(1000, 7 * k, 350, 40 + 4 * k, 40 + 16 * (k / 2));
    note(1200, 1, 300, 79, 90);
    note(1200, 2, 300, 83, 60);
    note(1200, 3, 300, 86, 120);
    // Everything off at once while those three sound, then one note released into silence.
    events.push_back(controllerEvent(at(rate, 1450), allVoicesOff, 0));
    note(1500, 13, 200, 64, 100);

    if (crowded) {
        // Eight notes a few frames apart (all eight voices sound), eight more that steal
        // every one of them, then short notes of different lengths, so that voices end at
        // different frames inside blocks while the next ones start.
        constexpr int voices = 8;
        for (int k = 0; k < voices; ++k)
            note(1750, 5 * k, 150, 45 + 3 * k, 60 + 8 * k);
        for (int k = 0; k < voices; ++k)
            note(1820, 3 * k + 1, 40 + 10 * k, 50 + 5 * k, 120 - 9 * k);
        for (int k = 0; k < voices; ++k)
            note(1900 + 25 * k, 2 * k + 1, 15 + 5 * (k % 3), 60 + 2 * k, 90);
    }

    std::stable_sort(events.begin(), events.end(),
                     [](const TimedEvent& a, const TimedEvent& b) { return a.frame < b.frame; });
    return events;
}

std::int64_t renderFrames(int sampleRate) {
    return at(sampleRate, scriptEndMilliseconds);
}

StereoBuffer inputSound(std::int64_t frames) {
    // Values are small multiples of 2^-17, so each conversion and sum below is exact.
    constexpr float unit = 1.0f / 131072.0f;
    constexpr std::uint32_t sawStep = 1031; // phase steps of a 16-bit sawtooth
    constexpr std::int64_t squareHalfPeriod = 211;
    constexpr std::uint32_t lcgMultiplier = 1664525u;
    constexpr std::uint32_t lcgIncrement = 1013904223u;
    // The strings hear the input for the first 60 % of the render, then silence.
    const std::int64_t soundFrames = frames * 3 / 5;

    StereoBuffer input(static_cast<std::size_t>(frames));
    std::uint32_t noise = 12345u;
    for (std::int64_t i = 0; i < soundFrames; ++i) {
        const auto saw =
            static_cast<std::int32_t>((static_cast<std::uint32_t>(i) * sawStep) & 0xFFFFu) - 0x8000;
        const std::int32_t square = (i / squareHalfPeriod) % 2 == 0 ? 0x2000 : -0x2000;
        noise = noise * lcgMultiplier + lcgIncrement;
        const auto hissLeft = static_cast<std::int32_t>(noise >> 22) - 512;
        noise = noise * lcgMultiplier + lcgIncrement;
        const auto hissRight = static_cast<std::int32_t>(noise >> 22) - 512;
        const auto index = static_cast<std::size_t>(i);
        const std::int32_t quarterSaw = saw / 4; // whole steps: the references hear this input
        input.left[index] = static_cast<float>(quarterSaw + hissLeft) * unit;
        input.right[index] = static_cast<float>(square + hissRight) * unit;
    }
    return input;
}

} // namespace plinkwell::golden
