#include "common/ValueText.h"

#include "common/PortableMath.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace plinkwell {
namespace {

// From this value up long2string gives up on digits.
constexpr long kHugeLong = 100000000;
constexpr char kHugeText[] = "Huge!";
constexpr char kMinusInfinityText[] = "-oo";

// Beyond these magnitudes float2string leaves the caller's text alone: a positive number
// has eight places for its digits, a negative one seven beside its sign.
constexpr double kLargestPositive = 99999999.0;
constexpr double kLargestNegativeMagnitude = 9999999.0;

constexpr double kPowersOfTen[] = {1.0, 10.0, 100.0, 1000.0, 1e4, 1e5, 1e6, 1e7, 1e8};

constexpr double kDecibelsPerDecade = 20.0;
constexpr float kMillisecondsPerSecond = 1000.0f;

void copyText(const char* source, char* text) {
    std::memcpy(text, source, std::strlen(source) + 1);
}

} // namespace

void long2string(long value, char* text) {
    if (value >= kHugeLong) {
        copyText(kHugeText, text);
        return;
    }
    // Room for the widest long in any data model; the cut to eight places comes after.
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%7ld", value);
    formatted[kValueTextLength] = '\0';
    copyText(formatted, text);
}

void float2string(float value, char* text) {
    double magnitude = value; // the digits come from the value widened to double
    if (std::isnan(magnitude)) {
        return; // no digits to show; converting it to an integer would be undefined
    }
    const bool negative = magnitude < 0.0;
    int length = 0; // characters of the text so far, sign included
    if (negative) {
        magnitude = -magnitude;
        length = 1;
        if (magnitude > kLargestNegativeMagnitude) {
            return;
        }
    } else if (magnitude > kLargestPositive) {
        return;
    }

    long long whole = static_cast<long long>(magnitude);
    const double fraction = magnitude - static_cast<double>(whole);

    // Integer digits from the ones upward; the point and the ones digit always fit, and
    // the higher digits only while the text stays within its eight places.
    char integerDigits[kValueTextLength];
    int integerCount = 0;
    integerDigits[integerCount++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
    length += 2;
    while (whole > 0 && length < kValueTextLength) {
        integerDigits[integerCount++] = static_cast<char>('0' + whole % 10);
        whole /= 10;
        ++length;
    }

    char result[kValueTextLength + 1];
    int position = 0;
    if (negative) {
        result[position++] = '-';
    }
    while (integerCount > 0) {
        result[position++] = integerDigits[--integerCount];
    }
    result[position++] = '.';

    // The remaining places take the fraction scaled up and truncated, with leading zeros.
    const int fractionCount = kValueTextLength - position;
    if (fractionCount > 0) {
        long long scaled = static_cast<long long>(fraction * kPowersOfTen[fractionCount]);
        for (int digit = fractionCount - 1; digit >= 0; --digit) {
            result[position + digit] = static_cast<char>('0' + scaled % 10);
            scaled /= 10;
        }
        position += fractionCount;
    }
    result[position] = '\0';
    copyText(result, text);
}

void dB2string(float gain, char* text) {
    if (gain <= 0.0f) {
        copyText(kMinusInfinityText, text);
        return;
    }
    float2string(
        static_cast<float>(kDecibelsPerDecade * portable::log10(static_cast<double>(gain))), text);
}

void hz2string(float samples, float sampleRate, char* text) {
    float2string(samples == 0.0f ? 0.0f : sampleRate / samples, text);
}

void ms2string(float samples, float sampleRate, char* text) {
    float2string(samples * kMillisecondsPerSecond / sampleRate, text);
}

} // namespace plinkwell
