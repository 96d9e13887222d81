// BodyLanes ticks the body filters of eight bank lanes together; each lane must give, bit for
// bit, what BodyFilter::tick gives a filter of its own fed the same way. The twin filters
// here are ordinary ones; the lanes differ in everything a voice can make them differ in:
// order, refresh interval, how many ticks they have had (parity and refresh phase), whether
// a state pass is held back, and which of them tick in a sample.

#include "dsp/BodyLanes.h"
#include "tests/dsp/LaneInstructionSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using plinkwell::BodyFilter;
using plinkwell::BodyLaneBank;
using plinkwell::BodyLanes;
using plinkwell::LaneInstructions;
using plinkwell::laneSetName;
using plinkwell::laneSetsThisMachineRuns;

namespace {

constexpr int lanes = BodyLaneBank::lanes;
constexpr int capacity = BodyLaneBank::capacity;

std::uint64_t bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

// Eight filters on a bank and eight twins of their own, loaded and set alike.
struct Lanes {
    std::unique_ptr<BodyLaneBank> bank = std::make_unique<BodyLaneBank>();
    std::vector<std::unique_ptr<BodyFilter>> onBank;
    std::vector<std::unique_ptr<BodyFilter>> twins;
    std::mt19937_64 random{99};

    Lanes() {
        for (int l = 0; l < lanes; ++l) {
            onBank.push_back(std::make_unique<BodyFilter>(*bank, l));
            twins.push_back(std::make_unique<BodyFilter>(capacity));
        }
    }
    template <class F> void both(int lane, F change) {
        change(*onBank[static_cast<std::size_t>(lane)]);
        change(*twins[static_cast<std::size_t>(lane)]);
    }
    std::vector<double> randomSet() {
        std::uniform_real_distribution<double> coefficient(-0.95, 0.95);
        std::vector<double> set(capacity);
        for (double& value : set)
            value = coefficient(random);
        return set;
    }
    // A note start as the voice makes it, with a random order.
    void noteStart(int lane) {
        std::uniform_int_distribution<int> orders(1, capacity);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const std::vector<double> a = randomSet();
        const std::vector<double> b = randomSet();
        const int order = orders(random);
        const double gain = 0.3 + 0.7 * unit(random);
        const double warp = unit(random);
        both(lane, [&](BodyFilter& f) {
            f.setOrder(order);
            f.setGain(gain);
            f.reset();
            f.loadCoefficients(a.data(), capacity, true);
            f.loadCoefficients(b.data(), capacity, false);
            f.computeCoefficients(warp, gain, 1e-7);
        });
    }
};

} // namespace

TEST(BodyLanes, EveryLaneTicksBitForBitAsItsOwnFilterWhateverTheOtherLanesDo) {
    for (const LaneInstructions set : laneSetsThisMachineRuns()) {
        Lanes f;
        BodyLanes ticker(*f.bank, set);
        ASSERT_EQ(ticker.instructions(), set);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::uniform_real_distribution<double> signal(-1.0, 1.0);
        std::bernoulli_distribution ticks(0.8);
        std::bernoulli_distribution rarely(0.004);
        for (int l = 0; l < lanes; ++l) {
            const int interval = l % 3 == 0 ? 8 : l % 3 == 1 ? 1 : 3;
            f.both(l, [&](BodyFilter& filter) { filter.setUpdateInterval(interval); });
            f.noteStart(l);
        }
        std::vector<double> warp(lanes, 0.5);
        std::vector<double> morph(lanes, 0.0);
        for (int n = 0; n < 20000; ++n) {
            std::vector<bool> ticked(lanes, false);
            std::vector<double> expected(lanes, 0.0);
            for (int l = 0; l < lanes; ++l) {
                if (rarely(f.random))
                    f.noteStart(l);
                if (rarely(f.random))
                    f.both(l, [](BodyFilter& filter) { filter.reset(); });
                if (!ticks(f.random))
                    continue;
                warp[l] = std::clamp(warp[l] + 0.02 * signal(f.random), 0.0001, 0.999);
                morph[l] = std::clamp(morph[l] + 0.01 * signal(f.random), 0.0, 1.0);
                const double x = signal(f.random);
                ticked[l] = true;
                ticker.add(l, *f.onBank[l], x, warp[l], morph[l]);
                expected[l] = f.twins[l]->tick(x, warp[l], morph[l]);
            }
            ticker.run();
            for (int l = 0; l < lanes; ++l) {
                if (!ticked[l])
                    continue;
                ASSERT_EQ(bits(ticker.output(l)), bits(expected[l]))
                    << laneSetName(set) << ", sample " << n << ", lane " << l << " of order "
                    << f.twins[l]->order() << ": " << ticker.output(l) << " vs " << expected[l];
            }
        }
        for (int l = 0; l < lanes; ++l) {
            const BodyFilter& lane = *f.onBank[l];
            const BodyFilter& twin = *f.twins[l];
            EXPECT_EQ(lane.parity(), twin.parity()) << laneSetName(set) << ", lane " << l;
            EXPECT_EQ(lane.tickCount(), twin.tickCount()) << laneSetName(set) << ", lane " << l;
            EXPECT_EQ(bits(lane.norm()), bits(twin.norm())) << laneSetName(set) << ", lane " << l;
            EXPECT_EQ(bits(lane.sigma()), bits(twin.sigma())) << laneSetName(set) << ", lane " << l;
            for (int i = 0; i < capacity; ++i) {
                ASSERT_EQ(bits(lane.coefficient(i)), bits(twin.coefficient(i)))
                    << laneSetName(set) << ", lane " << l << ", coefficient " << i;
                for (int buffer = 0; buffer < 2; ++buffer)
                    ASSERT_EQ(bits(lane.state(buffer, i)), bits(twin.state(buffer, i)))
                        << laneSetName(set) << ", lane " << l << ", state " << buffer << "/" << i;
            }
        }
    }
}

TEST(BodyLanes, FiltersOnABankAreIndependentOfEachOther) {
    // Lane 3's arrays are strided between the others': loading and resetting one lane
    // changes no other.
    Lanes f;
    const std::vector<double> a = f.randomSet();
    f.onBank[2]->loadCoefficients(a.data(), capacity, true);
    f.onBank[2]->computeCoefficients(0.5, 1.0, 0.0);
    for (int n = 0; n < 10; ++n)
        f.onBank[2]->tick(1.0, 0.5, 0.0);
    f.onBank[3]->reset();
    for (int i = 0; i < capacity; ++i) {
        EXPECT_EQ(f.onBank[3]->setA(i), 0.0) << i;
        EXPECT_EQ(f.onBank[3]->coefficient(i), 0.0) << i;
        EXPECT_EQ(f.onBank[1]->state(0, i), 0.0) << i;
        EXPECT_EQ(f.onBank[2]->setA(i), a[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_NE(f.onBank[2]->state(f.onBank[2]->parity() ^ 1, 1), 0.0);
}
