// BodyFilter runs each tick's state pass inside the next tick's loop. These tests hold it to
// a plain lattice written pass by pass (refresh, feedback, output, state), bit for bit:
// every output, coefficient, normaliser and state element must have the same bit pattern,
// over random coefficient sets, every order, moving warps and morphs, several refresh
// intervals, and the operations a voice mixes with its ticks (note starts with a new order,
// reset, a direct coefficient refresh, a look at the state).

#include "dsp/BodyFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

using plinkwell::BodyFilter;

namespace {

constexpr int capacity = 30;

// The lattice as three separate passes over the sections, one tick at a time.
class ReferenceLattice {
public:
    std::vector<double> setA = std::vector<double>(capacity, 0.0);
    std::vector<double> setB = std::vector<double>(capacity, 0.0);
    std::vector<double> k = std::vector<double>(capacity, 0.0);
    std::vector<double> state[2] = {std::vector<double>(capacity, 0.0),
                                    std::vector<double>(capacity, 0.0)};
    int order = capacity;
    int interval = 1;
    int parity = 0;
    std::uint32_t ticks = 0;
    double gain = 1.0;
    double sigma = 1.0;
    double warp = 0.0; // of the latest refresh, which the passes use until the next one
    double norm = 1.0;

    void computeCoefficients(double lambda, double g, double t) {
        gain = g;
        sigma = 1.0 - lambda * lambda;
        warp = lambda;
        double e = 1.0;
        double s = 0.0;
        double d = -lambda;
        for (int i = 0; i < order; ++i) {
            k[i] = (setA[i] + (setB[i] - setA[i]) * t) * gain;
            const double dNext = -lambda * (d - e * k[i]);
            s = s + d * k[i];
            e = e - d * k[i];
            d = dNext;
        }
        norm = 1.0 / (1.0 - s);
    }

    // The refresh rule: every interval-th tick, the first tick after a note start, and any
    // tick whose sigma = 1 - lambda^2 has drifted more than 2% of itself from the sigma of
    // the latest refresh.
    bool refreshRequested = false;

    double tick(double x, double lambdaNow, double t) {
        const std::vector<double>& q = state[parity ^ 1];
        std::vector<double>& p = state[parity];
        const double sigmaNow = 1.0 - lambdaNow * lambdaNow;
        if (ticks % static_cast<std::uint32_t>(interval) == 0u || refreshRequested ||
            std::fabs(sigmaNow - sigma) > 0.02 * sigmaNow)
            computeCoefficients(lambdaNow, gain, t);
        refreshRequested = false;
        const double lambda = warp;
        double w = sigma * q[0];
        double acc = k[0] * w;
        double u = -acc;
        double v = 0.0;
        for (int j = 1; j < order; ++j) {
            const double wNext = sigma * q[j] + lambda * (k[j - 1] * v - w);
            acc = acc + k[j] * wNext;
            v = u;
            u = u - k[j] * wNext;
            w = wNext;
        }
        const double y = norm * (x + acc);
        double r = y + lambda * q[0];
        double carried = y;
        for (int j = 1; j < order; ++j) {
            const double s = q[j - 1] - lambda * r;
            p[j] = s + lambda * q[j] - k[j - 1] * carried;
            carried = carried - k[j - 1] * s;
            r = p[j];
        }
        parity ^= 1;
        ++ticks;
        return y;
    }

    void reset() {
        std::fill(state[0].begin(), state[0].end(), 0.0);
        std::fill(state[1].begin(), state[1].end(), 0.0);
    }
};

std::uint64_t bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

// A pair under test: the filter and the reference, loaded alike.
struct Pair {
    BodyFilter filter{capacity};
    ReferenceLattice reference;

    void load(const std::vector<double>& a, const std::vector<double>& b) {
        filter.loadCoefficients(a.data(), capacity, true);
        filter.loadCoefficients(b.data(), capacity, false);
        reference.setA = a;
        reference.setB = b;
    }
    void setOrder(int order) {
        filter.setOrder(order);
        reference.order = order;
    }
    void setGain(double gain) {
        filter.setGain(gain);
        reference.gain = gain;
    }
    void setInterval(int interval) {
        filter.setUpdateInterval(interval);
        reference.interval = interval;
    }
    // A note start as the voice makes it.
    void noteStart(int order, double gain, double lambda) {
        setOrder(order);
        setGain(gain);
        filter.reset();
        reference.reset();
        filter.computeCoefficients(lambda, gain, 1e-7);
        reference.computeCoefficients(lambda, gain, 1e-7);
        filter.refreshAtNextTick();
        reference.refreshRequested = true;
    }
};

// Everything observable agrees bit for bit; the first difference is reported.
::testing::AssertionResult sameEverywhere(const Pair& pair) {
    const BodyFilter& f = pair.filter;
    const ReferenceLattice& r = pair.reference;
    if (f.parity() != r.parity || f.tickCount() != r.ticks)
        return ::testing::AssertionFailure() << "parity or tick count differ";
    if (bits(f.norm()) != bits(r.norm) || bits(f.sigma()) != bits(r.sigma) ||
        bits(f.warp()) != bits(r.warp))
        return ::testing::AssertionFailure()
               << "norm " << f.norm() << " vs " << r.norm << ", sigma " << f.sigma() << " vs "
               << r.sigma << ", warp " << f.warp() << " vs " << r.warp;
    for (int i = 0; i < capacity; ++i) {
        if (bits(f.coefficient(i)) != bits(r.k[i]))
            return ::testing::AssertionFailure()
                   << "coefficient " << i << ": " << f.coefficient(i) << " vs " << r.k[i];
        for (int buffer = 0; buffer < 2; ++buffer)
            if (bits(f.state(buffer, i)) != bits(r.state[buffer][i]))
                return ::testing::AssertionFailure()
                       << "state " << buffer << " element " << i << ": " << f.state(buffer, i)
                       << " vs " << r.state[buffer][i];
    }
    return ::testing::AssertionSuccess();
}

std::vector<double> randomSet(std::mt19937_64& random, double limit) {
    std::uniform_real_distribution<double> coefficient(-limit, limit);
    std::vector<double> set(capacity);
    for (double& value : set)
        value = coefficient(random);
    return set;
}

} // namespace

TEST(BodyFilterPipeline, EveryOrderAndIntervalGivesTheSeparatePassesBitForBit) {
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> signal(-1.0, 1.0);
    for (const int interval : {1, 2, 3, 8}) {
        for (int order = 1; order <= capacity; ++order) {
            Pair pair;
            pair.load(randomSet(random, 0.95), randomSet(random, 0.95));
            pair.setOrder(order);
            pair.setGain(0.5 + 0.5 * unit(random));
            pair.setInterval(interval);
            // Warp and morph wander as the warp oscillator and the filter envelope move them.
            double lambda = 0.0001 + 0.998 * unit(random);
            double morph = unit(random);
            for (int n = 0; n < 400; ++n) {
                lambda = std::clamp(lambda + 0.02 * signal(random), 0.0001, 0.999);
                morph = std::clamp(morph + 0.05 * signal(random), 0.0, 1.0);
                const double x = n < 300 ? signal(random) : 0.0;
                const double y = pair.filter.tick(x, lambda, morph);
                const double expected = pair.reference.tick(x, lambda, morph);
                ASSERT_EQ(bits(y), bits(expected))
                    << "interval " << interval << ", order " << order << ", tick " << n << ": " << y
                    << " vs " << expected;
            }
            ASSERT_TRUE(sameEverywhere(pair)) << "interval " << interval << ", order " << order;
        }
    }
}

TEST(BodyFilterPipeline, NoteStartsResetsRefreshesAndLooksAtTheStateBetweenTicksChangeNothing) {
    // Every few ticks one of the operations that meet a held-back state pass: a note start
    // with another order (order, gain, reset, refresh), a direct refresh, a look at the whole
    // state, a reset alone, a new state loaded for analysis.
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> signal(-1.0, 1.0);
    std::uniform_int_distribution<int> orders(1, capacity);
    for (const int interval : {1, 8}) {
        Pair pair;
        pair.load(randomSet(random, 0.9), randomSet(random, 0.9));
        pair.setInterval(interval);
        pair.noteStart(orders(random), 0.8, 0.5);
        for (int n = 0; n < 6000; ++n) {
            const double lambda = 0.0001 + 0.998 * unit(random);
            const double morph = unit(random);
            const double x = signal(random);
            ASSERT_EQ(bits(pair.filter.tick(x, lambda, morph)),
                      bits(pair.reference.tick(x, lambda, morph)))
                << "interval " << interval << ", tick " << n;
            switch (n % 97) {
            case 13:
                pair.load(randomSet(random, 0.9), randomSet(random, 0.9));
                pair.noteStart(orders(random), unit(random), lambda);
                break;
            case 29:
                pair.filter.computeCoefficients(lambda, 0.7, morph);
                pair.reference.computeCoefficients(lambda, 0.7, morph);
                break;
            case 41:
                ASSERT_TRUE(sameEverywhere(pair)) << "interval " << interval << ", tick " << n;
                break;
            case 53:
                pair.filter.reset();
                pair.reference.reset();
                break;
            case 71: {
                const std::vector<double> values = randomSet(random, 0.1);
                pair.filter.loadState(values.data(), pair.reference.order);
                for (int i = 1; i < pair.reference.order; ++i)
                    pair.reference.state[pair.reference.parity ^ 1][i] = values[i];
                break;
            }
            case 83:
                pair.setOrder(orders(random)); // without a reset: the sections beyond stay
                break;
            default:
                break;
            }
        }
        ASSERT_TRUE(sameEverywhere(pair)) << "interval " << interval;
    }
}
