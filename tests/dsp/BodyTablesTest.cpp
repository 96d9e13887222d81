/*
 * Checks the body coefficient tables in three ways: their stored values against short written
 * descriptions, how distinct the rows sound, and whether the filter built from each row dies away.
 * The described rows drive the value tests and also tie row numbers to display names. For sound
 * and decay, a row is loaded into a real BodyFilter through RowFilter, then driven with an impulse
 * or probed one state at a time. The probing yields a matrix from stateMap, which mapDecays judges
 * by repeated squaring, so very slow decays can be settled without long simulations.
 */
#include "dsp/BodyTables.h"

#include "dsp/BodyFilter.h"
#include "dsp/BodyTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using plinkwell::bodyCoefficientCount;
using plinkwell::bodyTableCount;
using plinkwell::bodyTables;

namespace {

struct RowDescription {
    int row;
    const char* name;
    double leading[4]; // four decimals
    double largestMagnitude;
};

// The instrument rows as the body types describe them: the first four coefficients rounded
// to four decimals and the largest magnitude of the row.
constexpr RowDescription described[] = {
    {1, "Guitar", {-0.9287, 0.7298, -0.2622, 0.3024}, 0.9287},
    {2, "Guitar 2", {-0.9878, 0.6687, -0.2732, 0.5273}, 0.9878},
    {3, "Clavi", {-0.8570, 0.9013, -0.6637, 0.4021}, 0.9013},
    {4, "Sorbiel", {0.3701, 0.6324, -0.3098, 0.0501}, 0.6324},
    {5, "Viola", {-0.0856, 0.6651, -0.2563, 0.2207}, 0.6651},
    {6, "Varne", {0.2819, 0.8062, 0.0647, 0.0817}, 0.8062},
    {7, "Tessmir", {0.3425, 0.6359, -0.1784, 0.1130}, 0.6359},
    {8, "FormantA", {-0.9424, 0.5399, -0.1480, 0.7555}, 0.9424},
};

// Must match the FormantA entry in the described rows above, since both index the same table.
constexpr int formantRow = 8;
// A four-decimal literal parses to within half an ulp of n / 10000.
constexpr double gridTolerance = 1e-9;

// Comparing the result with == is sound: n / 10000.0 is the double nearest to that decimal, which
// is also what the literal parses to. For example -0.92874 becomes -9287.4, then -9287, then
// exactly -0.9287.
double roundedToFourDecimals(double value) {
    return std::round(value * 10000.0) / 10000.0;
}

// A filter holding one row in both sets.
struct RowFilter {
    plinkwell::BodyFilter filter{bodyCoefficientCount};
    // The row is used as an index without a check, so callers must keep it below bodyTableCount.
    // Loading it into both sets means the output reflects this row alone.
    RowFilter(int row, int order, double gain) {
        filter.loadCoefficients(bodyTables[row], bodyCoefficientCount, true);
        filter.loadCoefficients(bodyTables[row], bodyCoefficientCount, false);
        filter.setOrder(order);
        filter.setGain(gain);
    }
};

// The lattice's state map at a fixed warp, from the real filter: column j is the state one
// silent tick after unit state j + 1. (order - 1) x (order - 1), row-major.
std::vector<double> stateMap(int row, int order, double warp, double gain) {
    // State 0 is left out of the map, so order 3 gives a 2 x 2 map whose columns come from loading
    // {0, 1, 0} and {0, 0, 1}. Order 1 would give an empty map.
    const int n = order - 1;
    std::vector<double> map(static_cast<std::size_t>(n * n));
    RowFilter rowFilter(row, order, gain);
    plinkwell::BodyFilter& filter = rowFilter.filter;
    for (int c = 0; c < n; ++c) {
        std::vector<double> unit(static_cast<std::size_t>(order), 0.0);
        unit[static_cast<std::size_t>(c + 1)] = 1.0;
        // Clears what the previous column's tick left behind, so each column starts from the same
        // condition.
        filter.reset();
        filter.loadState(unit.data(), order);
        filter.tick(0.0, warp, 0.0);
        for (int r = 0; r < n; ++r) {
            // The XOR picks the state set opposite to the one parity() names after the tick, and r
            // + 1 skips state 0 as the loading did.
            map[static_cast<std::size_t>(r * n + c)] = filter.state(filter.parity() ^ 1, r + 1);
        }
    }
    return map;
}

// This is the infinity norm: rows {0.5, -0.25} and {0.1, 0.3} sum to 0.75 and 0.4, giving 0.75. No
// eigenvalue can exceed it in magnitude, which is what lets mapDecays draw its conclusion.
double largestRowSum(const std::vector<double>& a, int n) {
    double largest = 0.0;
    for (int r = 0; r < n; ++r) {
        double sum = 0.0;
        for (int c = 0; c < n; ++c) {
            sum += std::fabs(a[static_cast<std::size_t>(r * n + c)]);
        }
        largest = std::max(largest, sum);
    }
    return largest;
}

// Squares the map until a power's norm drops below one half, which bounds the spectral
// radius below 1: every response then decays. Near warp 1 the slowest modes need powers of
// millions of samples, out of reach of a simulation but not of 2^48.
bool mapDecays(std::vector<double> a, int n) {
    constexpr int maxSquarings = 48;
    std::vector<double> product(a.size());
    for (int squaring = 0; squaring <= maxSquarings; ++squaring) {
        const double size = largestRowSum(a, n);
        // Gives up on a growing map well before overflow: entries from a norm below 1e30 square to
        // less than 1e60.
        if (!(size < 1e30)) {
            return false;
        }
        if (size < 0.5) {
            return true;
        }
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                double sum = 0.0;
                for (int m = 0; m < n; ++m) {
                    sum += a[static_cast<std::size_t>(r * n + m)] *
                           a[static_cast<std::size_t>(m * n + c)];
                }
                // Written to a separate buffer because the old entries are still being read for
                // the remaining sums.
                product[static_cast<std::size_t>(r * n + c)] = sum;
            }
        }
        a.swap(product);
    }
    return false;
}

constexpr double sweptWarps[] = {0.0001, 0.1, 0.3, 0.5, 0.7, 0.8, 0.9, 0.95, 0.99, 0.999};

} // namespace

TEST(BodyTables, TheNeutralRowAlternatesPlusAndMinusOneEMinus13EndingInItsSinglePrecisionValue) {
    for (int i = 0; i + 1 < bodyCoefficientCount; ++i) {
        const double expected = i % 2 == 0 ? 1e-13 : -1e-13;
        EXPECT_EQ(bodyTables[0][i], expected) << "element " << i;
    }
    const double last = bodyTables[0][bodyCoefficientCount - 1];
    // The last element is the float nearest to -1e-13 widened to double, which differs from the
    // double -1e-13, so the loop above stops one short of it.
    EXPECT_EQ(last, static_cast<double>(-1e-13f));
    EXPECT_NEAR(last, -9.9999998245167e-14, 1e-26) << "as written to 14 digits";
}

TEST(BodyTables, EachInstrumentRowBeginsWithItsDescribedFourDecimalValues) {
    for (const RowDescription& d : described) {
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(roundedToFourDecimals(bodyTables[d.row][i]), d.leading[i])
                << d.name << " element " << i << " is " << bodyTables[d.row][i];
        }
    }
}

TEST(BodyTables, EachInstrumentRowHasItsDescribedLargestMagnitudeAndStaysBelowOne) {
    for (const RowDescription& d : described) {
        double largest = 0.0;
        int where = -1;
        for (int i = 0; i < bodyCoefficientCount; ++i) {
            const double magnitude = std::fabs(bodyTables[d.row][i]);
            EXPECT_LT(magnitude, 1.0) << d.name << " element " << i;
            // The strict comparison keeps the first position on a tie; it is used only in the
            // failure message.
            if (magnitude > largest) {
                largest = magnitude;
                where = i;
            }
        }
        EXPECT_EQ(roundedToFourDecimals(largest), d.largestMagnitude)
            << d.name << ": largest magnitude " << largest << " at element " << where;
    }
}

TEST(BodyTables, FormantAHoldsFourDecimalValuesExactly) {
    const double leading[4] = {-0.9424, 0.5399, -0.148, 0.7555};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bodyTables[formantRow][i], leading[i]) << "element " << i;
    }
    for (int i = 0; i < bodyCoefficientCount; ++i) {
        const double steps = bodyTables[formantRow][i] * 10000.0;
        // Parsing and scaling errors are around 1e-12 here, while a fifth decimal such as 0.53991
        // would land 0.1 away from a whole step.
        EXPECT_NEAR(steps, std::round(steps), gridTolerance)
            << "element " << i << " = " << bodyTables[formantRow][i]
            << " is not a multiple of 0.0001";
    }
}

TEST(BodyTables, EveryRowSoundsClearlyDifferentFromEveryOtherAtTheDefaultWarp) {
    // Level-matched magnitude responses at warp 0.8, compared on a log-frequency grid from
    // 50 Hz to 12 kHz: two rows this close would be hard to tell apart.
    constexpr double warp = 0.8;
    constexpr int impulseLength = 8192;
    constexpr int gridPoints = 96;
    constexpr double smallestRmsDifferenceDb = 3.0;
    constexpr double sampleRate = 44100.0;
    std::vector<std::vector<double>> levels;
    for (int row = 0; row < bodyTableCount; ++row) {
        RowFilter rowFilter(row, bodyCoefficientCount, 1.0);
        std::vector<double> impulse;
        impulse.reserve(impulseLength);
        for (int n = 0; n < impulseLength; ++n) {
            impulse.push_back(rowFilter.filter.tick(n == 0 ? 1.0 : 0.0, warp, 0.0));
        }
        std::vector<double> db;
        double mean = 0.0;
        for (int i = 0; i < gridPoints; ++i) {
            // Runs from 50 Hz at i = 0 to 12 kHz at i = 95, each point about a semitone above the
            // last.
            const double frequency = 50.0 * std::pow(12000.0 / 50.0, i / double(gridPoints - 1));
            const double omega = 2.0 * 3.141592653589793 * frequency / sampleRate;
            double re = 0.0;
            double im = 0.0;
            for (int n = 0; n < impulseLength; ++n) {
                re += impulse[static_cast<std::size_t>(n)] * std::cos(omega * n);
                im -= impulse[static_cast<std::size_t>(n)] * std::sin(omega * n);
            }
            // Ten times the log of the squared magnitude is the level in dB, with no square root
            // needed.
            db.push_back(10.0 * std::log10(re * re + im * im));
            mean += db.back() / gridPoints;
        }
        for (double& level : db) {
            // Removing the mean cancels plain loudness: a row twice as strong as another sits 6.02
            // dB higher everywhere and would end up identical to it.
            level -= mean;
        }
        levels.push_back(db);
    }
    for (int a = 0; a < bodyTableCount; ++a) {
        // Starting at a + 1 visits each pair once and never compares a row with itself.
        for (int b = a + 1; b < bodyTableCount; ++b) {
            double sum = 0.0;
            for (int i = 0; i < gridPoints; ++i) {
                const double d = levels[static_cast<std::size_t>(a)][static_cast<std::size_t>(i)] -
                                 levels[static_cast<std::size_t>(b)][static_cast<std::size_t>(i)];
                sum += d * d;
            }
            EXPECT_GT(std::sqrt(sum / gridPoints), smallestRmsDifferenceDb)
                << plinkwell::bodyTypeNames[a] << " and " << plinkwell::bodyTypeNames[b]
                << " are alike";
        }
    }
}

TEST(BodyTablesDecay, EveryRowDecaysAtEveryOrderWarpAndGain) {
    for (int row = 0; row < bodyTableCount; ++row) {
        for (const double gain : {1.0, 0.5}) {
            for (const double warp : sweptWarps) {
                // Starts at 2 because order 1 has no states in the map to test.
                for (int order = 2; order <= bodyCoefficientCount; ++order) {
                    ASSERT_TRUE(mapDecays(stateMap(row, order, warp, gain), order - 1))
                        << "row " << row << " (" << plinkwell::bodyTypeNames[row] << "), order "
                        << order << ", warp " << warp << ", gain " << gain;
                }
            }
        }
    }
}

TEST(BodyTablesDecay, ImpulseResponsesStayFiniteAndTheirTailEnergyShrinks) {
    // Up to warp 0.95 the slowest modes fade well within this many samples; nearer 1 only
    // the state-map test above can tell.
    constexpr int length = 8192;
    constexpr double simulatedWarps[] = {0.0001, 0.3, 0.6, 0.8, 0.95};
    for (int row = 0; row < bodyTableCount; ++row) {
        for (const double warp : simulatedWarps) {
            for (int order = 1; order <= bodyCoefficientCount; ++order) {
                RowFilter rowFilter(row, order, 1.0);
                plinkwell::BodyFilter& filter = rowFilter.filter;
                double quarter[4] = {0.0, 0.0, 0.0, 0.0};
                for (int n = 0; n < length; ++n) {
                    const double y = filter.tick(n == 0 ? 1.0 : 0.0, warp, 0.0);
                    // Integer division sorts samples into quarters of 2048: n = 2047 gives 0 and n
                    // = 2048 gives 1.
                    quarter[n * 4 / length] += y * y;
                }
                const bool finite =
                    std::isfinite(quarter[0] + quarter[1] + quarter[2] + quarter[3]);
                ASSERT_TRUE(finite) << "row " << row << ", order " << order << ", warp " << warp;
                // The zero case admits responses that have died out completely, where both
                // quarters are 0 and neither is smaller.
                ASSERT_TRUE(quarter[3] < quarter[2] || quarter[3] == 0.0)
                    << "row " << row << ", order " << order << ", warp " << warp << ": tail energy "
                    << quarter[3] << " after " << quarter[2];
            }
        }
    }
}

TEST(BodyTypes, TwelveNamesInTheirDisplayOrder) {
    const char* const expected[] = {"None",     "Guitar", "Guitar 2", "Clavi",
                                    "Sorbiel",  "Viola",  "Varne",    "Tessmir",
                                    "FormantA", "Random", "t-Random", "n-Random"};
    // Keeps the loop from reading past the expected list if a type is added.
    static_assert(plinkwell::bodyTypeCount == 12);
    for (int i = 0; i < plinkwell::bodyTypeCount; ++i) {
        EXPECT_EQ(std::string(plinkwell::bodyTypeNames[i]), expected[i]) << "index " << i;
    }
    for (const RowDescription& d : described) {
        EXPECT_EQ(std::string(plinkwell::bodyTypeNames[d.row]), d.name) << "row " << d.row;
    }
}
