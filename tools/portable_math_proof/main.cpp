// Checks the engine's own maths functions (common/PortableMath.h) on every argument the
// instrument can form, where the unit tests take a fine sample of them. Run by hand (about
// a minute and a half on 16 threads); prints one line per claim and exits 1 if one fails.
//   - sin: correctly rounded, against the x87 long double sine, for every float from 0 to
//     7 (the plucks' phases lie within one cycle, 0..2 pi);
//   - exp2: correctly rounded for every float from -8 to 0 (the noise depth's arguments);
//   - the detune ratio of "Detune B" for every float value 0..1, and the volume's decibels
//     for every float value 0..1: the same bits as glibc's pow and log10 gave;
//   - and, for the record, how many of those sines and powers of two glibc's sinf and exp2f
//     round otherwise.

#include "common/PortableMath.h"
#include "engine/NoteFrequencies.h"
#include "engine/ParameterFormulas.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using plinkwell::portable::exp2;
using plinkwell::portable::sin;

std::uint32_t bitsOf(float x) {
    return std::bit_cast<std::uint32_t>(x);
}

// Counts the floats between two bit patterns (inclusive, either order) for which `differs`
// holds, on all hardware threads.
template <class Predicate>
long countFloats(std::uint32_t from, std::uint32_t to, Predicate differs) {
    const std::uint32_t low = std::min(from, to), high = std::max(from, to);
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<long> total{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            long count = 0;
            for (std::uint64_t b = low + t; b <= high; b += threads)
                count += differs(std::bit_cast<float>(static_cast<std::uint32_t>(b)));
            total += count;
        });
    for (auto& worker : workers)
        worker.join();
    return total;
}

// True when `result` is neither the float nearest to `exact` nor, for an exact value
// within 2^-50 of a halfway point, the other neighbour.
bool misrounded(float result, long double exact) {
    const float nearest = static_cast<float>(exact);
    if (bitsOf(result) == bitsOf(nearest))
        return false;
    const long double gap = std::fabs(static_cast<long double>(result) - exact) -
                            std::fabs(static_cast<long double>(nearest) - exact);
    return gap > std::fabs(exact) * 0x1p-50L;
}

int failures = 0;

void report(const char* claim, long exceptions, bool mustBeZero = true) {
    std::printf("%-72s %ld\n", claim, exceptions);
    if (mustBeZero && exceptions != 0)
        ++failures;
}

} // namespace

int main() {
    const std::uint32_t zero = bitsOf(0.0f), seven = bitsOf(7.0f), one = bitsOf(1.0f);
    const std::uint32_t minusZero = bitsOf(-0.0f), minusEight = bitsOf(-8.0f);

    report("sin, floats 0..7, misrounded:", countFloats(zero, seven, [](float x) {
               return misrounded(sin(x), std::sin(static_cast<long double>(x)));
           }));
    report("exp2, floats -8..0, misrounded:", countFloats(minusZero, minusEight, [](float x) {
               return misrounded(exp2(x), std::exp2(static_cast<long double>(x)));
           }));
    report("Detune B ratio, every value 0..1, differing from glibc's pow:",
           countFloats(zero, one, [](float v) {
               return bitsOf(plinkwell::formula::detuneRatio(v)) !=
                      bitsOf(static_cast<float>(
                          std::pow(plinkwell::oneCent, 1200.0 * static_cast<double>(v))));
           }));
    report("Volume in dB, every value 0..1, differing from glibc's log10:",
           countFloats(zero, one, [](float v) {
               const double gain = static_cast<double>(plinkwell::formula::outputGain(v));
               if (!(gain > 0.0))
                   return false;
               return bitsOf(static_cast<float>(20.0 * plinkwell::portable::log10(gain))) !=
                      bitsOf(static_cast<float>(20.0 * std::log10(gain)));
           }));
    report("(glibc's sinf, floats 0..7, differing from the correctly rounded sine:)",
           countFloats(zero, seven, [](float x) { return bitsOf(std::sin(x)) != bitsOf(sin(x)); }),
           false);
    report("(glibc's exp2f, noise depths of every value 0..1, differing:)",
           countFloats(zero, one,
                       [](float v) {
                           const float x = -8.0f * (1.0f - v);
                           return bitsOf(std::exp2(x)) != bitsOf(exp2(x));
                       }),
           false);
    return failures == 0 ? 0 : 1;
}
