// The value texts that hosts show for parameters: fixed eight-place numbers, truncated
// fractions, and the cases that give up. The expected texts follow from the formatting
// rules worked by hand on the float's exact value (e.g. 0.7f is 0.699999988..., so its
// six truncated places are 699999).

#include "common/ValueText.h"
#include "vst2/AudioEffectX.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr std::size_t kBufferSize = 32;
constexpr char kUnwritten = '#';
// What the host's buffer held before the call, for the cases that must leave it alone.
constexpr char kPreviousText[] = "before";

// A host buffer far larger than the nine bytes any conversion may use, filled with a
// marker so that a write past the terminating zero shows.
struct HostBuffer {
    char bytes[kBufferSize];
    HostBuffer() { std::memset(bytes, kUnwritten, sizeof bytes); }
    explicit HostBuffer(const char* previous) : HostBuffer() {
        std::memcpy(bytes, previous, std::strlen(previous) + 1);
    }
    std::string text() const {
        const void* terminator = std::memchr(bytes, '\0', kBufferSize);
        const std::size_t length =
            terminator == nullptr
                ? kBufferSize
                : static_cast<std::size_t>(static_cast<const char*>(terminator) - bytes);
        return std::string(bytes, length);
    }
};

// The text must be terminated within the nine bytes the interface allows, and nothing
// after the terminator may be touched.
::testing::AssertionResult holdsExactly(const HostBuffer& buffer, const std::string& expected) {
    const std::string text = buffer.text();
    if (text != expected) {
        return ::testing::AssertionFailure()
               << "text \"" << text << "\", expected \"" << expected << "\"";
    }
    if (text.size() > static_cast<std::size_t>(plinkwell::kValueTextLength)) {
        return ::testing::AssertionFailure() << "text of " << text.size() << " characters";
    }
    for (std::size_t i = text.size() + 1; i < kBufferSize; ++i) {
        if (buffer.bytes[i] != kUnwritten) {
            return ::testing::AssertionFailure()
                   << "byte " << i << " after the text was overwritten with '" << buffer.bytes[i]
                   << "'";
        }
    }
    return ::testing::AssertionSuccess();
}

struct FloatCase {
    float value;
    const char* expected;
};

TEST(Float2String, WritesEightPlacesWithTruncatedFractionDigits) {
    const FloatCase cases[] = {
        {0.0f, "0.000000"},
        {1.0f, "1.000000"},
        {0.5f, "0.500000"},
        {0.7f, "0.699999"}, // 0.699999988...: truncated, not rounded to 0.700000
        {12.5f, "12.50000"},
        {-0.25f, "-0.25000"},
        {-6.0205999f, "-6.02059"}, // the sign takes one of the eight places
        {100.0f, "100.0000"},
        {1234.5678f, "1234.567"}, // 1234.56774902...; rounding would give 1234.568
        {3.0e-7f, "0.000000"},    // below the last place
        {-24.082399f, "-24.0823"},
    };
    for (const FloatCase& c : cases) {
        HostBuffer buffer;
        AudioEffect::float2string(c.value, buffer.bytes);
        EXPECT_TRUE(holdsExactly(buffer, c.expected)) << "value " << c.value;
    }
}

TEST(Float2String, DropsLeadingDigitsOfALongIntegerPart) {
    const FloatCase cases[] = {
        {12345678.0f, "2345678."},
        {-1234567.0f, "-234567."},
        {99999992.0f, "9999992."}, // the largest float below 100000000
        {-9999999.0f, "-999999."},
        {1234567.0f, "1234567."}, // seven digits and the point fill the places exactly
    };
    for (const FloatCase& c : cases) {
        HostBuffer buffer;
        AudioEffect::float2string(c.value, buffer.bytes);
        EXPECT_TRUE(holdsExactly(buffer, c.expected)) << "value " << c.value;
    }
}

TEST(Float2String, LeavesTheBufferAsItWasForValuesTooLargeToShow) {
    const float values[] = {
        100000000.0f,
        1.5e9f,
        -10000000.0f,
        -1.0e12f,
        std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::quiet_NaN(),
    };
    for (float value : values) {
        HostBuffer buffer(kPreviousText);
        AudioEffect::float2string(value, buffer.bytes);
        EXPECT_TRUE(holdsExactly(buffer, kPreviousText)) << "value " << value;
    }
}

TEST(DB2String, WritesTwentyLog10OfTheGainAsFloat2StringDoes) {
    const FloatCase cases[] = {
        {1.0f, "0.000000"},    {0.5f, "-6.02059"},  {0.0625f, "-24.0823"}, {0.6561f, "-3.66059"},
        {0.0001f, "-80.0000"}, {1e-9f, "-180.000"}, {2.0f, "6.020599"},
    };
    for (const FloatCase& c : cases) {
        HostBuffer buffer;
        AudioEffect::dB2string(c.value, buffer.bytes);
        EXPECT_TRUE(holdsExactly(buffer, c.expected)) << "gain " << c.value;
    }
}

TEST(DB2String, WritesMinusInfinityForAGainOfZeroOrLess) {
    for (float gain : {0.0f, -0.0f, -1.0f}) {
        HostBuffer buffer;
        AudioEffect::dB2string(gain, buffer.bytes);
        EXPECT_TRUE(holdsExactly(buffer, "-oo")) << "gain " << gain;
    }
}

struct LongCase {
    long value;
    const char* expected;
};

TEST(Long2String, RightAlignsInSevenPlacesAndCutsToEight) {
    const LongCase cases[] = {
        {0, "      0"},
        {5, "      5"},
        {30, "     30"},
        {-5, "     -5"},
        {1234567, "1234567"},
        {12345678, "12345678"}, // wider than seven places: no padding, no
                                // cut
        {99999999, "99999999"}, // the largest value still written as digits
        {-1234567, "-1234567"},
        {-123456789, "-1234567"}, // cut to eight characters; negatives are
                                  // never "Huge!"
    };
    for (const LongCase& c : cases) {
        HostBuffer buffer;
        AudioEffect::long2string(c.value, buffer.bytes);
        EXPECT_TRUE(holdsExactly(buffer, c.expected)) << "value " << c.value;
    }
}

TEST(Long2String, WritesHugeFromOneHundredMillionUp) {
    for (long value : {100000000L, 2000000000L, std::numeric_limits<long>::max()}) {
        HostBuffer buffer;
        AudioEffect::long2string(value, buffer.bytes);
        EXPECT_TRUE(holdsExactly(buffer, "Huge!")) << "value " << value;
    }
}

TEST(SampleTexts, ConvertAPeriodInSamplesToHertzAndACountToMilliseconds) {
    constexpr float kRate = 44100.0f;
    struct SampleCase {
        bool hertz;
        float samples;
        const char* expected;
    };
    const SampleCase cases[] = {
        {true, 100.0f, "441.0000"}, // 44100 / 100
        {true, 44100.0f, "1.000000"},
        {true, 0.0f, "0.000000"},    // a zero period shows 0 Hz rather than dividing by zero
        {false, 441.0f, "10.00000"}, // 441 * 1000 / 44100
        {false, 22050.0f, "500.0000"},
    };
    for (const SampleCase& c : cases) {
        HostBuffer buffer;
        if (c.hertz) {
            plinkwell::hz2string(c.samples, kRate, buffer.bytes);
        } else {
            plinkwell::ms2string(c.samples, kRate, buffer.bytes);
        }
        EXPECT_TRUE(holdsExactly(buffer, c.expected))
            << (c.hertz ? "hz2string " : "ms2string ") << c.samples;
    }
}

TEST(SampleTexts, UseTheEffectsCurrentSampleRate) {
    AudioEffectX effect(nullptr, 1, 1);
    effect.setSampleRate(48000.0f);
    HostBuffer hertz;
    effect.Hz2string(480.0f, hertz.bytes);
    EXPECT_TRUE(holdsExactly(hertz, "100.0000"));
    HostBuffer milliseconds;
    effect.ms2string(4800.0f, milliseconds.bytes);
    EXPECT_TRUE(holdsExactly(milliseconds, "100.0000"));
}

} // namespace
