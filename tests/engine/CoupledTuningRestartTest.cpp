// A note started again on a key with the inputs of its last start takes the coupled
// strings' ratio, the plucks' content and the lengths from SynthState::coupledRatios, and
// plucks once where the first start plucked twice: its strings must start as the first
// start's did, sample for sample.

#include "dsp/Random.h"
#include "tests/engine/InstrumentRig.h"

#include <gtest/gtest.h>

#include <vector>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

struct StartedStrings {
    float lengthA, lengthB;
    std::vector<float> samplesA, samplesB;
};

// The pluck's samples still ahead of the taps a sample after the start (the newest ones
// hold what the loops fed back, leakage from the previous note's filters included).
std::vector<float> lineAhead(const DelayLine& line) {
    std::vector<float> samples;
    for (int k = 0; k + 1 < line.delayInteger(); ++k)
        samples.push_back(line.sampleAt(line.readIndex() + k));
    return samples;
}

// The strings of the voice that started `key` one sample ago.
StartedStrings stringsOfTheNewest(const Instrument& instrument) {
    for (int i = 0; i < voiceCount; ++i) {
        const Voice& voice = instrument.voice(i);
        if (voice.samplesSinceNoteStart() == 1)
            return {voice.stringLengthA(), voice.stringLengthB(), lineAhead(voice.stringA()),
                    lineAhead(voice.stringB())};
    }
    ADD_FAILURE() << "no voice started a sample ago";
    return {};
}

StartedStrings firstStart(float rate, int key) {
    seedRandom(1);
    InstrumentRig rig;
    rig.instrument->setSampleRate(rate);
    rig.instrument->noteOn(key, 100, 0, 0);
    rig.render(1);
    return stringsOfTheNewest(*rig.instrument);
}

// `key` started after `earlier` (by default the same key) has sounded and been released.
StartedStrings startAgain(float rate, int key, int earlier = -1) {
    if (earlier < 0)
        earlier = key;
    seedRandom(1);
    InstrumentRig rig;
    rig.instrument->setSampleRate(rate);
    rig.instrument->noteOn(earlier, 100, 0, 0);
    rig.render(300);
    rig.instrument->noteOff(earlier, 0);
    rig.render(300);
    rig.instrument->reset();
    rig.instrument->noteOn(key, 100, 0, 0);
    rig.render(1);
    return stringsOfTheNewest(*rig.instrument);
}

TEST(CoupledTuningRestart, AKeyStartedAgainStartsItsStringsAsTheFirstStartDid) {
    // Program 0 couples its strings both ways. Key 69 draws its short bursts again for the
    // pair's lengths; key 33 keeps its long ones.
    for (const float rate : {44100.0f, 192000.0f}) {
        for (const int key : {33, 69}) {
            const StartedStrings first = firstStart(rate, key);
            const StartedStrings again = startAgain(rate, key);
            EXPECT_EQ(again.lengthA, first.lengthA) << rate << " Hz, key " << key;
            EXPECT_EQ(again.lengthB, first.lengthB) << rate << " Hz, key " << key;
            EXPECT_EQ(again.samplesA, first.samplesA) << rate << " Hz, key " << key;
            EXPECT_EQ(again.samplesB, first.samplesB) << rate << " Hz, key " << key;
        }
    }
}

// A key number beyond 127 (a stray data byte) plays the note table's key it wraps to, but
// its bursts are drawn from its own number: a solve kept for the key it wraps to must not
// stand in for its own.
TEST(CoupledTuningRestart, AKeyThatWrapsToAnotherStartsAsItsOwnFirstStart) {
    constexpr float rate = 44100.0f;
    constexpr int key = 69;
    constexpr int wrapping = key + 128;
    const StartedStrings first = firstStart(rate, wrapping);
    const StartedStrings after = startAgain(rate, wrapping, key);
    EXPECT_EQ(after.lengthA, first.lengthA);
    EXPECT_EQ(after.lengthB, first.lengthB);
    EXPECT_EQ(after.samplesA, first.samplesA);
    EXPECT_EQ(after.samplesB, first.samplesB);
}

} // namespace
} // namespace plinkwell
