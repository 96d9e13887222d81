#include "tools/body_tables/Fit.h"

#include "tools/body_tables/Spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace plinkwell::tools {

namespace {

constexpr double lowestFrequency = 20.0;
constexpr double highestFrequency = 20000.0;
// The leading coefficients of a full-precision row may move this far from their four-decimal
// values, which keeps them rounding to those values.
constexpr double leadingFreedom = 0.00004;
// Every other coefficient stays this far below the row's largest magnitude.
constexpr double largestMargin = 0.001;
// A response whose last eighth holds more than this share of its energy rings for too long
// (and would be cut off by the measurement); the excess is penalised.
constexpr double tailAllowance = 1e-7;
constexpr double tailPenaltyWeight = 10.0;
constexpr double overshootWeight = 2.0;
// A bin standing more than this far above its band's mean belongs to a resonance far
// narrower than any target asks for; the excess is penalised.
constexpr double whistleAllowanceDb = 3.0;
constexpr double whistlePenaltyWeight = 0.5;
constexpr double jacobianStep = 1e-6;
constexpr double initialDamping = 1e-2;
constexpr double largestDamping = 1e8;
constexpr double gridSteps = 10000.0; // steps per unit on the four-decimal grid

// Orders the row grows through while it is fitted.
constexpr int growthStages[] = {8, 12, 16, 20, 25, referenceOrder};

// Warps checked while fitting (cheap) and at the end (thorough).
const std::vector<double> quickWarps = {0.0001, 0.5, 0.8, 0.95, 0.999};

struct Problem {
    const BodyTarget& target;
    const FitSettings& settings;
    std::vector<double> frequencies;
    std::vector<double> targetLevels;
    std::vector<double> weights;
    std::vector<int> free; // indexes of the coefficients the fit moves
    CoefficientRow lower{};
    CoefficientRow upper{};
    ResponseAnalyser analyser;

    Problem(const BodyTarget& t, const FitSettings& s)
        : target(t), settings(s),
          frequencies(logFrequencyGrid(lowestFrequency, highestFrequency, s.gridPoints)),
          analyser(s.impulseLength) {
        for (double f : frequencies) {
            weights.push_back(fitWeight(target, f));
        }
        setWidthScale(1.0);
        const double bound = target.largestMagnitude - largestMargin;
        for (int i = 0; i < bodyCoefficientCount; ++i) {
            const auto index = static_cast<std::size_t>(i);
            if (i < 4) {
                const double freedom = target.fourDecimals ? 0.0 : leadingFreedom;
                lower[index] = target.leading[index] - freedom;
                upper[index] = target.leading[index] + freedom;
            } else {
                lower[index] = -bound;
                upper[index] = bound;
            }
            if (upper[index] > lower[index]) {
                free.push_back(i);
            }
        }
    }

    void setWidthScale(double scale) {
        targetLevels.clear();
        for (double f : frequencies) {
            targetLevels.push_back(targetDb(target, f, scale));
        }
    }

    // Weighted residuals (offset removed) followed by the ringing penalty; offset returned.
    std::vector<double> residuals(const CoefficientRow& row, double* offset,
                                  int order = referenceOrder) const {
        const BodyResponse response =
            analyser.measure(row.data(), order, referenceWarp, 1.0, frequencies);
        double weightSum = 0.0;
        double differenceSum = 0.0;
        for (std::size_t i = 0; i < frequencies.size(); ++i) {
            weightSum += weights[i];
            differenceSum += weights[i] * (response.magnitudeDb[i] - targetLevels[i]);
        }
        const double mean = differenceSum / weightSum;
        if (offset != nullptr) {
            *offset = mean;
        }
        std::vector<double> result;
        result.reserve(2 * frequencies.size() + 1);
        for (std::size_t i = 0; i < frequencies.size(); ++i) {
            const double difference = response.magnitudeDb[i] - targetLevels[i] - mean;
            // A peak the target does not have rings audibly; a missing one only dulls.
            const double weight = difference > 0.0 ? overshootWeight : 1.0;
            result.push_back(std::sqrt(weight * weights[i] / weightSum) * difference);
        }
        for (double peak : response.peakAboveBandDb) {
            result.push_back(whistlePenaltyWeight * std::max(peak - whistleAllowanceDb, 0.0));
        }
        const double excess =
            std::log10(std::max(response.tailEnergyRatio, tailAllowance) / tailAllowance);
        result.push_back(tailPenaltyWeight * excess);
        return result;
    }

    double cost(const CoefficientRow& row) const {
        double sum = 0.0;
        for (double r : residuals(row, nullptr)) {
            sum += r * r;
        }
        return std::isfinite(sum) ? sum : HUGE_VAL;
    }

    CoefficientRow clamped(CoefficientRow row) const {
        for (std::size_t i = 0; i < row.size(); ++i) {
            row[i] = std::clamp(row[i], lower[i], upper[i]);
        }
        return row;
    }
};

bool decaysQuickly(const CoefficientRow& row) {
    static const std::vector<double> unitGain = {1.0};
    return checkRowStability(row.data(), quickWarps, unitGain).allDecay;
}

// Solves a x = b in place by Gaussian elimination with partial pivoting.
std::vector<double> solve(std::vector<double> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r) {
            if (std::fabs(a[r * n + col]) > std::fabs(a[pivot * n + col])) {
                pivot = r;
            }
        }
        if (pivot != col) {
            for (std::size_t c = 0; c < n; ++c) {
                std::swap(a[col * n + c], a[pivot * n + c]);
            }
            std::swap(b[col], b[pivot]);
        }
        for (std::size_t r = col + 1; r < n; ++r) {
            const double factor = a[r * n + col] / a[col * n + col];
            for (std::size_t c = col; c < n; ++c) {
                a[r * n + c] -= factor * a[col * n + c];
            }
            b[r] -= factor * b[col];
        }
    }
    std::vector<double> x(n);
    for (std::size_t i = n; i-- > 0;) {
        double sum = b[i];
        for (std::size_t c = i + 1; c < n; ++c) {
            sum -= a[i * n + c] * x[c];
        }
        x[i] = sum / a[i * n + i];
    }
    return x;
}

// Fits the coefficients below order; those above it stay as they are (zero while the row grows).
CoefficientRow levenbergMarquardt(const Problem& problem, CoefficientRow row, int order) {
    std::vector<int> free;
    for (int index : problem.free) {
        if (index < order) {
            free.push_back(index);
        }
    }
    const std::size_t p = free.size();
    std::vector<double> r = problem.residuals(row, nullptr, order);
    double currentCost = 0.0;
    for (double v : r) {
        currentCost += v * v;
    }
    double damping = initialDamping;
    for (int iteration = 0; iteration < problem.settings.maxIterations; ++iteration) {
        const std::size_t m = r.size();
        std::vector<double> jacobian(m * p);
        for (std::size_t j = 0; j < p; ++j) {
            const auto index = static_cast<std::size_t>(free[j]);
            CoefficientRow shifted = row;
            // Step inwards at the upper bound so the probe stays feasible.
            const double step =
                row[index] + jacobianStep > problem.upper[index] ? -jacobianStep : jacobianStep;
            shifted[index] += step;
            const std::vector<double> rs = problem.residuals(shifted, nullptr, order);
            for (std::size_t i = 0; i < m; ++i) {
                jacobian[i * p + j] = (rs[i] - r[i]) / step;
            }
        }
        std::vector<double> normal(p * p, 0.0);
        std::vector<double> gradient(p, 0.0);
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t a = 0; a < p; ++a) {
                const double ja = jacobian[i * p + a];
                gradient[a] += ja * r[i];
                for (std::size_t b = 0; b < p; ++b) {
                    normal[a * p + b] += ja * jacobian[i * p + b];
                }
            }
        }
        bool accepted = false;
        while (!accepted && damping < largestDamping) {
            std::vector<double> damped = normal;
            std::vector<double> rhs(p);
            for (std::size_t a = 0; a < p; ++a) {
                damped[a * p + a] += damping * (normal[a * p + a] + 1e-9);
                rhs[a] = -gradient[a];
            }
            const std::vector<double> delta = solve(damped, rhs);
            CoefficientRow candidate = row;
            for (std::size_t j = 0; j < p; ++j) {
                candidate[static_cast<std::size_t>(free[j])] += delta[j];
            }
            candidate = problem.clamped(candidate);
            const std::vector<double> rc = problem.residuals(candidate, nullptr, order);
            double candidateCost = 0.0;
            for (double v : rc) {
                candidateCost += v * v;
            }
            if (std::isfinite(candidateCost) && candidateCost < currentCost &&
                decaysQuickly(candidate)) {
                accepted = true;
                const double improvement = (currentCost - candidateCost) / currentCost;
                row = candidate;
                r = rc;
                currentCost = candidateCost;
                damping = std::max(damping / 3.0, 1e-7);
                if (improvement < 1e-5) {
                    return row;
                }
            } else {
                damping *= 4.0;
            }
        }
        if (!accepted) {
            break;
        }
    }
    return row;
}

// Rounds the free coefficients to the four-decimal grid and improves them one grid step
// pattern at a time until no single move helps.
CoefficientRow polishOnGrid(const Problem& problem, CoefficientRow row) {
    for (int index : problem.free) {
        const auto i = static_cast<std::size_t>(index);
        const double steps =
            std::clamp(std::round(row[i] * gridSteps), std::ceil(problem.lower[i] * gridSteps),
                       std::floor(problem.upper[i] * gridSteps));
        // A correctly rounded division gives the double a four-decimal literal parses to.
        row[i] = steps / gridSteps;
    }
    if (!decaysQuickly(row)) {
        std::fprintf(stderr, "%s: rounded row does not decay\n", problem.target.name);
    }
    double currentCost = problem.cost(row);
    bool improved = true;
    while (improved) {
        improved = false;
        for (int index : problem.free) {
            const auto i = static_cast<std::size_t>(index);
            for (int steps : {1, -1, 2, -2, 4, -4, 8, -8, 16, -16}) {
                CoefficientRow candidate = row;
                candidate[i] = (std::round(row[i] * gridSteps) + steps) / gridSteps;
                if (candidate[i] < problem.lower[i] || candidate[i] > problem.upper[i]) {
                    continue;
                }
                const double candidateCost = problem.cost(candidate);
                if (candidateCost < currentCost && decaysQuickly(candidate)) {
                    row = candidate;
                    currentCost = candidateCost;
                    improved = true;
                }
            }
        }
    }
    return row;
}

} // namespace

const std::vector<double>& checkedWarps() {
    static const std::vector<double> warps = {0.0001, 0.1, 0.2, 0.3,  0.4,  0.5,  0.6,
                                              0.7,    0.8, 0.9, 0.95, 0.99, 0.999};
    return warps;
}

const std::vector<double>& checkedGains() {
    static const std::vector<double> gains = {0.25, 0.5, 0.75, 1.0};
    return gains;
}

FitResult fitRow(const BodyTarget& target, const FitSettings& settings) {
    Problem problem(target, settings);
    CoefficientRow leadingOnly{};
    for (std::size_t i = 0; i < 4; ++i) {
        leadingOnly[i] = target.leading[i];
    }
    CoefficientRow best = leadingOnly;
    double bestCost = HUGE_VAL;
    // Two routes to a first fit, both on a blurred target that is then sharpened step by step:
    // growing the row a few sections at a time (appending zero coefficients leaves the
    // response unchanged, so each stage starts where the previous one ended), or fitting all
    // sections at once.
    for (const bool grow : {true, false}) {
        CoefficientRow row = leadingOnly;
        problem.setWidthScale(settings.widthSchedule.front());
        if (grow) {
            for (int order : growthStages) {
                row = levenbergMarquardt(problem, row, order);
            }
        }
        for (double scale : settings.widthSchedule) {
            problem.setWidthScale(scale);
            row = levenbergMarquardt(problem, row, referenceOrder);
        }
        const double c = problem.cost(row);
        std::fprintf(stderr, "%-9s %s: cost %.5f\n", target.name, grow ? "grown" : "direct", c);
        if (c < bestCost) {
            bestCost = c;
            best = row;
        }
    }
    // A resonance that an early, blurred stage placed where the target has none can be held
    // in a local minimum; clearing one of the early coefficients and fitting again lets it go.
    problem.setWidthScale(settings.widthSchedule.back());
    for (int i = 4; i < 4 + settings.clearedCoefficients && i < bodyCoefficientCount; ++i) {
        CoefficientRow candidate = best;
        candidate[static_cast<std::size_t>(i)] = 0.0;
        if (!decaysQuickly(candidate)) {
            continue;
        }
        candidate = levenbergMarquardt(problem, candidate, referenceOrder);
        const double c = problem.cost(candidate);
        if (c < bestCost) {
            std::fprintf(stderr, "%-9s cleared k[%d]: cost %.5f\n", target.name, i, c);
            bestCost = c;
            best = candidate;
        }
    }
    if (target.fourDecimals) {
        best = polishOnGrid(problem, best);
    }
    FitResult result;
    result.target = &target;
    result.row = best;
    const std::vector<double> r = problem.residuals(best, &result.offsetDb);
    double sum = 0.0;
    for (std::size_t i = 0; i < problem.frequencies.size(); ++i) {
        sum += r[i] * r[i];
    }
    result.rmsErrorDb = std::sqrt(sum);
    result.stability = checkRowStability(best.data(), checkedWarps(), checkedGains());
    return result;
}

} // namespace plinkwell::tools
