// The body filter under a moving warp. Held still, the warped lattice is a stable filter
// whose magnitude response is the unwarped one stretched along the frequency axis, so its
// level is what a note with that warp reaches. Moving, it may add the transient of the
// change, but not grow: a moving warp's output stays within movingWarpBound times the
// loudest of the same input and morph with the warp held at the start, the middle and the
// end of the range it covers. Measured over the sweeps below, moving warps (ramps of any
// speed, warp LFOs up to 200 Hz and full depth, with "Quality" on and off) reach 2.9 times
// that level, and the instrument's chords under a full-depth 200 Hz warp LFO, whose
// sidebands a held warp does not have, 3.7 times (tests/engine/InstrumentMovingWarpTest.cpp);
// the bound leaves twice the larger. The stale coefficients that used to run with a warp
// they were not derived for reached 27 times it on program 0's note, and 75 times (1347
// against 18) on the instrument's chord.

#include "dsp/BodyFilter.h"
#include "dsp/BodyTables.h"
#include "dsp/RandomCoefficients.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

using plinkwell::bodyCoefficientCount;
using plinkwell::BodyFilter;
using plinkwell::bodyTables;
using plinkwell::fillRandomCoefficients;

namespace {

constexpr int capacity = 30;
constexpr double movingWarpBound = 8.0;
constexpr double lowestWarp = 0.0001; // the voice keeps the warp within these
constexpr double highestWarp = 0.999;
constexpr int intervalNormal = 8; // "Quality" off
constexpr int intervalHigh = 1;

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLINKWELL_TEST_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLINKWELL_TEST_UNDER_SANITIZER 1
#endif
#ifdef PLINKWELL_TEST_UNDER_SANITIZER
constexpr int sweepSeeds = 1000; // the release suite runs all 10000
#else
constexpr int sweepSeeds = 10000;
#endif

// A small generator of its own, so that the sweep is the same with every standard library.
struct Draws {
    std::uint32_t state;
    double next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    }
};

// One note's body: its two sets, order and update interval, the input (a noise burst, as
// a pluck gives it), the morph (the filter envelope's attack) and the warp per sample.
struct BodyRun {
    std::array<double, capacity> setA{};
    std::array<double, capacity> setB{};
    int order = capacity;
    int interval = intervalNormal;
    int attack = 1;
    std::vector<double> warp = std::vector<double>(frames);

    static constexpr int frames = 1024;
    static constexpr int burst = 256;

    // The output's peak with the warp per sample; infinity when it is not finite.
    double peak(const std::vector<double>& warps) const {
        BodyFilter filter(capacity);
        filter.setOrder(order);
        filter.setUpdateInterval(interval);
        filter.loadCoefficients(setA.data(), capacity, true);
        filter.loadCoefficients(setB.data(), capacity, false);
        // As a note start: coefficients for the parameter's warp, the first tick refreshes.
        filter.computeCoefficients(warps.back(), 1.0, 1e-7);
        filter.refreshAtNextTick();
        Draws noise{12345};
        double loudest = 0.0;
        for (int n = 0; n < frames; ++n) {
            const double input = n < burst ? noise.next() - 0.5 : 0.0;
            const double morph = n < attack ? static_cast<double>(n) / attack : 1.0;
            const double y = filter.tick(input, warps[static_cast<std::size_t>(n)], morph);
            if (!std::isfinite(y))
                return INFINITY;
            loudest = std::max(loudest, std::fabs(y));
        }
        return loudest;
    }
    double movingPeak() const { return peak(warp); }
    // The loudest with the warp held at the start, middle and end of the range it covers.
    double heldPeak() const {
        const auto [low, high] = std::minmax_element(warp.begin(), warp.end());
        double loudest = 0.0;
        for (const double at : {*low, 0.5 * (*low + *high), *high})
            loudest = std::max(loudest, peak(std::vector<double>(frames, at)));
        return loudest;
    }

    void ramp(double from, double to, int length) {
        for (int n = 0; n < frames; ++n)
            warp[static_cast<std::size_t>(n)] = n < length ? from + (to - from) * n / length : to;
    }
    // A triangle warp LFO around a centre, kept within the voice's range.
    void lfo(double centre, double depth, double hz) {
        for (int n = 0; n < frames; ++n) {
            const double phase = std::fmod(n * hz / 44100.0, 1.0);
            const double triangle = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
            warp[static_cast<std::size_t>(n)] =
                std::clamp(centre + triangle * depth, lowestWarp, highestWarp);
        }
    }
};

// The orders of the factory programs' "Flt. Ord" values.
constexpr int factoryOrders[] = {22, 8, 19, 19, 30, 1, 10, 12};
constexpr int sorbiel = 4;
// "t-Random" seeds are the sample clock at note start plus 1 for set A ("BdyType1"), plus 0
// for set B; the sweeps take clocks from here on.
constexpr std::uint32_t firstClock = 220000;

::testing::AssertionResult withinBound(const BodyRun& run, std::uint32_t clock) {
    const double moving = run.movingPeak();
    const double held = run.heldPeak();
    if (moving <= movingWarpBound * held)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "clock " << clock << ", order " << run.order << ", interval " << run.interval
           << ", warp " << run.warp.front() << " .. " << run.warp.back() << ": peak " << moving
           << " where held warps reach " << held;
}

} // namespace

// Program 0's note ("t-Random" over "Sorbiel", order 22, "Quality" off) while "Warp" ramps
// from 0.25 to its value over a 512-frame block, at 10000 sample clocks. Clock 224253 is the
// one whose set the stale coefficients made grow 1.08 times per sample.
TEST(BodyFilterMovingWarp, ProgramZerosNoteUnderAWarpRampStaysWithinWhatHeldWarpsReach) {
    for (int i = 0; i < sweepSeeds; ++i) {
        const std::uint32_t clock = firstClock + static_cast<std::uint32_t>(i);
        BodyRun run;
        fillRandomCoefficients(run.setA.data(), clock + 1u, capacity);
        std::copy_n(bodyTables[sorbiel], bodyCoefficientCount, run.setB.begin());
        run.order = 22;
        run.interval = intervalNormal;
        run.attack = 3760; // 16 * 0.27^4 s
        run.ramp(0.25, 0.791955292, 512);
        ASSERT_TRUE(withinBound(run, clock));
    }
}

// Every kind of note at 10000 clocks: a "t-Random" set A against each built-in row or a
// second "t-Random" set, the factory orders, both update intervals, warp ramps of any range
// and speed (up to and past the speed that refreshes out of turn) and warp LFOs of any
// depth and rate.
TEST(BodyFilterMovingWarp, RampsAndWarpLfosStayWithinWhatHeldWarpsReachForEverySeed) {
    Draws draw{777};
    constexpr int rowChoices = 10; // the nine rows or a second random set
    for (int i = 0; i < sweepSeeds; ++i) {
        const std::uint32_t clock = firstClock + static_cast<std::uint32_t>(i);
        BodyRun run;
        fillRandomCoefficients(run.setA.data(), clock + 1u, capacity);
        const int row = i % rowChoices;
        if (row < 9)
            std::copy_n(bodyTables[row], bodyCoefficientCount, run.setB.begin());
        else
            fillRandomCoefficients(run.setB.data(), clock, capacity);
        run.order = factoryOrders[(i / rowChoices) % std::size(factoryOrders)];
        run.interval = (i / 2) % 2 == 0 ? intervalNormal : intervalHigh;
        run.attack = 1 + static_cast<int>(draw.next() * 8000.0);
        const double from = lowestWarp + draw.next() * (highestWarp - lowestWarp);
        const double to = lowestWarp + draw.next() * (highestWarp - lowestWarp);
        if (i % 2 == 0) {
            run.ramp(from, to, 1 + static_cast<int>(draw.next() * BodyRun::frames));
        } else {
            // 0.1 Hz .. 200 Hz, as "LFO Wrp. Frq" reaches; depth up to "LFO Wrp. Amp" 1.
            const double hz = 0.1 * std::pow(2000.0, draw.next());
            run.lfo(from, 0.5 * draw.next(), hz);
        }
        ASSERT_TRUE(withinBound(run, clock));
    }
}

// With "Quality" off a tick between refreshes used to pair its own warp with the sigma,
// normaliser and coefficients of the latest refresh; within the 2% drift of sigma that does
// not refresh out of turn, the seven stale ticks rang up to 1.34 times louder than the
// filter they were derived for. They now run that filter: a drifted warp rings exactly as
// the warp of the refresh does until the next refresh.
TEST(BodyFilterMovingWarp, StaleTicksRingAsTheFilterOfTheirRefreshWithinTheDriftTolerance) {
    struct Set {
        const char* name;
        std::array<double, capacity> values;
    };
    std::vector<Set> sets;
    for (int row = 1; row < 9; ++row) {
        Set set{"built-in row", {}};
        std::copy_n(bodyTables[row], bodyCoefficientCount, set.values.begin());
        sets.push_back(set);
    }
    for (const std::uint32_t seed : {224254u, 226900u, 1u, 77777u}) {
        Set set{"t-Random", {}};
        fillRandomCoefficients(set.values.data(), seed, capacity);
        sets.push_back(set);
    }
    for (const Set& set : sets) {
        for (const int order : {8, 22, 30}) {
            for (const double warp : {0.3, 0.6, 0.8, 0.95}) {
                // sigma 1.9% below the refresh's: not far enough to refresh out of turn.
                const double drifted = std::sqrt(1.0 - 0.981 * (1.0 - warp * warp));
                BodyFilter held(capacity);
                BodyFilter moved(capacity);
                double heldEnergy = 0.0;
                double movedEnergy = 0.0;
                for (BodyFilter* f : {&held, &moved}) {
                    f->setOrder(order);
                    f->setUpdateInterval(intervalNormal);
                    f->loadCoefficients(set.values.data(), capacity, true);
                    f->loadCoefficients(set.values.data(), capacity, false);
                    Draws noise{99};
                    // Rings up at the warp of every refresh; tick 64 refreshes by its count.
                    for (int n = 0; n <= 64; ++n)
                        f->tick(n < 64 ? noise.next() - 0.5 : 0.0, warp, 0.0);
                    const double lambda = f == &held ? warp : drifted;
                    double& energy = f == &held ? heldEnergy : movedEnergy;
                    for (int n = 65; n < 72; ++n) {
                        const double y = f->tick(0.0, lambda, 0.0);
                        energy += y * y;
                    }
                }
                ASSERT_EQ(moved.sigma(), 1.0 - warp * warp) << "the drift refreshed out of turn";
                EXPECT_LE(movedEnergy, heldEnergy)
                    << set.name << ", order " << order << ", warp " << warp << " drifted to "
                    << drifted << ": " << std::sqrt(movedEnergy / heldEnergy)
                    << " times the level of the refresh's filter";
            }
        }
    }
}
