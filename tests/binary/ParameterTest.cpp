// The 38 parameters as a host sees them: names, unit labels, display texts and stored
// values, read through the dispatcher and the record's parameter functions.

#include "tests/binary/ModuleFixture.h"

#include <cmath>
#include <cstring>

namespace plinkwell::testing {
namespace {

// Pins the parameter texts down to single spaces and digits, and the stored values down to the
// exact float. Tables pair a parameter index with the expected text, and where the text depends on
// the value, the test sets the parameter just before reading it. Where a call must write nothing,
// textOnSentinel fills a buffer with this character, makes the call and reports whether a byte
// changed. Body types are the exception among the stored values: they come back snapped to the
// middle of a twelfth, so they have tests of their own.
constexpr char sentinelChar = '#';
constexpr std::size_t sentinelBufferSize = 64;
// The float nearest 1/12, the step of the body-type parameters.
constexpr float bodyTypeStep = 0.0833333358f;

// Goes to the dispatcher with its own buffer, because "wrote nothing" and "wrote an empty string"
// can only be told apart by looking at the raw bytes.
class Parameters : public PluginTest {
protected:
    // Calls a text opcode on a buffer full of a sentinel; returns the buffer as it came back.
    std::string textOnSentinel(VstInt32 opcode, VstInt32 index, bool& untouched) {
        char buffer[sentinelBufferSize];
        std::memset(buffer, sentinelChar, sizeof(buffer));
        // The result of the dispatch is dropped; the buffer alone decides.
        plugin->dispatch(opcode, index, 0, buffer);
        untouched = true;
        // A single changed byte is enough to clear the flag, a lone terminator included.
        for (char c : buffer)
            untouched = untouched && c == sentinelChar;
        // The terminator goes in after the comparison, since it would itself count as a change. It
        // is needed because an untouched buffer has no zero byte, and building the string would
        // read past its end.
        buffer[sentinelBufferSize - 1] = '\0';
        return std::string(buffer);
    }
};

// Also used for the unit labels, where the second field holds the label instead of the name.
struct NameCase {
    int index;
    const char* name;
};

// Index 9 is missing from the table because its name depends on its value; the next test covers
// it.
TEST_F(Parameters, EveryParameterHasItsExactName) {
    // The padding blanks are part of the expected text: " Release" has one in front and none
    // behind, while "Gain A  " has two behind.
    const NameCase names[] = {
        {0, " Bright "},      {1, " Attack "},         {2, " Release"},
        {3, "Cutoff A"},      {4, "Gain A  "},         {5, "Saturation A"},
        {6, "LFO A Freq"},    {7, "LFO A Amp"},        {8, " Lkg A->B"},
        {10, "Leakage Cut"},  {11, "Line B Polarity"}, {12, "Detune B"},
        {13, "Cutoff B"},     {14, "Gain B  "},        {15, "Saturation B"},
        {16, "LFO B Freq"},   {17, "LFO B Amp"},       {18, " Lkg B->A"},
        {19, "Filter Pos"},   {20, "Flt. Ord"},        {21, "Reso.   "},
        {22, " Warp   "},     {23, "LFO Wrp. Frq"},    {24, "LFO Wrp. Amp"},
        {25, "BdyType1"},     {26, "BdyType2"},        {27, "Filter Attack"},
        {28, "Filter Decay"}, {29, "Filter Sustain"},  {30, "Filter Release"},
        {31, "Random Pan"},   {32, "Vel -> Vol"},      {33, "Vel -> Bright"},
        {34, " Mix    "},     {35, " Volume "},        {36, "Polyphony"},
        {37, "Quality"},
    };
    for (const NameCase& c : names)
        EXPECT_EQ(plugin->parameterName(c.index), c.name) << "parameter " << c.index;
}

// The switch lies exactly at one half: 0.4999 is still "Quantize" and 0.5 is already "Noise",
// although the display text at 0.5 is the neutral "--nq--".
TEST_F(Parameters, TheQuantizeNoiseParameterIsNamedByItsHalf) {
    const struct {
        float value;
        const char* name;
    } cases[] = {{0.0f, "Quantize"}, {0.2f, "Quantize"}, {0.49f, "Quantize"}, {0.4999f, "Quantize"},
                 {0.5f, "Noise"},    {0.51f, "Noise"},   {0.9f, "Noise"},     {1.0f, "Noise"}};
    for (const auto& c : cases) {
        plugin->setParameter(param::quantizeNoise, c.value);
        EXPECT_EQ(plugin->parameterName(param::quantizeNoise), c.name) << "value " << c.value;
    }
}

TEST_F(Parameters, NamesBeyondTheLastParameterLeaveTheBufferUntouched) {
    // The valid indexes are 0 to 37, so 38 is the first one beyond them; 100 lies well outside.
    for (int index : {38, 39, 100}) {
        bool untouched = false;
        textOnSentinel(effGetParamName, index, untouched);
        EXPECT_TRUE(untouched) << "parameter " << index;
    }
}

// These 25 indexes, the twelve valid ones in the next test and the open index 18 together make up
// the 38 parameters.
TEST_F(Parameters, LabelsAreTheUnitsOrBlanks) {
    const std::string blanks(8, ' ');
    // The expected labels are eight characters wide with the unit padded to fit, and a parameter
    // listed with blanks does write those eight blanks.
    const NameCase labels[] = {
        {0, "        "},  {1, "    s   "},  {2, "    s   "},  {3, "        "},  {4, "        "},
        {5, "        "},  {8, " (gain) "},  {9, "        "},  {12, "        "}, {13, "        "},
        {14, "        "}, {15, "        "}, {19, "        "}, {20, "  taps  "}, {21, "        "},
        {22, "        "}, {25, "        "}, {26, "        "}, {27, "    s   "}, {28, "    s   "},
        {29, "    %   "}, {30, "    s   "}, {34, "        "}, {35, "   dB   "}, {36, " voices "},
    };
    for (const NameCase& c : labels)
        EXPECT_EQ(plugin->parameterLabel(c.index), c.name) << "parameter " << c.index;
    EXPECT_EQ(plugin->parameterLabel(0), blanks);
}

// Writing no label differs from writing a blank one: here the buffer must come back with its
// sentinels intact, so even an empty string would fail.
TEST_F(Parameters, ParametersWithoutAUnitWriteNoLabel) {
    // "Lkg B->A" (18) is left out: whether it gets a label is open.
    for (int index : {6, 7, 10, 11, 16, 17, 23, 24, 31, 32, 33, 37, 38, 39, 100}) {
        bool untouched = false;
        textOnSentinel(effGetParamLabel, index, untouched);
        EXPECT_TRUE(untouched) << "parameter " << index << " wrote a label";
    }
}

struct DisplayCase {
    int index;
    float value;
    const char* text;
};

TEST_F(Parameters, DisplayTextsFollowEachParametersFormat) {
    // Rounding and cutting differ in some rows. Volume 0.5 is a gain of 0.0625, or -24.08239965
    // dB, and appears as "-24.0823", where rounding to four places would give "-24.0824". The
    // polyphony rows fit 1 + 7v cut to a whole number, so 0.5 gives 4.5 and shows 4; the filter
    // order rows fit 1 + 29v, so 0.99 gives 29.71 and shows 29.
    const DisplayCase cases[] = {
        // "%0.4f" of the value.
        {param::bright, 0.0f, "0.0000"},
        {param::bright, 0.25f, "0.2500"},
        {param::bright, 0.7f, "0.7000"},
        {param::bright, 1.0f, "1.0000"},
        {param::cutoffA, 0.5f, "0.5000"},
        {param::gainB, 0.98f, "0.9800"},
        {param::leakAB, 0.3f, "0.3000"},
        {param::leakageCut, 0.125f, "0.1250"},
        {param::reso, 0.91f, "0.9100"},
        {param::warp, 0.8f, "0.8000"},
        {param::randomPan, 0.5f, "0.5000"},
        {param::velToBright, 0.75f, "0.7500"},
        // Times: "%0.4f" of 16v⁴ seconds, the time the envelope takes.
        {param::attack, 0.0f, "0.0000"},
        {param::attack, 0.25f, "0.0625"},
        {param::attack, 0.5f, "1.0000"},
        {param::release, 0.5f, "1.0000"},
        {param::release, 1.0f, "16.0000"},
        {param::filterAttack, 1.0f, "16.0000"},
        {param::filterDecay, 0.75f, "5.0625"},
        {param::filterDecay, 0.0f, "0.0000"},
        {param::filterRelease, 0.5f, "1.0000"},
        {param::filterRelease, 0.0f, "0.0000"},
        // Detune B: "%0.4f" of 12v; Filter Sustain: of 100v; Mix: "%0.2f" of v.
        {param::detuneB, 0.5f, "6.0000"},
        {param::detuneB, 1.0f, "12.0000"},
        {param::filterSustain, 0.25f, "25.0000"},
        {param::filterSustain, 0.5f, "50.0000"},
        {param::mix, 0.5f, "0.50"},
        {param::mix, 1.0f, "1.00"},
        // Volume: dB of v⁴, as the interface writes it (8 characters, truncated).
        {param::volume, 0.0f, "-oo"},
        {param::volume, 1.0f, "0.000000"},
        {param::volume, 0.5f, "-24.0823"},
        // Polyphony and filter order: whole numbers in seven places.
        {param::polyphony, 0.0f, "      1"},
        {param::polyphony, 0.3f, "      3"},
        {param::polyphony, 0.5f, "      4"},
        {param::polyphony, 1.0f, "      8"},
        {param::filterOrder, 0.0f, "      1"},
        {param::filterOrder, 0.99f, "     29"},
        {param::filterOrder, 1.0f, "     30"},
        // Quantize / noise.
        {param::quantizeNoise, 0.5f, "--nq--"},
        {param::quantizeNoise, 0.2f, "52 Q"},
        {param::quantizeNoise, 0.0f, "1 Q"},
        {param::quantizeNoise, 0.49f, "125 Q"},
        {param::quantizeNoise, 0.51f, "125 N"},
        {param::quantizeNoise, 0.9f, "26 N"},
        {param::quantizeNoise, 1.0f, "1 N"},
        // Switches.
        {param::lineBPolarity, 0.0f, "negative"},
        {param::lineBPolarity, 0.5f, "negative"},
        {param::lineBPolarity, 0.51f, "positive"},
        {param::lineBPolarity, 1.0f, "positive"},
        {param::filterPos, 0.0f, "leakage"},
        {param::filterPos, 0.3f, "leakage"},
        {param::filterPos, 0.5f, "output"},
        {param::filterPos, 0.6f, "output"},
        // Frequencies of 200v² Hz in the four ranges.
        {param::lfoAFreq, 1.0f, "200.0 Hz"},
        {param::lfoAFreq, 0.8f, "128.0 Hz"},
        {param::lfoBFreq, 0.5f, "50.00 Hz"},
        {param::lfoBFreq, 0.3f, "18.00 Hz"},
        {param::lfoWarpFreq, 0.2f, "8.000 Hz"},
        {param::lfoWarpFreq, 0.1f, "2.000 Hz"},
        {param::lfoAFreq, 0.005f, "0.0050 Hz"},
        {param::lfoBFreq, 0.0f, "0.0000 Hz"},
        // Body types by name.
        {param::bodyType1, 0.0f, "None"},
        {param::bodyType1, 0.1f, "Guitar"},
        {param::bodyType2, 1.0f, "n-Random"},
        // "Quality" shows nothing.
        {param::quality, 0.0f, ""},
        {param::quality, 1.0f, ""},
    };
    for (const DisplayCase& c : cases) {
        // Rows share one plug-in and often one parameter, so the value must be set before each
        // reading or the text would belong to an earlier row.
        plugin->setParameter(c.index, c.value);
        EXPECT_EQ(plugin->parameterDisplay(c.index), c.text)
            << "parameter " << c.index << " at " << c.value;
    }
}

TEST_F(Parameters, EveryBodyTypeIsShownByItsName) {
    // The position in this list is the type number, and the loop below relies on there being
    // twelve entries.
    const char* names[] = {"None",  "Guitar",  "Guitar 2", "Clavi",  "Sorbiel",  "Viola",
                           "Varne", "Tessmir", "FormantA", "Random", "t-Random", "n-Random"};
    // Testing at the middle, such as 2.5 / 12 = 0.2083 for type 2, keeps clear of the borders,
    // where a rounding error in the float could select the neighbouring type.
    for (int k = 0; k < 12; ++k) {
        // The middle of each twelfth.
        const float value = (static_cast<float>(k) + 0.5f) / 12.0f;
        for (int index : {param::bodyType1, param::bodyType2}) {
            plugin->setParameter(index, value);
            EXPECT_EQ(plugin->parameterDisplay(index), names[k])
                << "parameter " << index << " type " << k;
        }
    }
}

// The expected value is formed in float with the rounded step, because the comparison is exact and
// a division by 12 could differ in the last bit. For 0.5 the product is 6, so 6.5 steps or about
// 0.5417 is stored; for 0.05 it is 0.6, which drops to 0 and stores about 0.0417.
TEST_F(Parameters, BodyTypesAreStoredSnappedToTheMiddleOfTheirStep) {
    for (float value : {0.0f, 0.05f, 0.1f, 0.2f, 0.5f, 0.83892334f, 0.99f, 1.0f}) {
        const float k = std::floor(12.0f * value);
        const float snapped = (k + 0.5f) * bodyTypeStep;
        for (int index : {param::bodyType1, param::bodyType2}) {
            plugin->setParameter(index, value);
            EXPECT_EQ(plugin->parameter(index), snapped)
                << "parameter " << index << " at " << value;
        }
    }
    // The upper end forms a thirteenth step: 12 × 1.0 gives k = 12, and 12.5 steps are about
    // 1.0417, above the usual range of 0 to 1. The stored value is not clamped, yet the display
    // still shows the last of the twelve names.
    plugin->setParameter(param::bodyType1, 1.0f);
    EXPECT_FLOAT_EQ(plugin->parameter(param::bodyType1), 1.0416667f);
    EXPECT_EQ(plugin->parameterDisplay(param::bodyType1), "n-Random");
}

TEST_F(Parameters, OtherParametersReturnExactlyTheValueSet) {
    for (int index = 0; index < parameterCount; ++index) {
        // Body types would fail the exact comparison: 0.37 gives step 4 and comes back as about
        // 0.375.
        if (index == param::bodyType1 || index == param::bodyType2)
            continue;
        for (float value : {0.0f, 0.37f, 1.0f}) {
            plugin->setParameter(index, value);
            EXPECT_EQ(plugin->parameter(index), value) << "parameter " << index;
        }
    }
}

TEST_F(Parameters, DisplayOfIndexesWithoutTextIsEmpty) {
    // Index 37 is a valid parameter without a display text; the others lie beyond the last
    // parameter.
    for (int index : {37, 38, 40, 1000}) {
        char buffer[sentinelBufferSize];
        std::memset(buffer, sentinelChar, sizeof(buffer));
        plugin->dispatch(effGetParamDisplay, index, 0, buffer);
        // Unlike the name and label calls, the display call does write here: it stores a
        // terminator. The sentinel fill makes the check meaningful, since a buffer left alone
        // would still begin with '#'.
        EXPECT_EQ(buffer[0], '\0') << "parameter " << index;
    }
}

} // namespace
} // namespace plinkwell::testing
