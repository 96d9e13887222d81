#include "dsp/BodyFilter.h"

#include "dsp/BodyTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using plinkwell::bodyCoefficientCount;
using plinkwell::BodyFilter;
using plinkwell::bodyTables;

namespace {

constexpr int capacity = 30;
// Round-off of a few dozen double operations on values of order 1.
constexpr double roundOff = 1e-13;
// Two recursions that order their operations differently drift apart by this much, relative
// to the response's peak, over a few hundred resonant samples.
constexpr double recursionRoundOff = 1e-12; // relative to the peak
// The neutral row keeps the filter this close to the identity for inputs of magnitude 1.
constexpr double neutralTolerance = 1e-11;

// A set of lattice coefficients with magnitudes below 0.9 and no pattern the filter could
// hide a fault behind.
std::array<double, capacity> testSet(double phase) {
    std::array<double, capacity> set{};
    for (int i = 0; i < capacity; ++i) {
        set[static_cast<std::size_t>(i)] = 0.85 * std::sin(1.9 * i + phase);
    }
    return set;
}

// A filter with both sets loaded, its order and gain set.
struct FilterFixture {
    BodyFilter filter{capacity};
    FilterFixture(const double* a, const double* b, int order, double gain) {
        filter.loadCoefficients(a, capacity, true);
        filter.loadCoefficients(b, capacity, false);
        filter.setOrder(order);
        filter.setGain(gain);
    }
};

// An input of magnitude up to 1 with a varied spectrum.
double testInput(int n) {
    return n == 0 ? 1.0 : std::sin(0.37 * n) * std::cos(0.011 * n * n);
}

} // namespace

TEST(BodyFilterConstruction, StartsZeroedWithUnitGainParityZeroAndNoTicks) {
    const BodyFilter filter(capacity);
    EXPECT_EQ(filter.capacity(), capacity);
    EXPECT_EQ(filter.gain(), 1.0);
    EXPECT_EQ(filter.parity(), 0);
    EXPECT_EQ(filter.tickCount(), 0u);
    EXPECT_GE(filter.updateInterval(), 1);
    EXPECT_GE(filter.order(), 1);
    EXPECT_LE(filter.order(), capacity);
    for (int i = 0; i < capacity; ++i) {
        EXPECT_EQ(filter.setA(i), 0.0) << "set A element " << i;
        EXPECT_EQ(filter.setB(i), 0.0) << "set B element " << i;
        EXPECT_EQ(filter.coefficient(i), 0.0) << "coefficient " << i;
        EXPECT_EQ(filter.state(0, i), 0.0) << "state 0 element " << i;
        EXPECT_EQ(filter.state(1, i), 0.0) << "state 1 element " << i;
    }
}

TEST(BodyFilterSettings, OrderIsClampedToOneThroughCapacity) {
    struct Case {
        int requested;
        int expected;
    };
    const Case cases[] = {{-7, 1}, {0, 1}, {1, 1}, {17, 17}, {30, 30}, {31, 30}, {1000, 30}};
    for (const Case& c : cases) {
        BodyFilter filter(capacity);
        filter.setOrder(c.requested);
        EXPECT_EQ(filter.order(), c.expected) << "setOrder(" << c.requested << ")";
    }
}

TEST(BodyFilterSettings, AnOrderRequestBelowOneStillComputesOneSection) {
    // The no-section case (norm 1 without coefficients) cannot be reached: an order of 0
    // becomes 1, whose normaliser is 1 / (1 + lambda k0).
    const std::array<double, capacity> a = testSet(0.4);
    FilterFixture f(a.data(), a.data(), 0, 1.0);
    const double lambda = 0.6;
    f.filter.computeCoefficients(lambda, 1.0, 0.0);
    EXPECT_NEAR(f.filter.norm(), 1.0 / (1.0 + lambda * a[0]), roundOff);
}

TEST(BodyFilterSettings, UpdateIntervalIsClampedToAtLeastOne) {
    struct Case {
        int requested;
        int expected;
    };
    const Case cases[] = {{-3, 1}, {0, 1}, {1, 1}, {8, 8}, {5, 5}};
    for (const Case& c : cases) {
        BodyFilter filter(capacity);
        filter.setUpdateInterval(c.requested);
        EXPECT_EQ(filter.updateInterval(), c.expected)
            << "setUpdateInterval(" << c.requested << ")";
    }
}

TEST(BodyFilterLoading, CountFiveChangesOnlyTheFirstFiveElementsOfTheChosenSet) {
    const std::array<double, capacity> before = testSet(0.0);
    const std::array<double, capacity> incoming = testSet(2.0);
    for (const bool toSetA : {true, false}) {
        BodyFilter filter(capacity);
        filter.loadCoefficients(before.data(), capacity, true);
        filter.loadCoefficients(before.data(), capacity, false);
        filter.loadCoefficients(incoming.data(), 5, toSetA);
        for (int i = 0; i < capacity; ++i) {
            const double expected =
                i < 5 ? incoming[static_cast<std::size_t>(i)] : before[static_cast<std::size_t>(i)];
            EXPECT_EQ(toSetA ? filter.setA(i) : filter.setB(i), expected)
                << (toSetA ? "set A" : "set B") << " element " << i;
            EXPECT_EQ(toSetA ? filter.setB(i) : filter.setA(i), before[static_cast<std::size_t>(i)])
                << "the other set changed at element " << i;
        }
    }
}

TEST(BodyFilterLoading, CountsOfZeroOrLessCopyNothingAndLargeCountsStopAtTheCapacity) {
    const std::array<double, capacity> before = testSet(0.0);
    const std::array<double, capacity> incoming = testSet(1.0);
    for (const int count : {0, -1, -100}) {
        BodyFilter filter(capacity);
        filter.loadCoefficients(before.data(), capacity, true);
        filter.loadCoefficients(incoming.data(), count, true);
        for (int i = 0; i < capacity; ++i) {
            EXPECT_EQ(filter.setA(i), before[static_cast<std::size_t>(i)])
                << "count " << count << ", element " << i;
        }
    }
    // The source holds exactly capacity values; reading past them would be caught by the
    // address sanitizer.
    BodyFilter filter(capacity);
    filter.loadCoefficients(incoming.data(), 1000, false);
    for (int i = 0; i < capacity; ++i) {
        EXPECT_EQ(filter.setB(i), incoming[static_cast<std::size_t>(i)]) << "element " << i;
    }
}

TEST(BodyFilterCoefficients, MorphZeroGivesSetAOneGivesSetBAndHalfTheirMeanEachScaledByTheGain) {
    const std::array<double, capacity> a = testSet(0.0);
    const std::array<double, capacity> b = testSet(2.5);
    const double gain = 0.7;
    struct Case {
        double morph;
        double weightOfB;
    };
    for (const Case c : {Case{0.0, 0.0}, Case{1.0, 1.0}, Case{0.5, 0.5}}) {
        FilterFixture f(a.data(), b.data(), capacity, 1.0);
        f.filter.computeCoefficients(0.5, gain, c.morph);
        EXPECT_EQ(f.filter.gain(), gain);
        for (int i = 0; i < capacity; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const double expected =
                ((1.0 - c.weightOfB) * a[index] + c.weightOfB * b[index]) * gain;
            EXPECT_NEAR(f.filter.coefficient(i), expected, roundOff)
                << "morph " << c.morph << ", element " << i;
        }
    }
}

TEST(BodyFilterCoefficients, SigmaAndNormOfTwoSectionsMatchTheirClosedForms) {
    // With two sections the recursion gives S = -lambda k0 + (lambda^2 + lambda k0) k1.
    const double k0 = -0.62;
    const double k1 = 0.41;
    const double set[capacity] = {k0, k1};
    for (const double lambda : {0.0, 0.0001, 0.35, 0.8, 0.999}) {
        FilterFixture f(set, set, 2, 1.0);
        f.filter.computeCoefficients(lambda, 1.0, 0.0);
        const double s = -lambda * k0 + (lambda * lambda + lambda * k0) * k1;
        EXPECT_NEAR(f.filter.sigma(), 1.0 - lambda * lambda, roundOff) << "lambda " << lambda;
        EXPECT_NEAR(f.filter.norm(), 1.0 / (1.0 - s), roundOff) << "lambda " << lambda;
    }
}

TEST(BodyFilterResponse, ZeroGainPassesTheInputUnchanged) {
    const std::array<double, capacity> a = testSet(0.0);
    const std::array<double, capacity> b = testSet(1.3);
    FilterFixture f(a.data(), b.data(), capacity, 0.0);
    f.filter.computeCoefficients(0.7, 0.0, 0.0);
    EXPECT_EQ(f.filter.norm(), 1.0);
    for (int n = 0; n < 2000; ++n) {
        const double x = testInput(n);
        const double y = f.filter.tick(x, 0.3 + 0.0003 * n, std::fmod(0.001 * n, 1.0));
        ASSERT_EQ(y, x) << "sample " << n;
    }
}

TEST(BodyFilterResponse, OrderOneIsTheConstantGainOneOverOnePlusLambdaK0) {
    struct Case {
        double k0;
        double lambda;
        double gain;
        double morph;
    };
    const double setA[capacity] = {-0.93, 0.5};
    const double setB[capacity] = {0.6, -0.2};
    const Case cases[] = {{-0.93, 0.8, 1.0, 0.0},
                          {0.6, 0.8, 1.0, 1.0},
                          {-0.165, 0.3, 1.0, 0.5},
                          {-0.93 * 0.4, 0.999, 0.4, 0.0},
                          {0.6, 0.0001, 1.0, 1.0}};
    for (const Case& c : cases) {
        FilterFixture f(setA, setB, 1, c.gain);
        const double expectedGain = 1.0 / (1.0 + c.lambda * c.k0);
        for (int n = 0; n < 200; ++n) {
            const double x = testInput(n);
            const double y = f.filter.tick(x, c.lambda, c.morph);
            ASSERT_NEAR(y, x * expectedGain, roundOff * std::fabs(expectedGain))
                << "k0 " << c.k0 << ", lambda " << c.lambda << ", sample " << n;
        }
    }
}

TEST(BodyFilterResponse, OrderTwoWithoutWarpFollowsItsFirstOrderRecurrence) {
    // With lambda = 0 the sections are plain unit delays and two sections reduce to
    // y[n] = x[n] - k0 k1 y[n-1].
    struct Case {
        double k0;
        double k1;
    };
    for (const Case c : {Case{-0.9287, 0.7298}, Case{0.5, 0.5}, Case{0.99, -0.98}}) {
        const double set[capacity] = {c.k0, c.k1, 0.3, -0.4};
        FilterFixture f(set, set, 2, 1.0);
        double previous = 0.0;
        for (int n = 0; n < 500; ++n) {
            const double x = testInput(n);
            const double expected = x - c.k0 * c.k1 * previous;
            const double y = f.filter.tick(x, 0.0, 0.0);
            ASSERT_NEAR(y, expected, roundOff)
                << "k0 " << c.k0 << ", k1 " << c.k1 << ", sample " << n;
            previous = expected;
        }
    }
}

TEST(BodyFilterResponse, WithoutWarpEveryOrderIsTheAllPoleFilterOfItsLatticePolynomials) {
    // With lambda = 0 the sections are unit delays: forward and backward polynomials start at
    // F = 1, B = 0 and each section i turns them into F - k[i] z^-1 B and z^-1 B - k[i] F.
    // The output is x / (1 - sum over j >= 1 of k[j] z^-1 B_j), B_j being B after j sections.
    // The direct form of a high order is ill-conditioned, so the reference runs in extended
    // precision.
    constexpr int length = 400;
    const std::array<double, capacity> a = testSet(0.3);
    const std::array<double, capacity> b = testSet(1.1);
    const double gain = 0.9;
    const double morph = 0.25;
    for (const int order : {3, 4, 7, 16, 30}) {
        std::vector<double> k;
        for (int i = 0; i < order; ++i) {
            const auto index = static_cast<std::size_t>(i);
            k.push_back((a[index] + (b[index] - a[index]) * morph) * gain);
        }
        std::vector<long double> forward = {1.0};
        std::vector<long double> backward = {0.0};
        std::vector<long double> denominator(static_cast<std::size_t>(order + 1), 0.0);
        denominator[0] = 1.0;
        for (int j = 1; j < order; ++j) {
            const double kPrevious = k[static_cast<std::size_t>(j - 1)];
            std::vector<long double> nextForward(forward.size() + 1, 0.0);
            std::vector<long double> nextBackward(forward.size() + 1, 0.0);
            for (std::size_t d = 0; d < forward.size(); ++d) {
                nextForward[d] += forward[d];
                nextForward[d + 1] -= kPrevious * backward[d];
                nextBackward[d + 1] += backward[d];
                nextBackward[d] -= kPrevious * forward[d];
            }
            forward = nextForward;
            backward = nextBackward;
            for (std::size_t d = 0; d < backward.size() && d + 1 < denominator.size(); ++d) {
                denominator[d + 1] -= k[static_cast<std::size_t>(j)] * backward[d];
            }
        }
        std::vector<long double> expected(length, 0.0L);
        for (int n = 0; n < length; ++n) {
            long double value = n == 0 ? 1.0L : 0.0L;
            for (int d = 1; d <= order && d <= n; ++d) {
                value -= denominator[static_cast<std::size_t>(d)] *
                         expected[static_cast<std::size_t>(n - d)];
            }
            expected[static_cast<std::size_t>(n)] = value;
        }
        double largest = 0.0;
        for (long double h : expected) {
            largest = std::max(largest, static_cast<double>(std::fabs(h)));
        }
        FilterFixture f(a.data(), b.data(), order, gain);
        for (int n = 0; n < length; ++n) {
            const double y = f.filter.tick(n == 0 ? 1.0 : 0.0, 0.0, morph);
            ASSERT_NEAR(y, static_cast<double>(expected[static_cast<std::size_t>(n)]),
                        recursionRoundOff * largest)
                << "order " << order << ", sample " << n;
        }
    }
}

TEST(BodyFilterResponse, WarpedOrderTwoFollowsItsOneStateRecurrence) {
    // Two warped sections keep one state q: y = N (x + k1 sigma q) and the next
    // q = lambda q - (lambda + k0) y, N being 1 / (1 + lambda k0 - lambda^2 k1 - lambda k0 k1).
    struct Case {
        double k0;
        double k1;
        double lambda;
    };
    for (const Case c : {Case{-0.9287, 0.7298, 0.8}, Case{0.6, -0.5, 0.3}, Case{0.9, 0.9, 0.999}}) {
        const double set[capacity] = {c.k0, c.k1};
        FilterFixture f(set, set, 2, 1.0);
        const double sigma = 1.0 - c.lambda * c.lambda;
        const double norm =
            1.0 / (1.0 + c.lambda * c.k0 - c.lambda * c.lambda * c.k1 - c.lambda * c.k0 * c.k1);
        double q = 0.0;
        for (int n = 0; n < 500; ++n) {
            const double x = testInput(n);
            const double expected = norm * (x + c.k1 * sigma * q);
            q = c.lambda * q - (c.lambda + c.k0) * expected;
            const double y = f.filter.tick(x, c.lambda, 0.0);
            ASSERT_NEAR(y, expected, roundOff * 10.0) << "lambda " << c.lambda << ", sample " << n;
        }
    }
}

TEST(BodyFilterResponse, BothSetsNeutralIsTransparentForUnitInputs) {
    for (const double lambda : {0.0001, 0.5, 0.8, 0.999}) {
        for (const double gain : {1.0, 0.8}) {
            FilterFixture f(bodyTables[0], bodyTables[0], capacity, gain);
            for (int n = 0; n < 4000; ++n) {
                const double x = n % 3 == 0 ? 1.0 : (n % 3 == 1 ? -1.0 : testInput(n));
                const double y = f.filter.tick(x, lambda, 0.5);
                ASSERT_LT(std::fabs(y - x), neutralTolerance)
                    << "lambda " << lambda << ", gain " << gain << ", sample " << n;
            }
        }
    }
}

TEST(BodyFilterRefresh, IntervalEightMatchesIntervalOneOnceTheFirstRefreshHasRun) {
    const std::array<double, capacity> a = testSet(0.0);
    const std::array<double, capacity> b = testSet(2.0);
    FilterFixture every(a.data(), b.data(), 12, 0.9);
    FilterFixture eighth(a.data(), b.data(), 12, 0.9);
    eighth.filter.setUpdateInterval(8);
    // Ticks 0..2 at another morph and a warp close enough not to refresh out of turn
    // (silent, so the states stay zero) leave the interval-8 filter with coefficients that
    // stay stale until its counter reaches 8.
    for (int n = 0; n < 3; ++n) {
        every.filter.tick(0.0, 0.751, 0.9);
        eighth.filter.tick(0.0, 0.751, 0.9);
    }
    const double lambda = 0.75;
    const double morph = 0.3;
    bool differedWhileStale = false;
    for (int n = 3; n < 8; ++n) {
        const double x = testInput(n);
        differedWhileStale =
            every.filter.tick(x, lambda, morph) != eighth.filter.tick(x, lambda, morph) ||
            differedWhileStale;
    }
    EXPECT_TRUE(differedWhileStale) << "stale coefficients should change the output";

    // Tick 8 refreshes the interval-8 filter; from there on, with the same state, the two
    // filters agree exactly.
    every.filter.reset();
    eighth.filter.reset();
    for (int n = 8; n < 2000; ++n) {
        const double x = testInput(n);
        const double y1 = every.filter.tick(x, lambda, morph);
        const double y8 = eighth.filter.tick(x, lambda, morph);
        ASSERT_EQ(y1, y8) << "tick " << n;
    }
}

// Out of turn: a warp that moved so far that sigma = 1 - lambda^2 is more than 2% off the
// latest refresh's refreshes at once, so that the warp the ticks run with (the refresh's)
// never lags far behind the one asked for.
TEST(BodyFilterRefresh, AWarpThatMovedTooFarRefreshesOutOfTurn) {
    const std::array<double, capacity> a = testSet(0.0);
    const std::array<double, capacity> b = testSet(2.0);
    FilterFixture f(a.data(), b.data(), 12, 1.0);
    f.filter.setUpdateInterval(8);
    f.filter.computeCoefficients(0.5, 1.0, 0.0); // sigma 0.75
    f.filter.tick(0.0, 0.5, 0.0);                // tick 0 refreshes by its count
    struct Step {
        double lambda;
        double morph;
        bool refreshes;
    };
    const Step steps[] = {
        {0.5, 0.5, false},  // same warp, another morph: waits for its turn
        {0.51, 0.5, false}, // sigma 0.7399: 1.4% off
        {0.52, 0.5, true},  // sigma 0.7296: 2.8% off
        {0.52, 0.9, false}, // the new sigma is the reference now
        {0.999, 0.9, true}, // the jump
    };
    for (const Step& step : steps) {
        const double sigmaBefore = f.filter.sigma();
        const double kBefore = f.filter.coefficient(3);
        f.filter.tick(0.0, step.lambda, step.morph);
        if (step.refreshes) {
            EXPECT_EQ(f.filter.sigma(), 1.0 - step.lambda * step.lambda) << step.lambda;
            EXPECT_NEAR(f.filter.coefficient(3), a[3] + (b[3] - a[3]) * step.morph, roundOff)
                << step.lambda;
        } else {
            EXPECT_EQ(f.filter.sigma(), sigmaBefore) << step.lambda;
            EXPECT_EQ(f.filter.coefficient(3), kBefore) << step.lambda;
        }
    }
}

// A note start asks for the next tick to refresh whatever its count: the coefficients it
// derived for "Warp" and the starting morph do not fit the warp and morph the first tick
// uses, and until the next counted refresh (up to seven ticks) the lattice would grow.
TEST(BodyFilterRefresh, TheFirstTickAfterRefreshAtNextTickRefreshesAndOnlyThatOne) {
    const std::array<double, capacity> a = testSet(0.0);
    const std::array<double, capacity> b = testSet(2.0);
    FilterFixture f(a.data(), b.data(), 12, 1.0);
    f.filter.setUpdateInterval(8);
    f.filter.tick(0.0, 0.5, 0.0); // tick 0 refreshes by its count
    f.filter.tick(0.0, 0.5, 0.0);
    f.filter.computeCoefficients(0.5, 1.0, 1e-7);
    f.filter.refreshAtNextTick();
    f.filter.tick(0.0, 0.7, 0.2);
    EXPECT_EQ(f.filter.sigma(), 1.0 - 0.7 * 0.7);
    EXPECT_NEAR(f.filter.coefficient(3), a[3] + (b[3] - a[3]) * 0.2, roundOff);
    f.filter.tick(0.0, 0.7, 0.4); // tick 3: stale again until tick 8
    EXPECT_NEAR(f.filter.coefficient(3), a[3] + (b[3] - a[3]) * 0.2, roundOff);
}

TEST(BodyFilterRefresh, CoefficientsFollowTheMorphOnlyOnMultiplesOfTheInterval) {
    const std::array<double, capacity> a = testSet(0.0);
    const std::array<double, capacity> b = testSet(2.0);
    for (const int interval : {1, 3, 8}) {
        FilterFixture f(a.data(), b.data(), 6, 1.0);
        f.filter.setUpdateInterval(interval);
        double refreshedMorph = 0.0;
        for (int n = 0; n < 40; ++n) {
            const double morph = 0.025 * n;
            if (n % interval == 0) {
                refreshedMorph = morph;
            }
            f.filter.tick(0.1, 0.5, morph);
            const double expected = a[2] + (b[2] - a[2]) * refreshedMorph;
            ASSERT_NEAR(f.filter.coefficient(2), expected, roundOff)
                << "interval " << interval << ", tick " << n;
        }
        EXPECT_EQ(f.filter.tickCount(), 40u);
    }
}

TEST(BodyFilterState, ParityFlipsEveryTickAndElementZeroIsNeverWritten) {
    const std::array<double, capacity> a = testSet(0.0);
    FilterFixture f(a.data(), a.data(), capacity, 1.0);
    for (int n = 0; n < 101; ++n) {
        EXPECT_EQ(f.filter.parity(), n % 2) << "before tick " << n;
        f.filter.tick(testInput(n), 0.6, 0.0);
        ASSERT_EQ(f.filter.state(0, 0), 0.0) << "tick " << n;
        ASSERT_EQ(f.filter.state(1, 0), 0.0) << "tick " << n;
    }
    // Tick 0 wrote buffer 0, so after an odd number of ticks buffer 0 holds the newest state.
    EXPECT_NE(f.filter.state(0, 1), 0.0);
}

TEST(BodyFilterState, ResetZeroesTheStateButKeepsCoefficientsParityAndCounter) {
    const std::array<double, capacity> a = testSet(0.0);
    const std::array<double, capacity> b = testSet(1.0);
    FilterFixture f(a.data(), b.data(), capacity, 0.9);
    for (int n = 0; n < 7; ++n) {
        f.filter.tick(testInput(n), 0.6, 0.4);
    }
    std::vector<double> coefficients;
    coefficients.reserve(capacity);
    for (int i = 0; i < capacity; ++i) {
        coefficients.push_back(f.filter.coefficient(i));
    }
    const int parity = f.filter.parity();
    const double norm = f.filter.norm();
    f.filter.reset();
    EXPECT_EQ(f.filter.parity(), parity);
    EXPECT_EQ(f.filter.tickCount(), 7u);
    EXPECT_EQ(f.filter.norm(), norm);
    EXPECT_EQ(f.filter.gain(), 0.9);
    for (int i = 0; i < capacity; ++i) {
        EXPECT_EQ(f.filter.state(0, i), 0.0) << "element " << i;
        EXPECT_EQ(f.filter.state(1, i), 0.0) << "element " << i;
        EXPECT_EQ(f.filter.coefficient(i), coefficients[static_cast<std::size_t>(i)])
            << "element " << i;
        EXPECT_EQ(f.filter.setA(i), a[static_cast<std::size_t>(i)]) << "element " << i;
        EXPECT_EQ(f.filter.setB(i), b[static_cast<std::size_t>(i)]) << "element " << i;
    }
}

TEST(BodyFilterState, AfterResetTheFilterRepeatsItsResponse) {
    const std::array<double, capacity> a = testSet(0.0);
    FilterFixture f(a.data(), a.data(), 20, 0.8);
    std::vector<double> first;
    first.reserve(300);
    for (int n = 0; n < 300; ++n) {
        first.push_back(f.filter.tick(testInput(n), 0.7, 0.0));
    }
    f.filter.reset();
    for (int n = 0; n < 300; ++n) {
        ASSERT_EQ(f.filter.tick(testInput(n), 0.7, 0.0), first[static_cast<std::size_t>(n)])
            << "sample " << n;
    }
}
