// The parameter formulas against their closed forms, the edges where counts and choices
// switch, and the places where a display deliberately shows something else than the
// engine uses. Expected values are the mathematics, evaluated in double.

#include "engine/ParameterFormulas.h"
#include "engine/SynthState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace plinkwell {
namespace {

// In the tables below NaN stands for an input for which every ordered comparison is false, so its
// rows pin down which branch each formula falls into when none of its tests holds.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// A float formula of a few operations lands within a few float roundings of its exact
// value; 1e-6 relative is about eight of them.
constexpr double relativeTolerance = 1e-6;

// Takes the result widened to double, so the comparison adds no float rounding of its own. A NaN
// result fails too, because its distance from the exact value is never within the bound.
void expectClose(double actual, double exact, const char* what, float input) {
    // The tolerance is relative above a magnitude of 1 and absolute below it: an exact 256 may be
    // missed by 0.000256, an exact 0.01 by 0.000001. Without the floor of 1, an exact 0 would
    // allow no error at all.
    const double bound = relativeTolerance * std::max(1.0, std::fabs(exact));
    EXPECT_NEAR(actual, exact, bound) << what << " at " << input;
}

// Each row pairs a float formula with the same mathematics in double, and every row is tried at
// every value in the list.
TEST(ParameterFormulas, ContinuousMappingsFollowTheirClosedForms) {
    struct Mapping {
        const char* name;
        // Plain function pointers: a formula fits a row only if it takes one float and returns a
        // float, and the lambdas beside them convert only because they capture nothing.
        float (*formula)(float);
        double (*exact)(double);
    };
    const Mapping mappings[] = {
        {"envelope seconds 16p^4", formula::envelopeSeconds,
         [](double p) { return 16.0 * p * p * p * p; }},
        {"envelope display 16v^4", formula::envelopeDisplaySeconds,
         [](double v) { return 16.0 * v * v * v * v; }},
        {"LFO rate 200p^2", formula::lfoRateHz, [](double p) { return 200.0 * p * p; }},
        {"cutoff pole 0.95(1 - v)", formula::cutoffCoefficient,
         [](double v) { return 0.95 * (1.0 - v); }},
        {"saturation v^3", formula::saturationCube, [](double v) { return v * v * v; }},
        {"detune ratio 2^v", formula::detuneRatio, [](double v) { return std::exp2(v); }},
        {"detune display 12v", formula::detuneDisplaySemitones, [](double v) { return 12.0 * v; }},
        {"leakage gain v^2", formula::leakageGain, [](double v) { return v * v; }},
        {"leakage pole 1 - v", formula::leakagePole, [](double v) { return 1.0 - v; }},
        {"noise depth 2^(-8(1 - v))", formula::noiseQuantFactor,
         [](double v) { return std::exp2(-8.0 * (1.0 - v)); }},
        {"quantise steps 1 + 255v", formula::quantizeSteps,
         [](double v) { return 1.0 + 255.0 * v; }},
        {"snapped body type (floor(12v) + 0.5) / 12", formula::snapBodyType,
         [](double v) { return (std::floor(12.0 * v) + 0.5) / 12.0; }},
        {"flt. ord. 29v + 1", formula::filterOrderValue, [](double v) { return 29.0 * v + 1.0; }},
        {"sustain percent 100v", formula::sustainDisplayPercent,
         [](double v) { return 100.0 * v; }},
        {"mix complement 1 - v", formula::mixComplement, [](double v) { return 1.0 - v; }},
        {"output gain v^4", formula::outputGain, [](double v) { return v * v * v * v; }},
    };
    // Values whose twelfths stay clear of a step edge, so the snap is the same in float and
    // double arithmetic.
    const float values[] = {0.0f, 0.01f, 0.1f, 0.2f, 0.3f, 0.37f, 0.5f, 0.62f, 0.75f, 0.9f, 1.0f};
    // The exact side gets the float widened to double, not the decimal written in the list, so the
    // rounding of 0.1f itself is not counted as an error of the formula. For the snap, 0.37 gives
    // floor(4.44) = 4 and then 4.5 / 12 = 0.375.
    for (const Mapping& m : mappings)
        for (float v : values)
            expectClose(m.formula(v), m.exact(static_cast<double>(v)), m.name, v);
}

TEST(ParameterFormulas, TheEnvelopeDisplayShowsTheTimeTheEnvelopeRuns) {
    // Compared for equality, not closeness: the time on display has to be the very float the
    // envelope uses.
    for (float v : {0.0f, 0.25f, 0.37583545f, 0.5f, 0.8f, 1.0f})
        EXPECT_EQ(formula::envelopeDisplaySeconds(v), formula::envelopeSeconds(v)) << v;
    // 16 * 0.5^4 is 1 with no rounding in float, so this anchors the scale of both functions,
    // which the loop above only compares with each other.
    EXPECT_EQ(formula::envelopeDisplaySeconds(0.5f), 1.0f);
}

TEST(ParameterFormulas, ValuesFromOutsideAreRefusedWhenNotFiniteAndOtherwiseHeldInTheStoredRange) {
    // Hides the constant of the same name and value at namespace scope.
    constexpr float inf = std::numeric_limits<float>::infinity();
    // About 1.0417, so the stored range of a body type reaches above 1, unlike that of the other
    // parameters tried here.
    constexpr float bodyTypeOfOne = 12.5f * formula::bodyTypeStep; // what 1 is stored as
    EXPECT_EQ(formula::snapBodyType(1.0f), bodyTypeOfOne);
    // The range the instrument publishes to hosts and tools is the one it stores in.
    EXPECT_EQ(facts::bodyTypeHighest, bodyTypeOfOne);
    // An empty `accepted` means the value is refused; otherwise it holds the value after limiting.
    // Refusal and limiting are separate outcomes: 1e30 is finite and becomes 1, infinity is turned
    // away.
    struct Case {
        int index;
        float value;
        std::optional<float> accepted;
    };
    // The body type rows show that the upper limit depends on the index: 50 becomes 1 for the
    // volume, while 2 becomes 12.5 / 12 for a body type. The 1.03 row also shows that accepting a
    // value does not snap it, since snapping would give 12.5 / 12. The smallest denormal has to
    // pass unchanged and not be flushed to 0.
    const Case cases[] = {
        {param::volume, std::numeric_limits<float>::quiet_NaN(), std::nullopt},
        {param::volume, inf, std::nullopt},
        {param::bodyType1, -inf, std::nullopt},
        {param::volume, 50.0f, 1.0f},
        {param::quantizeNoise, 1e30f, 1.0f},
        {param::randomPan, -1e30f, 0.0f},
        {param::polyphony, -1.0f, 0.0f},
        {param::attack, 0.25f, 0.25f},
        {param::attack, 1.0f, 1.0f},
        {param::bright, std::numeric_limits<float>::denorm_min(),
         std::numeric_limits<float>::denorm_min()},
        {param::bodyType1, 2.0f, bodyTypeOfOne},
        {param::bodyType2, bodyTypeOfOne, bodyTypeOfOne},
        {param::bodyType2, 1.03f, 1.03f},
        {param::bodyType2, -0.5f, 0.0f},
    };
    // Comparing the optionals checks presence and value together, so a refusal never equals an
    // accepted 0.
    for (const Case& c : cases)
        EXPECT_EQ(formula::acceptedValue(c.index, c.value), c.accepted)
            << "parameter " << c.index << " at " << c.value;
}

// Both count formulas must give a usable count for any float, including NaN and the infinities,
// which land on the lowest or highest count.
TEST(ParameterFormulas, CountsTruncateAndStayInTheirRanges) {
    struct Case {
        const char* name;
        int (*formula)(float);
        float value;
        int expected;
    };
    // Worked values: polyphony at 0.5 is floor(3.5) + 1 = 4, and only a full 1 reaches 8. The
    // filter order at 0.5 is trunc(15.5) = 15 and at 0.99 trunc(29.71) = 29, so 30 also needs the
    // full 1.
    const Case cases[] = {
        // floor(7v) + 1 voices: the middle of each seventh gives its count.
        {"polyphony", formula::polyphony, 0.5f / 7.0f, 1},
        {"polyphony", formula::polyphony, 1.5f / 7.0f, 2},
        {"polyphony", formula::polyphony, 3.5f / 7.0f, 4},
        {"polyphony", formula::polyphony, 6.5f / 7.0f, 7},
        {"polyphony", formula::polyphony, 0.0f, 1},
        {"polyphony", formula::polyphony, 0.5f, 4},
        {"polyphony", formula::polyphony, 1.0f, 8},
        {"polyphony", formula::polyphony, 7.0f, 8},
        {"polyphony", formula::polyphony, -5.0f, 1},
        {"polyphony", formula::polyphony, nan, 1},
        {"polyphony", formula::polyphony, inf, 8},
        {"polyphony", formula::polyphony, -inf, 1},
        // trunc(29v + 1) within 1..30.
        {"filter order", formula::filterOrder, 0.0f, 1},
        {"filter order", formula::filterOrder, 0.5f, 15},
        {"filter order", formula::filterOrder, 0.99f, 29},
        {"filter order", formula::filterOrder, 1.0f, 30},
        {"filter order", formula::filterOrder, 5.0f, 30},
        {"filter order", formula::filterOrder, -1.0f, 1},
        {"filter order", formula::filterOrder, nan, 1},
        {"filter order", formula::filterOrder, inf, 30},
        {"filter order", formula::filterOrder, -inf, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.formula(c.value), c.expected) << c.name << " at " << c.value;
    // 29 * 5 + 1 = 146, where the count in the table above stops at 30 for the same input.
    EXPECT_EQ(formula::filterOrderValue(5.0f), 146.0f) << "the display's count is unbounded";
}

// Snaps a value first and then reads the stored result back through the three readers, the path a
// body type takes. For v = 0.5 the step is 6, the stored value 6.5 / 12, and both indexes read 6.
TEST(ParameterFormulas, BodyTypesSnapToTheMiddleOfTheirTwelfthAndPlayThatType) {
    for (int i = 0; i <= 1000; ++i) {
        const float v = static_cast<float>(i) / 1000.0f;
        // The thousandths that fall exactly on a twelfth's edge are 0, 0.25, 0.5, 0.75 and 1, all
        // exact in float, so the double step here and the float snap cannot disagree about the
        // side.
        const int step = static_cast<int>(std::floor(12.0 * static_cast<double>(v)));
        const float stored = formula::snapBodyType(v);
        // At v = 1 the step is 12, one past the last type, hence the cap at 11.
        EXPECT_EQ(formula::bodyTypeIndex(stored), std::min(step, 11)) << "v " << v;
        EXPECT_EQ(formula::bodyTypeDisplayIndex(stored), std::min(step, 11)) << "v " << v;
        // Step 0 means no body: 0.083 gives floor(0.996) = 0 and is inactive, 0.084 gives
        // floor(1.008) = 1 and is active.
        EXPECT_EQ(formula::bodyTypeActive(stored), step >= 1) << "v " << v;
    }
    // The snap itself does not cap: 1 is stored above 1, and it is the index readers that bring it
    // back to type 11.
    EXPECT_FLOAT_EQ(formula::snapBodyType(1.0f), 12.5f / 12.0f) << "a thirteenth step";
}

// Hands values straight to the readers without snapping them, so edges, negatives and non-finite
// values arrive as they are.
TEST(ParameterFormulas, BodyTypeIndexesOfValuesOutsideTheSnappedSteps) {
    struct Case {
        float stored;
        int played;
        int displayed;
    };
    // At -0.5 the played index is held at 0, while the display takes 0.5 * 12 = 6. Minus infinity
    // splits the same way, into 0 and 11. NaN reads as the last type in both.
    const Case cases[] = {
        {0.0f, 0, 0},         {1.0f / 12.0f, 1, 1},    {8.99f / 12.0f, 8, 8},
        {9.0f / 12.0f, 9, 9}, {10.5f / 12.0f, 10, 10}, {11.0f / 12.0f, 11, 11},
        {2.0f, 11, 11},       {nan, 11, 11},           {inf, 11, 11},
        {-inf, 0, 11},        {-0.5f, 0, 6}, // only the display reads the magnitude
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formula::bodyTypeIndex(c.stored), c.played) << "stored " << c.stored;
        EXPECT_EQ(formula::bodyTypeDisplayIndex(c.stored), c.displayed) << "stored " << c.stored;
    }
}

// Four functions read the same parameter, each with its own bounds, so every row states all four
// answers.
TEST(ParameterFormulas, QuantizeNoiseModesSwitchAtTheirBounds) {
    struct Case {
        float v;
        bool active;
        bool displayedOff;
        bool quantizeName;
        formula::LeakageSource source;
    };
    using enum formula::LeakageSource;
    // 0.51f lies just below the double 0.51, so the upper end shows the same split as 0.49f:
    // inactive in the engine, yet not displayed as off. The source turns from quantized to noise
    // at 0.5, inside the plain band. NaN makes every flag false and falls to signedLevel.
    const Case cases[] = {
        {-0.1f, true, false, true, signedLevel},
        {0.0f, true, false, true, signedLevel},
        {0.2f, true, false, true, quantized},
        {0.48f, true, false, true, quantized},
        // The float 0.49 lies above the double 0.49, so the engine's plain band includes it
        // while the display, which compares in float, shows a count there.
        {0.49f, false, false, true, quantized},
        {0.495f, false, true, true, quantized},
        {0.5f, false, true, false, noise},
        {0.505f, false, true, false, noise},
        {0.51f, false, false, false, noise},
        {0.52f, true, false, false, noise},
        {1.0f, true, false, false, noise},
        {nan, false, false, false, signedLevel},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formula::quantizeNoiseActive(c.v), c.active) << "v " << c.v;
        EXPECT_EQ(formula::displaysQuantizeNoiseOff(c.v), c.displayedOff) << "v " << c.v;
        EXPECT_EQ(formula::showsQuantizeName(c.v), c.quantizeName) << "v " << c.v;
        EXPECT_EQ(formula::leakageSource(c.v), c.source) << "v " << c.v;
    }
}

TEST(ParameterFormulas, TheQuantizeNoiseDisplayCountMirrorsAboutOneHalf) {
    struct Case {
        float v;
        double exact;
    };
    // The counts follow 1 + 255 * min(v, 1 - v): 0.4 and 0.6 both give 1 + 102 = 103, and 0.9
    // gives 1 + 25.5 = 26.5. The count is not rounded to a whole number.
    const Case cases[] = {{0.0f, 1.0},   {0.2f, 52.0}, {0.4f, 103.0},
                          {0.6f, 103.0}, {0.9f, 26.5}, {1.0f, 1.0}};
    for (const Case& c : cases)
        expectClose(formula::quantizeNoiseDisplayCount(c.v), c.exact, "display count", c.v);
}

TEST(ParameterFormulas, SwitchesAndPlacesSplitWhereTheirParametersSay) {
    struct Case {
        float v;
        formula::BodyPosition position;
        bool displayedOnOutput;
        bool positive;
        bool high;
    };
    using enum formula::BodyPosition;
    // At exactly 0.5 the body is already displayed on the output although its position is
    // leakageBA until two thirds, while polarity and quality still need more than 0.5. NaN takes
    // the middle position and counts as displayed on the output.
    const Case cases[] = {
        {0.0f, leakageAB, false, false, false},  {1.0f / 3.0f, leakageAB, false, false, false},
        {0.34f, leakageBA, false, false, false}, {0.5f, leakageBA, true, false, false},
        {0.6f, leakageBA, true, true, true},     {2.0f / 3.0f, output, true, true, true},
        {1.0f, output, true, true, true},        {nan, leakageBA, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formula::bodyPosition(c.v), c.position) << "v " << c.v;
        EXPECT_EQ(formula::displaysBodyOnOutput(c.v), c.displayedOnOutput) << "v " << c.v;
        EXPECT_EQ(formula::polarityPositive(c.v), c.positive) << "v " << c.v;
        // The sign's expected value comes from the same column as the flag, so the two functions
        // cannot drift apart; 0.5 gives -1.
        EXPECT_EQ(formula::polaritySign(c.v), c.positive ? 1.0f : -1.0f) << "v " << c.v;
        EXPECT_EQ(formula::highQuality(c.v), c.high) << "v " << c.v;
    }
    EXPECT_EQ(formula::bodyUpdateInterval(true), 1);
    EXPECT_EQ(formula::bodyUpdateInterval(false), 8);
    // Leakage opens for anything strictly above zero, however small. Negative zero compares equal
    // to zero and stays closed.
    for (const auto& [v, open] : {std::pair{0.0f, false}, std::pair{-0.0f, false},
                                  std::pair{1e-30f, true}, std::pair{-0.5f, false}})
        EXPECT_EQ(formula::leakageActive(v), open) << "v " << v;
}

TEST(ParameterFormulas, VelocityBrightnessAndPanFollowTheirClosedForms) {
    expectClose(formula::noteVelocity(127), 1.0, "velocity", 127.0f);
    expectClose(formula::noteVelocity(64), 64.0 / 127.0, "velocity", 64.0f);
    EXPECT_EQ(formula::noteVelocity(0), 0.0f);

    struct Case {
        float velocity;
        float velToVol;
        float velToBright;
        float bright;
        double gain;
        double brightness;
    };
    // The gains follow 1 - velToVol + velocity, so they reach 2 at full velocity with no
    // sensitivity. The brightness is velocity * velToBright + bright, as in 0.5 * 0.5 + 0.1 =
    // 0.35.
    const Case cases[] = {
        {1.0f, 0.0f, 0.5f, 0.8f, 2.0, 1.0}, // brightness 1.3 is cut to 1
        {0.5f, 0.0f, 0.5f, 0.1f, 1.5, 0.35},
        {0.5f, 1.0f, 0.0f, 0.2f, 0.5, 0.2},
        {0.0f, 0.5f, 1.0f, 0.0f, 0.5, 0.0},
    };
    for (const Case& c : cases) {
        // The velocity is the second argument here but the first one of excitationBrightness. All
        // are floats, so a swap would compile; the third row would catch it here, giving 1.5
        // instead of 0.5.
        expectClose(formula::velocityGain(c.velToVol, c.velocity), c.gain, "velocity gain",
                    c.velocity);
        expectClose(formula::excitationBrightness(c.velocity, c.velToBright, c.bright),
                    c.brightness, "brightness", c.velocity);
    }

    // Draws are thousandths, so 999 at full spread gives 0.999 and not 1. Half spread pulls a draw
    // halfway to the centre: 250 gives 0.375.
    for (int draw : {0, 250, 500, 999}) {
        EXPECT_EQ(formula::panPosition(draw, 0.0f), 0.5f) << "no spread, draw " << draw;
        expectClose(formula::panPosition(draw, 1.0f), draw / 1000.0, "full spread",
                    static_cast<float>(draw));
        expectClose(formula::panPosition(draw, 0.5f), 0.5 + 0.5 * (draw / 1000.0 - 0.5),
                    "half spread", static_cast<float>(draw));
    }
}

// applyParameter is the one place the shared values are derived: each parameter stores its
// value, changes its own derived values and no other.
TEST(SynthStateApplyParameter, EachParameterChangesItsOwnDerivedValuesOnly) {
    // A snapshot of the derived values. One that is missing from this struct is not watched, so a
    // new derived value needs a field here, a load in `read` and a check at the end of the loop.
    struct Derived {
        float cutoffA, cutoffB, cubeA, cubeB, gainAB, gainBA, detune, mix, output, noise;
        int order, voices;
        bool leakAB, leakBA, quantNoise, bodyA, bodyB, high;
    };
    // Fills the fields by position, so the loads must keep the order of the declarations; two
    // exchanged floats would still compile.
    auto read = [](const SynthState& s) {
        return Derived{s.cutoffCoefA.load(),      s.cutoffCoefB.load(),   s.saturationCubeA.load(),
                       s.saturationCubeB.load(),  s.leakGainAB.load(),    s.leakGainBA.load(),
                       s.detuneRatioB.load(),     s.mixComplement.load(), s.outputGain.load(),
                       s.noiseQuantFactor.load(), s.filterOrder.load(),   s.polyphony.load(),
                       s.leakABActive.load(),     s.leakBAActive.load(),  s.quantNoiseActive.load(),
                       s.bodyAActive.load(),      s.bodyBActive.load(),   s.highQuality.load()};
    };
    // The square, cube and fourth power of 0.75 are exact in float, which lets most checks below
    // demand equality. It also lies above every switching point, so each flag it drives ends up
    // true.
    constexpr float value = 0.75f;
    for (int index = 0; index < param::count; ++index) {
        // A fresh state for each index keeps one parameter's changes out of the next one's
        // comparison.
        SynthState state;
        const Derived before = read(state);
        const float stored = state.applyParameter(index, value);
        const Derived after = read(state);
        // Compared with the returned value and not with 0.75, because body types are stored
        // snapped, here as 9.5 / 12.
        EXPECT_EQ(state.parameter(index), stored) << "index " << index;
        // Starting from the snapshot taken before the call means the defaults need not be known
        // here: each case overwrites only what its parameter drives, and everything else must stay
        // as it was.
        Derived expected = before;
        switch (index) {
        case param::cutoffA:
            expected.cutoffA = 0.25f * 0.95f;
            break;
        case param::cutoffB:
            expected.cutoffB = 0.25f * 0.95f;
            break;
        case param::saturationA:
            expected.cubeA = 0.421875f;
            break;
        case param::saturationB:
            expected.cubeB = 0.421875f;
            break;
        case param::leakAB:
            // A leak parameter drives two values, the gain 0.75^2 and the flag that opens the
            // path.
            expected.gainAB = 0.5625f;
            expected.leakAB = true;
            break;
        case param::leakBA:
            expected.gainBA = 0.5625f;
            expected.leakBA = true;
            break;
        case param::quantizeNoise:
            // 2^(-8 * 0.25) = 2^-2.
            expected.noise = 0.25f;
            expected.quantNoise = true;
            break;
        case param::detuneB:
            expected.detune = static_cast<float>(std::exp2(0.75));
            break;
        case param::filterOrder:
            // trunc(29 * 0.75 + 1) = trunc(22.75).
            expected.order = 22;
            break;
        case param::bodyType1:
            expected.bodyA = true;
            break;
        case param::bodyType2:
            expected.bodyB = true;
            break;
        case param::mix:
            expected.mix = 0.25f;
            break;
        case param::volume:
            expected.output = 0.31640625f;
            break;
        case param::polyphony:
            // floor(7 * 0.75) + 1 = 5 + 1.
            expected.voices = 6;
            break;
        case param::quality:
            expected.high = true;
            break;
        // The remaining parameters have no derived values, so for them the whole snapshot must be
        // unchanged.
        default:
            break;
        }
        // The cutoffs and the detune ratio get a tolerance because 0.95 and 2^0.75 have no exact
        // float.
        EXPECT_NEAR(after.cutoffA, expected.cutoffA, 1e-7f) << "index " << index;
        EXPECT_NEAR(after.cutoffB, expected.cutoffB, 1e-7f) << "index " << index;
        EXPECT_EQ(after.cubeA, expected.cubeA) << "index " << index;
        EXPECT_EQ(after.cubeB, expected.cubeB) << "index " << index;
        EXPECT_EQ(after.gainAB, expected.gainAB) << "index " << index;
        EXPECT_EQ(after.gainBA, expected.gainBA) << "index " << index;
        EXPECT_NEAR(after.detune, expected.detune, 1e-6f) << "index " << index;
        EXPECT_EQ(after.mix, expected.mix) << "index " << index;
        EXPECT_EQ(after.output, expected.output) << "index " << index;
        EXPECT_EQ(after.noise, expected.noise) << "index " << index;
        EXPECT_EQ(after.order, expected.order) << "index " << index;
        EXPECT_EQ(after.voices, expected.voices) << "index " << index;
        EXPECT_EQ(after.leakAB, expected.leakAB) << "index " << index;
        EXPECT_EQ(after.leakBA, expected.leakBA) << "index " << index;
        EXPECT_EQ(after.quantNoise, expected.quantNoise) << "index " << index;
        EXPECT_EQ(after.bodyA, expected.bodyA) << "index " << index;
        EXPECT_EQ(after.bodyB, expected.bodyB) << "index " << index;
        EXPECT_EQ(after.high, expected.high) << "index " << index;
    }
}

TEST(SynthStateApplyParameter, BodyTypesAreStoredSnappedAndOtherIndexesChangeNothing) {
    SynthState state;
    EXPECT_FLOAT_EQ(state.applyParameter(param::bodyType1, 1.0f), 12.5f / 12.0f);
    EXPECT_FLOAT_EQ(state.parameter(param::bodyType1), 12.5f / 12.0f);
    // Even 0 is stored as the middle of its twelfth, about 0.0417; it lies in step 0, so the body
    // stays inactive.
    EXPECT_FLOAT_EQ(state.applyParameter(param::bodyType2, 0.0f), 0.5f / 12.0f);
    EXPECT_FALSE(state.bodyBActive.load());
    // applyParameter does not limit this value; holding values in range is what acceptedValue
    // does.
    EXPECT_EQ(state.applyParameter(param::gainA, 2.5f), 2.5f) << "others are stored as they come";
    // An index just outside either end hands the value back but must store it nowhere.
    for (int index : {-1, param::count, param::count + 1}) {
        EXPECT_EQ(state.applyParameter(index, 0.3f), 0.3f);
        // Finding a stray write this way relies on no parameter holding 0.3 by default or from the
        // calls above.
        for (int i = 0; i < param::count; ++i)
            EXPECT_NE(state.parameter(i), 0.3f) << "index " << index << " wrote " << i;
    }
}

} // namespace
} // namespace plinkwell
