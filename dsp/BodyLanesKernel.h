#pragma once
// The body filter's arithmetic, on the lanes of a BodyLaneBank: each recurrence is written
// once here over a small set of vector operations (O), and everything that ticks, refreshes
// or settles a body filter is built from them. O is OneLane (one double per "vector": the
// scalar BodyFilter::tick, settle and computeCoefficients, and the kernel for processors
// without SSE2) or the SSE2 and AVX2 operations of BodyLanesSse2.cpp and BodyLanesAvx2.cpp.
//
// A tick of a group of O::width lanes runs the previous tick's held-back state pass, this
// tick's refresh (when due) and this tick's feedback pass side by side in one loop over the
// sections: section j's new state is written just before the feedback pass reads it. Each
// pass is one serial recurrence; side by side the processor overlaps them instead of
// waiting on each in turn. Every value is computed by the same operations in the same order
// as three separate passes, one filter after another, would compute it. Each operation is a
// plain IEEE add, subtract, multiply or divide of doubles; no fused multiply-add, which
// rounds once where two roundings are meant (nothing here may be built with -mfma, and
// -ffp-contract=off keeps the compiler from fusing). Where lanes of a group differ, masks
// choose per lane:
//   - order: a group loops to its largest order; sections at or past a lane's own order
//     neither write its state or coefficients nor add to its sums;
//   - refresh due: new coefficients, sigma, warp and normaliser only where it is due;
//   - held-back state pass: state written only where one is pending;
//   - slot: both state slots are read and each lane's new state goes to its own one.
// Values in lanes that do not take part are computed and thrown away. A group whose lanes
// all tick alike (same order, all with a held-back pass) skips the order and pending masks,
// and the refresh is skipped where no lane needs it: the common cases cost fewer operations,
// with the same arithmetic in every lane.
//
// The feedback and state passes run with the warp of the latest refresh, never with a warp
// the coefficients were not derived for (see BodyFilter.h): a tick's input warp reaches
// the passes only through a refresh.
//
// Everything the kernels run is a member of Kernel<O>, so the SSE2 and AVX2 files, whose O
// has internal linkage, emit nothing another file could take for its own; OneLane is only
// used by files built for the base instruction set.

#include "dsp/BodyLaneBank.h"

#include <bit>
#include <cstdint>

namespace plinkwell::bodylane {

// One double per "vector"; masks are doubles whose bits are all set (yes) or all clear.
struct OneLane {
    using V = double;
    static constexpr int width = 1;
    static V load(const double* p) { return *p; }
    static V assemble(const double* p) { return *p; } // from values just stored one by one
    static void store(double* p, V v) { *p = v; }
    static V set1(double x) { return x; }
    static V add(V a, V b) { return a + b; }
    static V sub(V a, V b) { return a - b; }
    static V mul(V a, V b) { return a * b; }
    static V div(V a, V b) { return a / b; }
    static V neg(V a) { return -a; }
    static V both(V m, V n) {
        return std::bit_cast<double>(std::bit_cast<std::uint64_t>(m) &
                                     std::bit_cast<std::uint64_t>(n));
    }
    static V less(V a, V b) { return std::bit_cast<double>(a < b ? ~std::uint64_t{0} : 0); }
    static V select(V m, V a, V b) { return std::bit_cast<std::uint64_t>(m) != 0 ? a : b; }
};

template <class O> struct Kernel {
    using V = typename O::V;
    static constexpr int width = O::width;
    static constexpr int row = BodyLaneBank::lanes; // from one section to the next

    // sigma = 1 - warp^2, the allpasses' gain on their own state.
    static V sigmaOf(V warp) { return O::sub(O::set1(1.0), O::mul(warp, warp)); }

    // The refresh: the morphed, scaled coefficient of each section in turn, tracking the
    // delay-free loop's accumulated feedback S; the normaliser is 1 / (1 - S).
    struct RefreshPass {
        V negWarp, morph, gain;
        V e, loopSum, d;

        static RefreshPass start(V warp, V morph, V gain) {
            const V negWarp = O::neg(warp);
            return {negWarp, morph, gain, O::set1(1.0), O::set1(0.0), negWarp};
        }
        // The section's new coefficient from its values a and b of the two sets. Masked:
        // S grows only in the lanes of `counts`.
        template <bool Masked> V section(V a, V b, V counts) {
            const V kNew = O::mul(O::add(a, O::mul(O::sub(b, a), morph)), gain);
            const V dNext = O::mul(negWarp, O::sub(d, O::mul(e, kNew)));
            const V grown = O::add(loopSum, O::mul(d, kNew));
            if constexpr (Masked)
                loopSum = O::select(counts, grown, loopSum);
            else
                loopSum = grown;
            e = O::sub(e, O::mul(d, kNew));
            d = dNext;
            return kNew;
        }
        V norm() const {
            const V one = O::set1(1.0);
            return O::div(one, O::sub(one, loopSum));
        }
    };

    // The state pass of a tick with output y and warp lambda: reads the state that tick read
    // (older) and the coefficients it used; returns each section's new state in turn.
    // Element 0 is never written.
    struct StatePass {
        V warp, r, carried, olderBefore;

        static StatePass start(V output, V warp, V older0) {
            return {warp, O::add(output, O::mul(warp, older0)), output, older0};
        }
        // Section j >= 1: older is its old state, kBefore the coefficient of section j - 1.
        V section(V older, V kBefore) {
            const V s = O::sub(olderBefore, O::mul(warp, r));
            const V newState = O::sub(O::add(s, O::mul(warp, older)), O::mul(kBefore, carried));
            carried = O::sub(carried, O::mul(kBefore, s));
            r = newState;
            olderBefore = older;
            return newState;
        }
    };

    // The feedback pass: the lattice's output sum from the newest state, section by section.
    struct FeedbackPass {
        V sigma, warp, w, acc, u, v, kBefore;

        static FeedbackPass start(V sigma, V warp, V newest0, V k0) {
            const V w = O::mul(sigma, newest0);
            const V acc = O::mul(k0, w);
            return {sigma, warp, w, acc, O::neg(acc), O::set1(0.0), k0};
        }
        // Section j >= 1 with its newest state and coefficient. Masked: the sum grows only
        // in the lanes of `counts`.
        template <bool Masked> void section(V newest, V k, V counts) {
            const V wNext =
                O::add(O::mul(sigma, newest), O::mul(warp, O::sub(O::mul(kBefore, v), w)));
            const V grown = O::add(acc, O::mul(k, wNext));
            if constexpr (Masked)
                acc = O::select(counts, grown, acc);
            else
                acc = grown;
            v = u;
            u = O::sub(u, O::mul(k, wNext));
            w = wNext;
            kBefore = k;
        }
        V output(V norm, V input) const { return O::mul(norm, O::add(input, acc)); }
    };

    // One sample's values of a group's lanes (each points at the group's first lane).
    struct Inputs {
        const double* input;
        const double* warp;
        const double* morph;
        double* output;
    };

    // Per lane of a group: whether the lane refreshes, has a held-back state pass and keeps
    // its older state in slot 1 (each 0 or 1), and its order. The variants that need a mask
    // make it with one compare.
    struct Flags {
        alignas(32) double refresh[width];
        alignas(32) double pending[width];
        alignas(32) double olderIsSecond[width];
        alignas(32) double order[width];
    };
    // All bits set where the flag is 1, clear where it is 0. The flags were written just
    // before, one double at a time: assembled from single loads, which the processor
    // forwards from those stores, where one vector load would wait for them to land.
    static V mask(const double* flag) { return O::less(O::set1(0.0), O::assemble(flag)); }

    // Which of the masks a group needs. Refresh: none of the ticking lanes refreshes (its
    // work is skipped), all of a full group's lanes do (no mask), or some.
    enum class Refresh { none, all, some };
    // Lanes: full, every lane of the group ticks, with a held-back state pass and the same
    // order, so no section needs an order or pending mask; alike, the ticking lanes do so
    // and the others are idle, so only the state written needs the pending mask (which
    // keeps the idle lanes' state) and no section an order mask: the idle lanes' sums are
    // thrown away, and the ticking lanes' are what the order mask would leave them; mixed,
    // both masks in every section. Two or three voices sounding tick alike beside idle
    // lanes; with the order mask, the loop had more values in flight than registers and a
    // recurrence went through memory (docs/decisions.md).
    enum class Lanes { full, alike, mixed };

    // SameSlot: every ticking lane keeps its older state in slot olderSlot, as voices
    // aligned at their note start do (BodyFilter::reset): no select between the two slots,
    // and only the newest is written.
    template <Lanes L, Refresh R, bool SameSlot>
    static void tickGroupWith(BodyLaneBank& bank, int first, const Inputs& in, const Flags& flags,
                              int maxOrder, int olderSlot) {
        V refreshMask{};
        if constexpr (R == Refresh::some)
            refreshMask = mask(flags.refresh);
        constexpr bool ordersDiffer = L == Lanes::mixed;
        V pendingMask{};
        V order{};
        if constexpr (L != Lanes::full)
            pendingMask = mask(flags.pending);
        if constexpr (ordersDiffer)
            order = O::assemble(flags.order);
        V olderIsSecond{};
        if constexpr (!SameSlot)
            olderIsSecond = mask(flags.olderIsSecond);
        double* k = &bank.coefficients[0][first];
        const double* setA = &bank.setA[0][first];
        const double* setB = &bank.setB[0][first];
        double* slot0 = &bank.state[0][0][first];
        double* slot1 = &bank.state[1][0][first];
        double* olderBase = olderSlot != 0 ? slot1 : slot0;
        double* newestBase = olderSlot != 0 ? slot0 : slot1;
        const V warp = O::load(in.warp);

        // Previous tick's state pass, section 0.
        V olderFirst;
        V newestFirst;
        if constexpr (SameSlot) {
            olderFirst = O::load(olderBase);
            newestFirst = O::load(newestBase);
        } else {
            const V state0 = O::load(slot0);
            const V state1 = O::load(slot1);
            olderFirst = O::select(olderIsSecond, state1, state0);
            newestFirst = O::select(olderIsSecond, state0, state1);
        }
        StatePass state = StatePass::start(O::load(bank.pendingOutput + first),
                                           O::load(bank.pendingWarp + first), olderFirst);

        // This tick's refresh, section 0; the coefficient it replaces is kept for the state
        // pass, which still needs the previous tick's coefficients. The passes use the warp
        // that sigma, the normaliser and the coefficients were derived for.
        V sigma = O::load(bank.sigma + first);
        V passWarp = O::load(bank.warp + first);
        if constexpr (R == Refresh::all) {
            sigma = sigmaOf(warp);
            passWarp = warp;
        } else if constexpr (R == Refresh::some) {
            sigma = O::select(refreshMask, sigmaOf(warp), sigma);
            passWarp = O::select(refreshMask, warp, passWarp);
        }
        RefreshPass refresh =
            RefreshPass::start(warp, O::load(in.morph), O::load(bank.gain + first));
        V replaced = O::load(k);
        V kHere = replaced;
        if constexpr (R != Refresh::none) {
            const V kNew =
                refresh.template section<false>(O::load(setA), O::load(setB), refreshMask);
            kHere = R == Refresh::all ? kNew : O::select(refreshMask, kNew, replaced);
            O::store(k, kHere);
        }

        // This tick's feedback pass, section 0.
        FeedbackPass feedback = FeedbackPass::start(sigma, passWarp, newestFirst, kHere);

        for (int j = 1; j < maxOrder; ++j) {
            const int here = j * row;
            V inOrder{};
            if constexpr (ordersDiffer)
                inOrder = O::less(O::set1(static_cast<double>(j)), order);

            // Previous tick's state pass, section j, into each lane's own newest slot.
            V state0{};
            V state1{};
            V older;
            if constexpr (SameSlot) {
                older = O::load(olderBase + here);
                // One lane wide, the section before's values are loaded again instead of
                // carried: the scalar loop has more values in flight than registers, and
                // carrying these spills its constants (docs/decisions.md).
                if constexpr (width == 1)
                    state.olderBefore = O::load(olderBase + here - row);
            } else {
                state0 = O::load(slot0 + here);
                state1 = O::load(slot1 + here);
                older = O::select(olderIsSecond, state1, state0);
            }
            V newest = state.section(older, replaced);
            if constexpr (L != Lanes::full) {
                const V newestBefore = SameSlot ? O::load(newestBase + here)
                                                : O::select(olderIsSecond, state0, state1);
                const V writes = ordersDiffer ? O::both(pendingMask, inOrder) : pendingMask;
                newest = O::select(writes, newest, newestBefore);
            }
            if constexpr (SameSlot) {
                O::store(newestBase + here, newest);
            } else {
                O::store(slot0 + here, O::select(olderIsSecond, newest, state0));
                O::store(slot1 + here, O::select(olderIsSecond, state1, newest));
            }

            // This tick's refresh, section j.
            replaced = O::load(k + here);
            kHere = replaced;
            if constexpr (R != Refresh::none) {
                const V kNew = refresh.template section<ordersDiffer>(
                    O::load(setA + here), O::load(setB + here), inOrder);
                if constexpr (R == Refresh::all)
                    kHere = kNew;
                else if constexpr (!ordersDiffer)
                    kHere = O::select(refreshMask, kNew, replaced);
                else
                    kHere = O::select(O::both(refreshMask, inOrder), kNew, replaced);
                O::store(k + here, kHere);
            }

            // This tick's feedback pass, section j.
            if constexpr (width == 1)
                feedback.kBefore = O::load(k + here - row); // as olderBefore above
            feedback.template section<ordersDiffer>(newest, kHere, inOrder);
        }

        V norm = O::load(bank.norm + first);
        if constexpr (R == Refresh::all)
            norm = refresh.norm();
        else if constexpr (R == Refresh::some)
            norm = O::select(refreshMask, refresh.norm(), norm);
        O::store(in.output, feedback.output(norm, O::load(in.input)));
        if constexpr (R != Refresh::none) {
            O::store(bank.sigma + first, sigma);
            O::store(bank.warp + first, passWarp);
            O::store(bank.norm + first, norm);
        }
    }

    template <Lanes L, bool SameSlot>
    [[gnu::always_inline]] static void tickGroupWith(BodyLaneBank& bank, int first,
                                                     const Inputs& in, const Flags& flags,
                                                     int maxOrder, int olderSlot, int refreshing) {
        if (refreshing == 0) {
            tickGroupWith<L, Refresh::none, SameSlot>(bank, first, in, flags, maxOrder, olderSlot);
            return;
        }
        if constexpr (L == Lanes::full) {
            if (refreshing == width) {
                tickGroupWith<L, Refresh::all, SameSlot>(bank, first, in, flags, maxOrder,
                                                         olderSlot);
                return;
            }
        }
        tickGroupWith<L, Refresh::some, SameSlot>(bank, first, in, flags, maxOrder, olderSlot);
    }

    template <bool SameSlot>
    [[gnu::always_inline]] static void
    tickGroupWith(BodyLaneBank& bank, int first, const Inputs& in, const Flags& flags, int maxOrder,
                  int olderSlot, Lanes lanes, int refreshing) {
        if (lanes == Lanes::full)
            tickGroupWith<Lanes::full, SameSlot>(bank, first, in, flags, maxOrder, olderSlot,
                                                 refreshing);
        else if (lanes == Lanes::alike)
            tickGroupWith<Lanes::alike, SameSlot>(bank, first, in, flags, maxOrder, olderSlot,
                                                  refreshing);
        else
            tickGroupWith<Lanes::mixed, SameSlot>(bank, first, in, flags, maxOrder, olderSlot,
                                                  refreshing);
    }

    // One tick of the lanes first .. first + width - 1 that tick (ticking, refreshDue and
    // the inputs are the group's own): chooses the masks the group needs, ticks, and then
    // keeps each ticking lane's state pass for its next tick and moves its counters on.
    // Inlined: one lane's tick (BodyFilter::tick) would otherwise pay a call and a frame.
    [[gnu::always_inline]] static void tickGroup(BodyLaneBank& bank, int first, const Inputs& in,
                                                 const bool* ticking, const bool* refreshDue) {
        Flags flags;
        int maxOrder = 0;
        bool allTick = true;
        bool alike = true; // every ticking lane has a held-back pass, all the same order
        int alikeOrder = -1;
        int refreshing = 0;
        int tickingLanes = 0;
        int olderSlot = -1;
        bool sameSlot = true;
        for (int i = 0; i < width; ++i) {
            const int l = first + i;
            // The older state is in the slot of buffer `parity` (see BodyFilter::reset).
            const int slot = (bank.parity[l] ^ bank.slotFlip[l]) & 1;
            flags.order[i] = static_cast<double>(bank.order[l]);
            flags.olderIsSecond[i] = static_cast<double>(slot);
            flags.refresh[i] = 0.0;
            flags.pending[i] = 0.0;
            if (!ticking[i]) {
                allTick = false;
                continue;
            }
            ++tickingLanes;
            if (refreshDue[i]) {
                flags.refresh[i] = 1.0;
                ++refreshing;
            }
            if (bank.statePending[l])
                flags.pending[i] = 1.0;
            alike =
                alike && bank.statePending[l] && (alikeOrder < 0 || bank.order[l] == alikeOrder);
            alikeOrder = bank.order[l];
            if (bank.order[l] > maxOrder)
                maxOrder = bank.order[l];
            sameSlot = sameSlot && (olderSlot < 0 || slot == olderSlot);
            olderSlot = slot;
        }
        if (tickingLanes == 0)
            return;
        const Lanes lanes = !alike ? Lanes::mixed : allTick ? Lanes::full : Lanes::alike;
        if (sameSlot)
            tickGroupWith<true>(bank, first, in, flags, maxOrder, olderSlot, lanes, refreshing);
        else
            tickGroupWith<false>(bank, first, in, flags, maxOrder, 0, lanes, refreshing);

        for (int i = 0; i < width; ++i) {
            if (!ticking[i])
                continue;
            const int l = first + i;
            bank.pendingOutput[l] = in.output[i];
            bank.pendingWarp[l] = bank.warp[l]; // the warp this tick's passes used
            bank.statePending[l] = true;
            bank.refreshForced[l] = false;
            bank.parity[l] ^= 1;
            ++bank.ticks[l];
        }
    }

    // Ticks every group of lanes that has a ticking lane.
    static void tickLanes(BodyLaneBank& bank, BodyLaneJob& job) {
        for (int first = 0; first < BodyLaneBank::lanes; first += width) {
            const Inputs in = {job.input + first, job.warp + first, job.morph + first,
                               job.output + first};
            tickGroup(bank, first, in, job.ticking + first, job.refreshDue + first);
        }
    }

    // One lane's held-back state pass, run now (one lane at a time: O is OneLane).
    static void settle(BodyLaneBank& bank, int lane) {
        static_assert(width == 1, "settles one lane");
        const int olderSlot = (bank.parity[lane] ^ bank.slotFlip[lane]) & 1;
        const double* older = &bank.state[olderSlot][0][lane];
        double* newest = &bank.state[olderSlot ^ 1][0][lane];
        const double* k = &bank.coefficients[0][lane];
        StatePass pass = StatePass::start(O::load(bank.pendingOutput + lane),
                                          O::load(bank.pendingWarp + lane), O::load(older));
        for (int j = 1; j < bank.order[lane]; ++j)
            O::store(newest + j * row,
                     pass.section(O::load(older + j * row), O::load(k + (j - 1) * row)));
        bank.statePending[lane] = false;
    }

    // One lane's refresh for this warp and morph with the lane's gain (O is OneLane).
    static void refreshLane(BodyLaneBank& bank, int lane, double warp, double morph) {
        static_assert(width == 1, "refreshes one lane");
        bank.sigma[lane] = sigmaOf(warp);
        bank.warp[lane] = warp;
        RefreshPass pass = RefreshPass::start(warp, morph, bank.gain[lane]);
        double* k = &bank.coefficients[0][lane];
        const double* setA = &bank.setA[0][lane];
        const double* setB = &bank.setB[0][lane];
        for (int i = 0; i < bank.order[lane]; ++i)
            O::store(k + i * row, pass.template section<false>(O::load(setA + i * row),
                                                               O::load(setB + i * row), V{}));
        bank.norm[lane] = pass.norm();
    }
};

} // namespace plinkwell::bodylane
