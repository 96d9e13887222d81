// The sustain pedal (controller 64, down from 64): a note released while it is down sounds
// on until it goes up and is released there, as if its note-off had come at that frame. The
// references are the same notes without the pedal, with the note-offs where the pedal
// releases them; the blocks are 256 frames, so that every event lands inside one.

#include "tests/engine/InstrumentRig.h"

#include "dsp/Random.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace plinkwell {
namespace {

using testing::InstrumentRig;

struct Midi {
    int frame;
    unsigned char status;
    unsigned char data1;
    unsigned char data2;
};

Midi on(int frame, int key) {
    return {frame, 0x90, static_cast<unsigned char>(key), 100};
}
Midi off(int frame, int key) {
    return {frame, 0x80, static_cast<unsigned char>(key), 0};
}
Midi control(int frame, int number, int value) {
    return {frame, 0xB0, static_cast<unsigned char>(number), static_cast<unsigned char>(value)};
}

constexpr int block = 256;
constexpr int frames = 16 * block;

// Program 0 with a short release, so that a released note dies within the render.
std::vector<float> play(const std::vector<Midi>& script) {
    seedRandom(1);
    InstrumentRig rig;
    rig.set(param::release, 0.3f);
    std::vector<float> out;
    std::size_t next = 0;
    for (int start = 0; start < frames; start += block) {
        for (; next < script.size() && script[next].frame < start + block; ++next) {
            const unsigned char bytes[3] = {script[next].status, script[next].data1,
                                            script[next].data2};
            rig.instrument->midiMessage(bytes, 0, script[next].frame - start);
        }
        rig.render(block);
        out.insert(out.end(), rig.left.begin(), rig.left.end());
    }
    return out;
}

void expectSame(const std::vector<float>& actual, const std::vector<float>& expected,
                const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(actual[i]) != std::bit_cast<std::uint32_t>(expected[i])) {
            ADD_FAILURE() << what << ": frame " << i << " is " << actual[i] << " instead of "
                          << expected[i];
            return;
        }
    }
}

struct PedalCase {
    const char* what;
    std::vector<Midi> withPedal;
    std::vector<Midi> reference;
};

TEST(InstrumentSustainPedal, HoldsReleasedNotesUntilItGoesUp) {
    const PedalCase cases[] = {
        {"a note released while the pedal is down",
         {control(10, 64, 127), on(100, 60), off(700, 60), control(2100, 64, 0)},
         {on(100, 60), off(2100, 60)}},
        {"64 is down, 63 is up",
         {control(10, 64, 64), on(100, 60), off(700, 60), control(2100, 64, 63)},
         {on(100, 60), off(2100, 60)}},
        {"a value below 64 holds nothing",
         {control(10, 64, 63), on(100, 60), off(700, 60), control(2100, 64, 0)},
         {on(100, 60), off(700, 60)}},
        {"a key still down when the pedal goes up sounds on",
         {control(10, 64, 127), on(100, 60), control(900, 64, 0), off(2100, 60)},
         {on(100, 60), off(2100, 60)}},
        // Struck again while held: a voice of its own, as without the pedal; both end when
        // the pedal goes up.
        {"a held key struck again",
         {control(10, 64, 127), on(100, 60), off(700, 60), on(1000, 60), off(1300, 60),
          control(2100, 64, 0)},
         {on(100, 60), on(1000, 60), off(2100, 60)}},
        {"a chord, held and released together",
         {control(0, 64, 100), on(50, 48), on(60, 55), on(70, 64), off(300, 48), off(400, 55),
          off(500, 64), control(3000, 64, 10)},
         {on(50, 48), on(60, 55), on(70, 64), off(3000, 48), off(3000, 55), off(3000, 64)}},
        // The panic controllers act on the held notes; the pedal stays down for the next.
        {"123 releases a held note",
         {control(10, 64, 127), on(100, 60), off(700, 60), control(1200, 123, 0), on(1800, 67),
          off(2000, 67), control(3000, 64, 0)},
         {on(100, 60), off(1200, 60), on(1800, 67), off(3000, 67)}},
        {"120 silences a held note",
         {control(10, 64, 127), on(100, 60), off(700, 60), control(1200, 120, 0)},
         {on(100, 60), control(1200, 120, 0)}},
        {"126 silences a held note",
         {control(10, 64, 127), on(100, 60), off(700, 60), control(1200, 126, 0)},
         {on(100, 60), control(1200, 126, 0)}},
    };
    for (const PedalCase& c : cases)
        expectSame(play(c.withPedal), play(c.reference), c.what);
}

TEST(InstrumentSustainPedal, TheReferencesAreNotTheSameSound) {
    // The held note differs from the note released at its own note-off: the cases above
    // compare sounds that the pedal changes.
    const std::vector<float> held = play({on(100, 60), off(2100, 60)});
    const std::vector<float> released = play({on(100, 60), off(700, 60)});
    bool differ = false;
    for (std::size_t i = 0; i < held.size(); ++i)
        differ = differ || held[i] != released[i];
    EXPECT_TRUE(differ);
}

// The pedal goes up while the key struck again is down: only the held note ends. Then a
// reset (the host suspends the instrument) takes the pedal as up: a note released after it
// ends at its note-off, until a controller 64 puts the pedal down again.
TEST(InstrumentSustainPedal, GoingUpEndsOnlyHeldNotesAndAResetLeavesItUp) {
    InstrumentRig rig;
    rig.setPolyphony(8);
    const auto send = [&](const Midi& m) {
        const unsigned char bytes[3] = {m.status, m.data1, m.data2};
        rig.instrument->midiMessage(bytes, 0, m.frame);
    };
    const auto stage = [&](int voice) {
        return rig.instrument->voice(voice).amplitudeEnvelope().getStage();
    };
    send(control(0, 64, 127));
    send(on(0, 60));
    send(off(10, 60));
    send(on(20, 60)); // struck again: voice 1
    rig.render(block);
    ASSERT_EQ(rig.instrument->voice(1).note(), 60);
    EXPECT_NE(stage(0), AdsrEnvelope::releaseStage) << "held";
    send(control(0, 64, 0));
    rig.render(block);
    EXPECT_EQ(stage(0), AdsrEnvelope::releaseStage) << "the held note ends";
    EXPECT_NE(stage(1), AdsrEnvelope::releaseStage) << "the key is down";

    send(control(0, 64, 127));
    rig.render(block);
    rig.instrument->reset();
    send(on(0, 62));
    send(off(100, 62));
    rig.render(block);
    EXPECT_EQ(rig.instrument->voice(0).note(), 62);
    EXPECT_EQ(stage(0), AdsrEnvelope::releaseStage) << "released after a reset";
    send(control(0, 64, 127));
    send(on(0, 64));
    send(off(100, 64));
    rig.render(block);
    EXPECT_EQ(rig.instrument->voice(1).note(), 64);
    EXPECT_NE(stage(1), AdsrEnvelope::releaseStage) << "held by the pedal down again";
}

} // namespace
} // namespace plinkwell
