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
#include <functional>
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

// Everything a filter shows agrees bit for bit with its twin's; the first difference is
// reported.
::testing::AssertionResult sameAsTwin(const BodyFilter& lane, const BodyFilter& twin) {
    if (lane.order() != twin.order() || lane.updateInterval() != twin.updateInterval() ||
        lane.parity() != twin.parity() || lane.tickCount() != twin.tickCount())
        return ::testing::AssertionFailure()
               << "order " << lane.order() << " vs " << twin.order() << ", interval "
               << lane.updateInterval() << " vs " << twin.updateInterval() << ", parity "
               << lane.parity() << " vs " << twin.parity() << ", ticks " << lane.tickCount()
               << " vs " << twin.tickCount();
    if (bits(lane.gain()) != bits(twin.gain()) || bits(lane.sigma()) != bits(twin.sigma()) ||
        bits(lane.norm()) != bits(twin.norm()))
        return ::testing::AssertionFailure()
               << "gain " << lane.gain() << " vs " << twin.gain() << ", sigma " << lane.sigma()
               << " vs " << twin.sigma() << ", norm " << lane.norm() << " vs " << twin.norm();
    for (int i = 0; i < capacity; ++i) {
        if (bits(lane.setA(i)) != bits(twin.setA(i)) || bits(lane.setB(i)) != bits(twin.setB(i)))
            return ::testing::AssertionFailure() << "set A or B element " << i;
        if (bits(lane.coefficient(i)) != bits(twin.coefficient(i)))
            return ::testing::AssertionFailure()
                   << "coefficient " << i << ": " << lane.coefficient(i) << " vs "
                   << twin.coefficient(i);
        for (int buffer = 0; buffer < 2; ++buffer)
            if (bits(lane.state(buffer, i)) != bits(twin.state(buffer, i)))
                return ::testing::AssertionFailure()
                       << "state " << buffer << "/" << i << ": " << lane.state(buffer, i) << " vs "
                       << twin.state(buffer, i);
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(BodyLanes, ALaneAndItsNeighboursFollowTheirOwnFiltersThroughEveryChangeAVoiceMakes) {
    // Lane 3 goes through every change a voice makes to its body, each followed by a stretch
    // of ticks; lanes 2 and 4 meanwhile start notes of their own. Every value of all three
    // lanes must stay what a filter of its own shows, whether lane 3 ticks by its own tick,
    // alone through the lanes, or beside its neighbours: a write to one lane's value that
    // reaches another's, or a value the view keeps apart from the bank, shows here.
    constexpr int target = 3;
    constexpr int neighbours[] = {2, 4};
    enum class Ticking { ownTick, lanesAlone, lanesWithNeighbours };
    struct Way {
        Ticking ticking;
        LaneInstructions set;
    };
    std::vector<Way> ways = {{Ticking::ownTick, LaneInstructions::oneLane}};
    for (const LaneInstructions set : laneSetsThisMachineRuns()) {
        ways.push_back({Ticking::lanesAlone, set});
        ways.push_back({Ticking::lanesWithNeighbours, set});
    }
    for (const Way& way : ways) {
        Lanes f;
        BodyLanes ticker(*f.bank, way.set);
        const std::vector<double> otherType = f.randomSet();
        const std::vector<double> state = f.randomSet();
        // A change to lane 3 and to its twin alike.
        const auto onTarget = [&f](const std::function<void(BodyFilter&)>& change) {
            return [&f, change] { f.both(target, change); };
        };
        const struct {
            const char* change;
            std::function<void()> apply;
        } changes[] = {
            {"note start", [&] { f.noteStart(target); }},
            {"reset", onTarget([](BodyFilter& filter) { filter.reset(); })},
            {"order 7", onTarget([](BodyFilter& filter) { filter.setOrder(7); })},
            {"order 30", onTarget([](BodyFilter& filter) { filter.setOrder(30); })},
            {"set A of another type", onTarget([&](BodyFilter& filter) {
                 filter.loadCoefficients(otherType.data(), capacity, true);
             })},
            {"set B of another type, in part", onTarget([&](BodyFilter& filter) {
                 filter.loadCoefficients(otherType.data(), 12, false);
             })},
            {"coefficients now",
             onTarget([](BodyFilter& filter) { filter.computeCoefficients(0.3, 0.9, 0.4); })},
            {"gain", onTarget([](BodyFilter& filter) { filter.setGain(0.55); })},
            {"interval 8", onTarget([](BodyFilter& filter) { filter.setUpdateInterval(8); })},
            {"refresh at the next tick",
             onTarget([](BodyFilter& filter) { filter.refreshAtNextTick(); })},
            {"interval 1", onTarget([](BodyFilter& filter) { filter.setUpdateInterval(1); })},
            {"state loaded",
             onTarget([&](BodyFilter& filter) { filter.loadState(state.data(), capacity); })},
            {"order 1", onTarget([](BodyFilter& filter) { filter.setOrder(1); })},
            {"note start again", [&] { f.noteStart(target); }},
        };
        std::uniform_real_distribution<double> signal(-1.0, 1.0);
        std::bernoulli_distribution rarely(0.02);
        for (const int l : {target, neighbours[0], neighbours[1]})
            f.noteStart(l);
        for (int round = 0; round < 2; ++round) {
            for (const auto& c : changes) {
                c.apply();
                for (int n = 0; n < 40; ++n) {
                    double expected[lanes] = {};
                    for (const int l : {target, neighbours[0], neighbours[1]}) {
                        if (l != target && rarely(f.random))
                            f.noteStart(l);
                        const double x = signal(f.random);
                        const double warp = 0.5 + 0.3 * signal(f.random);
                        const double morph = 0.5 + 0.5 * signal(f.random);
                        expected[l] = f.twins[l]->tick(x, warp, morph);
                        if (way.ticking == Ticking::lanesWithNeighbours) {
                            ticker.add(l, *f.onBank[l], x, warp, morph); // checked after run
                            continue;
                        }
                        double y = 0.0;
                        if (way.ticking == Ticking::lanesAlone && l == target) {
                            ticker.add(l, *f.onBank[l], x, warp, morph);
                            ticker.run();
                            y = ticker.output(l);
                        } else {
                            y = f.onBank[l]->tick(x, warp, morph);
                        }
                        ASSERT_EQ(bits(y), bits(expected[l]))
                            << laneSetName(way.set) << ", lane " << l << " after " << c.change
                            << ", tick " << n;
                    }
                    if (way.ticking == Ticking::lanesWithNeighbours) {
                        ticker.run();
                        for (const int l : {target, neighbours[0], neighbours[1]})
                            ASSERT_EQ(bits(ticker.output(l)), bits(expected[l]))
                                << laneSetName(way.set) << ", lane " << l << " after " << c.change
                                << ", tick " << n;
                    }
                }
                for (const int l : {target, neighbours[0], neighbours[1]})
                    ASSERT_TRUE(sameAsTwin(*f.onBank[l], *f.twins[l]))
                        << laneSetName(way.set) << ", lane " << l << " after " << c.change;
            }
        }
    }
}

TEST(BodyLanes, AFilterBuiltOnALaneStartsItAfreshAndLeavesTheOthersAsTheyWere) {
    // A voice built again (the plug-in rebuilds its voices) builds its body on the same lane
    // while the others keep ringing: the lane must start as a filter of its own starts, and
    // no other lane may change.
    Lanes f;
    for (int l = 0; l < lanes; ++l) {
        f.both(l, [&](BodyFilter& filter) { filter.setUpdateInterval(l % 2 == 0 ? 8 : 3); });
        f.noteStart(l);
        for (int n = 0; n < 5 + l; ++n)
            f.both(l, [](BodyFilter& filter) { filter.tick(0.5, 0.6, 0.2); });
        f.both(l, [](BodyFilter& filter) { filter.refreshAtNextTick(); });
    }
    constexpr int rebuilt = 5;
    f.onBank[rebuilt] = std::make_unique<BodyFilter>(*f.bank, rebuilt);
    f.twins[rebuilt] = std::make_unique<BodyFilter>(capacity);
    for (int l = 0; l < lanes; ++l)
        ASSERT_TRUE(sameAsTwin(*f.onBank[l], *f.twins[l])) << "lane " << l;
    // The others' forced refreshes and held-back state passes are theirs still: the next
    // ticks agree, and so does everything they leave.
    for (int n = 0; n < 3; ++n)
        for (int l = 0; l < lanes; ++l)
            ASSERT_EQ(bits(f.onBank[l]->tick(0.25, 0.7, 0.3)),
                      bits(f.twins[l]->tick(0.25, 0.7, 0.3)))
                << "lane " << l << ", tick " << n;
    for (int l = 0; l < lanes; ++l)
        EXPECT_TRUE(sameAsTwin(*f.onBank[l], *f.twins[l])) << "lane " << l << " after its ticks";
}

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
