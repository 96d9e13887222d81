// The display texts come from a value alone, so that an editor without the instrument (in
// another process) shows what the instrument would: the texts of values derived inside the
// instrument ("Volume" as decibels of its gain, "Polyphony" as a count) included.

#include "engine/ParameterTexts.h"

#include <gtest/gtest.h>

#include <string>

namespace plinkwell {
namespace {

TEST(ParameterTexts, ADisplayTextNeedsNothingButTheValue) {
    struct Case {
        int index;
        float value;
        const char* text;
    };
    const Case cases[] = {
        {param::volume, 0.5f, "-24.0823"},   // 20 log10(0.5^4) = -24.08239..., cut to 8 places
        {param::volume, 0.0f, "-oo"},        // a gain of 0
        {param::polyphony, 0.5f, "      4"}, // floor(7 * 0.5) + 1
        {param::polyphony, 1.0f, "      8"},
        {param::release, 0.5f, "1.0000"},    // 16 * 0.5^4 seconds
        {param::lfoAFreq, 0.5f, "50.00 Hz"}, // 200 * 0.5^2
        {param::filterPos, 0.0f, "leakage"},
        {param::quality, 1.0f, ""},
        {param::count, 0.5f, ""},
    };
    for (const Case& c : cases) {
        char text[displayTextLength + 1] = "unwritten";
        parameterDisplay(c.index, c.value, text);
        EXPECT_EQ(std::string(text), c.text) << "index " << c.index << ", value " << c.value;
    }
}

} // namespace
} // namespace plinkwell
