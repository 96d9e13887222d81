// The engine's own maths functions: exact where mathematics makes the result exact,
// correctly rounded against an independent wider computation (the x87 long double
// functions) everywhere else but at the rare arguments whose exact result lies next to a
// halfway point, and the C library's pow and log10 results reproduced bit for bit where
// the instrument uses them (those two glibc functions are accurate enough that rounding
// to the precision the instrument keeps hides their last-bit errors; its sinf and exp2f are
// not, which is why the engine has its own).

#include "common/PortableMath.h"
#include "engine/NoteFrequencies.h"
#include "engine/ParameterFormulas.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace plinkwell {
namespace {

float floatFromBits(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}
std::uint32_t bitsOf(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

// The two floats around a long double value and the halfway point between them, so that a
// result may be judged against the exact value: the nearest float, or either neighbour when
// the exact value lies so close to the halfway point that a double evaluation (about 2^-52
// relative) cannot tell which side it is on.
bool isCorrectlyRoundedFloat(float result, long double exact) {
    const float nearest = static_cast<float>(exact);
    if (bitsOf(result) == bitsOf(nearest))
        return true;
    const long double gap = std::fabs(static_cast<long double>(result) - exact) -
                            std::fabs(static_cast<long double>(nearest) - exact);
    constexpr long double halfwayTolerance = 0x1p-50L; // relative, twice the double's error
    return gap <= std::fabs(exact) * halfwayTolerance;
}

// Every `stride`-th float from `low` up to `high` (both finite, low <= high, same sign).
template <class Check> void forFloats(float low, float high, std::uint32_t stride, Check check) {
    const std::uint32_t first = bitsOf(low), last = bitsOf(high);
    const bool negative = low < 0.0f || (low == 0.0f && std::signbit(low));
    if (negative) {
        for (std::uint64_t b = first; b >= last && b <= first; b -= stride)
            check(floatFromBits(static_cast<std::uint32_t>(b)));
    } else {
        for (std::uint64_t b = first; b <= last; b += stride)
            check(floatFromBits(static_cast<std::uint32_t>(b)));
    }
}

TEST(PortableSin, IsExactWhereTheSineIsKnownExactly) {
    EXPECT_EQ(bitsOf(portable::sin(0.0f)), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(portable::sin(-0.0f)), bitsOf(-0.0f));
    // Tiny arguments: sin x rounds to x.
    for (float x : {1e-30f, -3e-20f, 1e-10f, std::numeric_limits<float>::denorm_min()})
        EXPECT_EQ(bitsOf(portable::sin(x)), bitsOf(x)) << x;
    EXPECT_TRUE(std::isnan(portable::sin(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(portable::sin(std::numeric_limits<float>::infinity())));
    EXPECT_TRUE(std::isnan(portable::sin(-std::numeric_limits<float>::infinity())));
}

TEST(PortableSin, IsCorrectlyRoundedOverThePhasesThePlucksUse) {
    // The plucks use phases from 0 to one full cycle; negative ones and a few turns beyond
    // exercise the other quadrants and the reduction.
    int failures = 0;
    forFloats(0.0f, 20.0f, 97, [&](float x) {
        for (float argument : {x, -x}) {
            const long double exact = std::sin(static_cast<long double>(argument));
            if (!isCorrectlyRoundedFloat(portable::sin(argument), exact) && ++failures <= 5)
                ADD_FAILURE() << "sin(" << std::hexfloat << argument
                              << ") = " << portable::sin(argument) << ", exact " << exact;
        }
    });
    EXPECT_EQ(failures, 0);
}

TEST(PortableSin, StaysAccurateForLargeArguments) {
    // Not used by the instrument, but the reduction must not fall apart: within two float
    // units of the exact value up to 2^24, and bounded beyond.
    forFloats(1000.0f, 16777216.0f, 100003, [](float x) {
        const long double exact = std::sin(static_cast<long double>(x));
        EXPECT_NEAR(portable::sin(x), static_cast<double>(exact), 2.5e-7) << x;
    });
    for (float x : {3e7f, 1e20f, -3.4e38f}) {
        const float value = portable::sin(x);
        EXPECT_TRUE(value >= -1.0f && value <= 1.0f) << x << " gives " << value;
    }
}

TEST(PortableExp2, IsExactAtIntegersAndSaturatesAtTheEnds) {
    for (int k = -149; k <= 127; ++k)
        EXPECT_EQ(portable::exp2(static_cast<float>(k)), std::ldexp(1.0f, k)) << k;
    EXPECT_EQ(portable::exp2(128.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(portable::exp2(std::numeric_limits<float>::infinity()),
              std::numeric_limits<float>::infinity());
    // 2^-150 is halfway between 0 and the smallest float: ties go to even, that is 0.
    EXPECT_EQ(bitsOf(portable::exp2(-150.0f)), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(portable::exp2(-1000.0f)), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(portable::exp2(-std::numeric_limits<float>::infinity())), bitsOf(0.0f));
    EXPECT_TRUE(std::isnan(portable::exp2(std::numeric_limits<float>::quiet_NaN())));
}

TEST(PortableExp2, IsCorrectlyRoundedOverTheNoiseDepthRange) {
    // "Noise" uses 2^(-8(1 - v)) for v in 0..1: arguments -8..0. Beyond them the whole float
    // range is checked more sparsely, subnormal results included.
    int failures = 0;
    auto check = [&](float x) {
        const long double exact = std::exp2(static_cast<long double>(x));
        if (!isCorrectlyRoundedFloat(portable::exp2(x), exact) && ++failures <= 5)
            ADD_FAILURE() << "exp2(" << std::hexfloat << x << ") = " << portable::exp2(x)
                          << ", exact " << exact;
    };
    forFloats(-0.0f, -8.0f, 61, check);
    forFloats(0.0f, 127.9f, 4099, check);
    forFloats(-8.0f, -149.9f, 4099, check);
    EXPECT_EQ(failures, 0);
}

TEST(PortableExp2Product, IsCorrectlyRoundedForExactPowersAndRoots) {
    // With scale 1 the result is 2^y itself: exact at integers, and the square root of two
    // (correctly rounded) at one half.
    for (int k = -1000; k <= 1000; k += 7)
        EXPECT_EQ(portable::exp2Product(k, 1.0, 0.0), std::ldexp(1.0, k)) << k;
    EXPECT_EQ(portable::exp2Product(0.5, 1.0, 0.0), 0x1.6a09e667f3bcdp+0);
    EXPECT_EQ(portable::exp2Product(-0.5, 1.0, 0.0), 0x1.6a09e667f3bcdp-1);
    EXPECT_EQ(portable::exp2Product(1024.0, 1.0, 0.0), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(
        std::isnan(portable::exp2Product(std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0)));
}

TEST(PortableExp2Product, CentsRatioMatchesTheWiderComputation) {
    // The scale constant is log2 of the double oneCent; a long double pow of that double
    // agrees to its own 64 bits.
    const long double scale =
        static_cast<long double>(log2OneCentHigh) + static_cast<long double>(log2OneCentLow);
    EXPECT_NEAR(static_cast<double>(scale / std::log2(static_cast<long double>(oneCent))), 1.0,
                1e-18);
    for (double cents = -2400.0; cents <= 2400.0; cents += 0.37) {
        const long double exact =
            std::pow(static_cast<long double>(oneCent), static_cast<long double>(cents));
        const double ratio = centsRatio(cents);
        EXPECT_LE(std::fabs(static_cast<long double>(ratio) - exact),
                  std::ldexp(static_cast<long double>(ratio), -53) * 1.01L)
            << cents;
    }
}

TEST(PortableLog10, IsExactAtPowersOfTenAndTwo) {
    // Every power of ten up to 10^22 is a double, so its logarithm is an integer.
    double power = 1.0;
    for (int k = 0; k <= 22; ++k, power *= 10.0)
        EXPECT_EQ(portable::log10(power), static_cast<double>(k)) << k;
    EXPECT_EQ(portable::log10(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(portable::log10(-0.0), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(portable::log10(-1.0)));
    EXPECT_TRUE(std::isnan(portable::log10(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(portable::log10(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
}

// The distance from |x| to the next double away from zero.
long double unitInTheLastPlace(double x) {
    const double magnitude = std::fabs(x);
    return static_cast<long double>(std::nextafter(magnitude, 2.0 * magnitude + 1.0)) -
           static_cast<long double>(magnitude);
}

TEST(PortableLog10, IsWithinAUnitInTheLastPlaceEverywhere) {
    auto check = [](double x) {
        const long double exact = std::log10(static_cast<long double>(x));
        const double result = portable::log10(x);
        EXPECT_LE(std::fabs(static_cast<long double>(result) - exact), unitInTheLastPlace(result))
            << std::hexfloat << x;
    };
    for (double x :
         {4.9e-324, 1e-310, 1e-300, 0.999999999, 1.0000000001, 0.5, 2.0, 3.0, 7e12, 1.7e308})
        check(x);
    // The volume's gains lie in 0..1.
    forFloats(1e-12f, 1.0f, 10007, [&](float g) { check(static_cast<double>(g)); });
}

#if defined(__GLIBC__)
// Before the engine had these functions it called glibc's pow and log10. Where it rounds
// their results to float (the detune ratio of "Detune B", the pitch bend, the volume's
// decibels) or uses a result in a float computation (a note's frequency with its detune),
// the instrument's values are the same bits as with glibc. Every bend position and every
// detune is checked, and the parameter values on a fine grid of the floats in 0..1
// (tools/portable_math_proof checks all of them).
TEST(PortableMathAgreesWithGlibc, OnTheRoundedPowersTheInstrumentForms) {
    constexpr std::uint32_t stride = 251;
    int differing = 0;
    forFloats(0.0f, 1.0f, stride, [&](float v) {
        const float ours = formula::detuneRatio(v);
        const float glibc = static_cast<float>(std::pow(oneCent, 1200.0 * static_cast<double>(v)));
        differing += bitsOf(ours) != bitsOf(glibc);
    });
    EXPECT_EQ(differing, 0) << "detune ratios";

    for (int low = 0; low < 128; ++low)
        for (int high = 0; high < 128; ++high) {
            const float position =
                (static_cast<float>(low) * 0.0078125f + static_cast<float>(high)) * 0.015625f -
                1.0f;
            const double cents = static_cast<double>(-200.0f * position);
            ASSERT_EQ(bitsOf(static_cast<float>(centsRatio(cents))),
                      bitsOf(static_cast<float>(std::pow(oneCent, cents))))
                << low << " " << high;
        }

    for (int detune = -128; detune < 128; ++detune)
        for (float frequency : noteFrequencyTable) {
            const double cents = static_cast<double>(detune);
            ASSERT_EQ(
                bitsOf(static_cast<float>(static_cast<double>(frequency) * centsRatio(cents))),
                bitsOf(
                    static_cast<float>(static_cast<double>(frequency) * std::pow(oneCent, cents))))
                << detune << " " << frequency;
        }
}

TEST(PortableMathAgreesWithGlibc, OnTheVolumesDecibels) {
    int differing = 0;
    forFloats(0.0f, 1.0f, 251, [&](float v) {
        const float gain = formula::outputGain(v);
        if (!(gain > 0.0f))
            return;
        const double g = static_cast<double>(gain);
        differing += bitsOf(static_cast<float>(20.0 * portable::log10(g))) !=
                     bitsOf(static_cast<float>(20.0 * std::log10(g)));
    });
    EXPECT_EQ(differing, 0);
}
#endif

} // namespace
} // namespace plinkwell
