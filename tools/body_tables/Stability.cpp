/*
 * Proves decay from the filter's own arithmetic instead of a formula for it. For each gain, warp
 * and order, checkRowStability has stateMatrix tick the filter once per state element and hands
 * the resulting matrix to checkDecay, which squares it until its norm settles the question. The
 * first failure ends the search.
 */
#include "tools/body_tables/Stability.h"

#include "dsp/BodyFilter.h"
#include "dsp/BodyTables.h"

#include <algorithm>
#include <cmath>

namespace plinkwell::tools {

namespace {
constexpr int maxSquarings = 48;        // powers up to 2^48 samples
constexpr double decidedDecaying = 0.5; // a power with a norm below this proves decay
constexpr double decidedGrowing = 1e30; // a power this large is treated as growing

// This is the matrix norm induced by the largest absolute element. It never falls below the
// spectral radius, which is what lets checkDecay turn it into a bound.
double maxRowSum(const std::vector<double>& matrix, int n) {
    double largest = 0.0;
    for (int r = 0; r < n; ++r) {
        double sum = 0.0;
        for (int c = 0; c < n; ++c) {
            sum += std::fabs(matrix[static_cast<std::size_t>(r * n + c)]);
        }
        largest = std::max(largest, sum);
    }
    return largest;
}
} // namespace

std::vector<double> stateMatrix(const double* row, int order, double warp, double gain) {
    const int n = order - 1;
    std::vector<double> matrix(static_cast<std::size_t>(std::max(n, 0) * std::max(n, 0)));
    BodyFilter filter(order);
    filter.loadCoefficients(row, order, true);
    filter.loadCoefficients(row, order, false);
    filter.setOrder(order);
    filter.setGain(gain);
    std::vector<double> unit(static_cast<std::size_t>(order), 0.0);
    for (int c = 0; c < n; ++c) {
        filter.reset();
        std::fill(unit.begin(), unit.end(), 0.0);
        // Element 0 is not part of the state, so matrix index c stands for buffer element c + 1,
        // here and when the result is read back.
        unit[static_cast<std::size_t>(c + 1)] = 1.0;
        filter.loadState(unit.data(), order);
        filter.tick(0.0, warp, 0.0);
        const int written = filter.parity() ^ 1;
        for (int r = 0; r < n; ++r) {
            matrix[static_cast<std::size_t>(r * n + c)] = filter.state(written, r + 1);
        }
    }
    return matrix;
}

// Takes the matrix by value because the squaring overwrites it. For the 1 x 1 matrix 0.9 the norms
// run 0.9, 0.81, 0.656 and 0.430; the last is below 0.5 at exponent 8 and gives the bound
// 0.430^(1/8) = 0.9. A dimension of 0, as for order 1, has nothing to decay and passes.
DecayCheck checkDecay(std::vector<double> power, int n) {
    if (n <= 0) {
        return {true, 0.0};
    }
    std::vector<double> product(power.size());
    double exponent = 1.0;
    for (int squaring = 0; squaring <= maxSquarings; ++squaring) {
        const double size = maxRowSum(power, n);
        if (!std::isfinite(size) || size > decidedGrowing) {
            return {false, 0.0};
        }
        if (size < decidedDecaying) {
            // rho^p <= ||A^p|| gives rho <= ||A^p||^(1/p).
            return {true, std::pow(size, 1.0 / exponent)};
        }
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) {
                double sum = 0.0;
                for (int m = 0; m < n; ++m) {
                    sum += power[static_cast<std::size_t>(r * n + m)] *
                           power[static_cast<std::size_t>(m * n + c)];
                }
                product[static_cast<std::size_t>(r * n + c)] = sum;
            }
        }
        power.swap(product);
        exponent *= 2.0;
    }
    // A norm that stays between the two limits through the last power counts as not decaying. The
    // 1 x 1 matrix 1 ends here.
    return {false, 0.0};
}

StabilityReport checkRowStability(const double* row, const std::vector<double>& warps,
                                  const std::vector<double>& gains) {
    StabilityReport report;
    for (double gain : gains) {
        for (double warp : warps) {
            for (int order = 1; order <= bodyCoefficientCount; ++order) {
                const DecayCheck check = checkDecay(stateMatrix(row, order, warp, gain), order - 1);
                if (!check.decays) {
                    report.allDecay = false;
                    report.failingOrder = order;
                    report.failingWarp = warp;
                    report.failingGain = gain;
                    return report;
                }
                // After a failure this bound covers only the combinations tried before it, so it
                // describes the whole row only when allDecay is true.
                report.worstRadiusBound = std::max(report.worstRadiusBound, check.radiusBound);
            }
        }
    }
    return report;
}

} // namespace plinkwell::tools
