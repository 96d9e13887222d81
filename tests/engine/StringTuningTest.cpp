// The strings sound at the note table's frequencies: string A's rendered pitch, measured
// from the output alone, against SynthState::noteFrequencies for every factory program's
// loop (cutoff, gain, polarity) at rates from 22.05 to 192 kHz and keys over the range, and
// with the programs' leakage coupling the strings.

#include "dsp/Random.h"
#include "engine/Instrument.h"
#include "engine/ProgramBank.h"
#include "tests/engine/RenderedPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace plinkwell {
namespace {

// A cent is the smallest step a trained ear tells apart in a held note.
constexpr double toleranceCents = 1.0;
// The measurement begins this many periods after the pluck, once the line's first pass
// is over.
constexpr double settlePeriods = 3.0;
constexpr int blockSize = 512;

enum class String { a, b };

// A fresh instrument at `rate` on factory program `program`, its voices at rest.
std::unique_ptr<Instrument> onProgram(int program, float rate) {
    seedRandom(1);
    auto instrument = std::make_unique<Instrument>(rate);
    ProgramBank bank;
    bank.loadFactoryPresets();
    bank.selectAndApply(program,
                        [&](int index, float value) { instrument->setParameter(index, value); });
    instrument->reset();
    return instrument;
}

// One string of `program` at `rate`, heard alone: the leakage paths closed (the coupled
// string pulls the other's pitch, and with it the body in a leakage position), no
// saturation (it bends the pitch with the level), no LFO depth (a deliberate vibrato around
// the tuned length), "Mix" all that string, no body on the output (its own resonances ring
// beside the string), no attack (a rising envelope outside the loop would only blur the
// measurement).
std::unique_ptr<Instrument> stringAlone(int program, float rate, String string = String::a) {
    std::unique_ptr<Instrument> instrument = onProgram(program, rate);
    for (int index :
         {param::leakAB, param::leakBA, param::saturationA, param::saturationB, param::lfoAAmp,
          param::lfoBAmp, param::bodyType1, param::bodyType2, param::attack})
        instrument->setParameter(index, 0.0f);
    instrument->setParameter(param::mix, string == String::a ? 1.0f : 0.0f);
    return instrument;
}

// The string's pitch against `expected` Hz, in cents, from the stretch after the settling
// periods.
double renderedCents(Instrument& instrument, float rate, int key, double expected) {
    const double period = static_cast<double>(rate) / expected;
    const int start = static_cast<int>(settlePeriods * period);
    const int total = start + testing::pitchMeasurementLength(rate, expected);
    std::vector<float> out(static_cast<std::size_t>(total));
    std::vector<float> left(blockSize), right(blockSize);
    float* outputs[2] = {left.data(), right.data()};
    instrument.noteOn(key, 100, 0, 0);
    for (int done = 0; done < total; done += blockSize) {
        instrument.render(nullptr, outputs, blockSize, true);
        for (int i = 0; i < blockSize && done + i < total; ++i)
            out[static_cast<std::size_t>(done + i)] =
                left[static_cast<std::size_t>(i)] + right[static_cast<std::size_t>(i)];
    }
    return testing::centsBetween(testing::measurePitch(out, start, rate, expected), expected);
}

double renderedCents(int program, float rate, int key) {
    std::unique_ptr<Instrument> instrument = stringAlone(program, rate);
    const double expected = static_cast<double>(noteFrequencyTable[static_cast<std::size_t>(key)]);
    return renderedCents(*instrument, rate, key, expected);
}

// String A of `program` at `rate` as the program plays it, leakage, saturation and all,
// with only what would blur the measurement taken out: the LFO depths, the attack, string
// B's share of "Mix" and a body on the output (one in a leakage path stays: it is part of
// the coupling).
std::unique_ptr<Instrument> stringAInTheProgram(int program, float rate) {
    std::unique_ptr<Instrument> instrument = onProgram(program, rate);
    for (int index : {param::lfoAAmp, param::lfoBAmp, param::attack})
        instrument->setParameter(index, 0.0f);
    if (formula::bodyPosition(instrument->synthState().parameter(param::filterPos)) ==
        formula::BodyPosition::output) {
        instrument->setParameter(param::bodyType1, 0.0f);
        instrument->setParameter(param::bodyType2, 0.0f);
    }
    instrument->setParameter(param::mix, 1.0f);
    return instrument;
}

TEST(StringTuning, StringASoundsAtTheNoteTableFrequencyForEveryProgramRateAndKey) {
    constexpr int programs = 8;
    for (int program = 0; program < programs; ++program) {
        for (const float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f}) {
            for (const int key : {24, 45, 69, 96, 108}) {
                EXPECT_NEAR(renderedCents(program, rate, key), 0.0, toleranceCents)
                    << "program " << program << " at " << rate << " Hz, key " << key;
            }
        }
    }
}

TEST(StringTuning, StringASoundsAtTheNoteTableFrequencyWithTheProgramsLeakage) {
    // Coupled near unison (program 0's inverted string B an octave up rings in unison with
    // string A; programs 1 and 3 lie a few cents apart), the strings' modes pull each other
    // and both sound in string A. Programs 4 and 7 are left out: their A-to-B sources (a
    // quantiser, the signed level) and their saturators driven past unity loop gain take the
    // pair beyond the linear model the tuning solves (docs/decisions.md, "Tuning the coupled
    // strings"). The keys stop at A4: above it, at the low rates, loops of a few samples
    // damp string A's own mode so fast that string B's takes over.
    for (const int program : {0, 1, 2, 3, 5, 6}) {
        for (const float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f}) {
            for (const int key : {24, 45, 57, 69}) {
                std::unique_ptr<Instrument> instrument = stringAInTheProgram(program, rate);
                const double expected =
                    static_cast<double>(noteFrequencyTable[static_cast<std::size_t>(key)]);
                EXPECT_NEAR(renderedCents(*instrument, rate, key, expected), 0.0, toleranceCents)
                    << "program " << program << " at " << rate << " Hz, key " << key;
            }
        }
    }
}

TEST(StringTuning, StringBKeepsItsDetuneFromTheNoteForEveryProgramAndRate) {
    // String B's length is tuned for the note times "Detune B"; inverted ("Line B
    // Polarity" below the middle) it rings an octave below that.
    constexpr int programs = 8;
    constexpr int key = 57;
    for (int program = 0; program < programs; ++program) {
        for (const float rate : {22050.0f, 44100.0f, 96000.0f, 192000.0f}) {
            std::unique_ptr<Instrument> instrument = stringAlone(program, rate, String::b);
            const SynthState& state = instrument->synthState();
            const bool inverted = !formula::polarityPositive(state.parameter(param::lineBPolarity));
            const double expected = static_cast<double>(noteFrequencyTable[key]) *
                                    static_cast<double>(state.detuneRatioB.load()) *
                                    (inverted ? 0.5 : 1.0);
            EXPECT_NEAR(renderedCents(*instrument, rate, key, expected), 0.0, toleranceCents)
                << "program " << program << " at " << rate << " Hz";
        }
    }
}

TEST(StringTuning, TheLengthsFollowACutoffChangeWhileTheNoteSounds) {
    // "Cutoff A" moved from the program's value to a much darker one right after the pluck:
    // the low-pass's delay grows by more than a sample, and the length follows it.
    constexpr float rate = 44100.0f;
    constexpr int key = 69;
    std::unique_ptr<Instrument> instrument = stringAlone(0, rate);
    const double expected = static_cast<double>(noteFrequencyTable[key]);
    std::vector<float> left(blockSize), right(blockSize);
    float* outputs[2] = {left.data(), right.data()};
    instrument->noteOn(key, 100, 0, 0);
    instrument->render(nullptr, outputs, blockSize, true);
    instrument->setParameter(param::cutoffA, 0.2f);
    const int total = testing::pitchMeasurementLength(rate, expected);
    std::vector<float> out;
    while (static_cast<int>(out.size()) < total) {
        instrument->render(nullptr, outputs, blockSize, true);
        for (int i = 0; i < blockSize; ++i)
            out.push_back(left[static_cast<std::size_t>(i)] + right[static_cast<std::size_t>(i)]);
    }
    EXPECT_NEAR(testing::centsBetween(testing::measurePitch(out, 0, rate, expected), expected), 0.0,
                toleranceCents);
}

TEST(StringTuning, TheMeasurementFindsADecayingToneBesideItsHarmonics) {
    // A fundamental 7.3 cents above 440 Hz with two louder harmonics, decaying by half in
    // 0.1 s: the measurement must see the fundamental's frequency, not the harmonics'.
    constexpr double rate = 44100.0;
    const double frequency = 440.0 * std::pow(2.0, 7.3 / 1200.0);
    std::vector<float> tone(static_cast<std::size_t>(testing::pitchMeasurementLength(rate, 440.0)));
    for (std::size_t n = 0; n < tone.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        const double phase = 2.0 * std::numbers::pi * frequency * t;
        tone[n] = static_cast<float>(std::exp2(-t / 0.1) *
                                     (std::sin(phase) + 2.0 * std::sin(2.0 * phase + 1.0) +
                                      1.5 * std::sin(3.0 * phase + 2.0)));
    }
    constexpr double measurementToleranceCents = 0.01;
    EXPECT_NEAR(testing::centsBetween(testing::measurePitch(tone, 0, rate, 440.0), 440.0), 7.3,
                measurementToleranceCents);
}

} // namespace
} // namespace plinkwell
