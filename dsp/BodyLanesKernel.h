#pragma once
// The body filter's pipelined tick (BodyFilter::tick, fusedTick) for several lanes at once,
// written once over a small set of vector operations and compiled per instruction set by
// BodyLanesSse2.cpp, BodyLanesAvx2.cpp and BodyLanes.cpp (one double per "vector"). Only
// those files include it.
//
// Every lane computes exactly what BodyFilter::fusedTick computes for its filter: the same
// operations on the same values in the same order, one lane per voice instead of one voice
// after another. Each operation is a plain IEEE add, subtract, multiply or divide of
// doubles; no fused multiply-add, which rounds once where the scalar code rounds twice and
// so changes results (nothing here may be built with -mfma, and -ffp-contract=off keeps the
// compiler from fusing). Where lanes differ, masks choose per lane:
//   - order: a group loops to its largest order; sections at or past a lane's own order
//     neither write its state or coefficients nor add to its sums;
//   - refresh due: new coefficients, sigma and normaliser only where it is due;
//   - held-back state pass: state written only where one is pending;
//   - parity: both state buffers are read and each lane's new state goes to its own one.
// Values in lanes that do not take part are computed and thrown away. A register whose lanes
// all tick alike (same order, all with a held-back pass) skips the order and pending masks,
// and the refresh is skipped where no lane needs it: the common cases cost fewer operations,
// with the same arithmetic in every lane.

#include "dsp/BodyLaneBank.h"

namespace plinkwell {
namespace {

// Which of the masks a group of lanes needs. Full: every lane of the register ticks, with a
// held-back state pass and the same order, so no section needs an order or pending mask.
// Refresh: none of the ticking lanes refreshes (its work is skipped), all of a full
// register's lanes do (no mask), or some.
enum class Refresh { none, all, some };

// SameSlot: every ticking lane of the register keeps its older state in the same slot of the
// bank (olderSlot), as voices aligned at their note start do (BodyFilter::reset): no select
// between the two slots, and only the newest slot is written.
template <class O, bool Full, Refresh R, bool SameSlot>
void tickLaneGroup(BodyLaneJob& job, int first, int maxOrder, int olderSlot) {
    using V = typename O::V;
    constexpr int row = BodyLaneBank::lanes;

    BodyLaneBank& bank = *job.bank;
    double* k = &bank.coefficients[0][first];
    const double* setA = &bank.setA[0][first];
    const double* setB = &bank.setB[0][first];
    double* first0 = &bank.state[0][0][first];
    double* first1 = &bank.state[1][0][first];

    const V refresh = O::load(job.refresh + first);
    const V pending = O::load(job.pending + first);
    const V olderIsSecond = O::load(job.olderIsSecond + first);
    const V order = O::load(job.order + first);
    const V warp = O::load(job.warp + first);
    const V morph = O::load(job.morph + first);
    const V gain = O::load(job.gain + first);
    const V oldWarp = O::load(job.pendingWarp + first);
    const V pendingOutput = O::load(job.pendingOutput + first);
    const V one = O::set1(1.0);
    const V negWarp = O::neg(warp);

    // Previous tick's state pass, section 0 (element 0 is never written).
    double* olderBase = olderSlot != 0 ? first1 : first0;
    double* newestBase = olderSlot != 0 ? first0 : first1;
    V olderBefore;
    V newestFirst;
    if constexpr (SameSlot) {
        olderBefore = O::load(olderBase);
        newestFirst = O::load(newestBase);
    } else {
        const V state0First = O::load(first0);
        const V state1First = O::load(first1);
        olderBefore = O::select(olderIsSecond, state1First, state0First);
        newestFirst = O::select(olderIsSecond, state0First, state1First);
    }
    V r = O::add(pendingOutput, O::mul(oldWarp, olderBefore));
    V carried = pendingOutput;

    // This tick's refresh, section 0.
    V sigma = O::load(job.sigma + first);
    if constexpr (R == Refresh::all)
        sigma = O::sub(one, O::mul(warp, warp));
    else if constexpr (R == Refresh::some)
        sigma = O::select(refresh, O::sub(one, O::mul(warp, warp)), sigma);
    V e = one;
    V loopSum = O::set1(0.0);
    V d = negWarp;
    V replaced = O::load(k);
    V kBefore = replaced;
    if constexpr (R != Refresh::none) {
        const V a = O::load(setA);
        const V kNew = O::mul(O::add(a, O::mul(O::sub(O::load(setB), a), morph)), gain);
        kBefore = R == Refresh::all ? kNew : O::select(refresh, kNew, replaced);
        O::store(k, kBefore);
        const V dNext = O::mul(negWarp, O::sub(d, O::mul(e, kNew)));
        loopSum = O::add(loopSum, O::mul(d, kNew));
        e = O::sub(e, O::mul(d, kNew));
        d = dNext;
    }

    // This tick's feedback pass, section 0.
    V w = O::mul(sigma, newestFirst);
    V acc = O::mul(kBefore, w);
    V u = O::neg(acc);
    V v = O::set1(0.0);

    for (int j = 1; j < maxOrder; ++j) {
        const int here = j * row;
        V inOrder{};
        if constexpr (!Full)
            inOrder = O::less(O::set1(static_cast<double>(j)), order);

        // Previous tick's state pass, section j, into each lane's own newest buffer.
        V state0{};
        V state1{};
        V older;
        if constexpr (SameSlot) {
            older = O::load(olderBase + here);
        } else {
            state0 = O::load(first0 + here);
            state1 = O::load(first1 + here);
            older = O::select(olderIsSecond, state1, state0);
        }
        const V kOld = replaced;
        const V s = O::sub(olderBefore, O::mul(oldWarp, r));
        const V newState = O::sub(O::add(s, O::mul(oldWarp, older)), O::mul(kOld, carried));
        carried = O::sub(carried, O::mul(kOld, s));
        r = newState;
        V newest = newState;
        if constexpr (!Full) {
            const V newestBefore =
                SameSlot ? O::load(newestBase + here) : O::select(olderIsSecond, state0, state1);
            newest = O::select(O::both(pending, inOrder), newState, newestBefore);
        }
        if constexpr (SameSlot) {
            O::store(newestBase + here, newest);
        } else {
            O::store(first0 + here, O::select(olderIsSecond, newest, state0));
            O::store(first1 + here, O::select(olderIsSecond, state1, newest));
        }
        olderBefore = older;

        // This tick's refresh, section j.
        replaced = O::load(k + here);
        V kHere = replaced;
        if constexpr (R != Refresh::none) {
            const V a = O::load(setA + here);
            const V kNew = O::mul(O::add(a, O::mul(O::sub(O::load(setB + here), a), morph)), gain);
            if constexpr (R == Refresh::all)
                kHere = kNew;
            else if constexpr (Full)
                kHere = O::select(refresh, kNew, replaced);
            else
                kHere = O::select(O::both(refresh, inOrder), kNew, replaced);
            O::store(k + here, kHere);
            const V dNext = O::mul(negWarp, O::sub(d, O::mul(e, kNew)));
            if constexpr (Full)
                loopSum = O::add(loopSum, O::mul(d, kNew));
            else
                loopSum = O::select(inOrder, O::add(loopSum, O::mul(d, kNew)), loopSum);
            e = O::sub(e, O::mul(d, kNew));
            d = dNext;
        }

        // This tick's feedback pass, section j.
        const V wNext = O::add(O::mul(sigma, newest), O::mul(warp, O::sub(O::mul(kBefore, v), w)));
        if constexpr (Full)
            acc = O::add(acc, O::mul(kHere, wNext));
        else
            acc = O::select(inOrder, O::add(acc, O::mul(kHere, wNext)), acc);
        v = u;
        u = O::sub(u, O::mul(kHere, wNext));
        w = wNext;
        kBefore = kHere;
    }

    V norm = O::load(job.norm + first);
    if constexpr (R == Refresh::all)
        norm = O::div(one, O::sub(one, loopSum));
    else if constexpr (R == Refresh::some)
        norm = O::select(refresh, O::div(one, O::sub(one, loopSum)), norm);
    O::store(job.output + first, O::mul(norm, O::add(O::load(job.input + first), acc)));
    O::store(job.sigma + first, sigma);
    O::store(job.norm + first, norm);
}

template <class O, bool SameSlot>
void tickLaneGroupWith(BodyLaneJob& job, int first, int maxOrder, int olderSlot, bool full,
                       int refreshing) {
    if (full) {
        if (refreshing == 0)
            tickLaneGroup<O, true, Refresh::none, SameSlot>(job, first, maxOrder, olderSlot);
        else if (refreshing == O::width)
            tickLaneGroup<O, true, Refresh::all, SameSlot>(job, first, maxOrder, olderSlot);
        else
            tickLaneGroup<O, true, Refresh::some, SameSlot>(job, first, maxOrder, olderSlot);
    } else if (refreshing == 0) {
        tickLaneGroup<O, false, Refresh::none, SameSlot>(job, first, maxOrder, olderSlot);
    } else {
        tickLaneGroup<O, false, Refresh::some, SameSlot>(job, first, maxOrder, olderSlot);
    }
}

// Ticks every register of lanes that has a ticking lane, each with the masks it needs.
template <class O> void tickLanes(BodyLaneJob& job) {
    for (int first = 0; first < BodyLaneBank::lanes; first += O::width) {
        int maxOrder = 0;
        bool full = true;
        int refreshing = 0;
        int ticking = 0;
        int olderSlot = -1;
        bool sameSlot = true;
        for (int l = first; l < first + O::width; ++l) {
            if (!job.ticking[l]) {
                full = false;
                continue;
            }
            ++ticking;
            refreshing += job.refreshDue[l] ? 1 : 0;
            full = full && job.statePending[l] && job.sections[l] == job.sections[first];
            if (job.sections[l] > maxOrder)
                maxOrder = job.sections[l];
            const int slot = job.olderInSecondSlot[l] ? 1 : 0;
            sameSlot = sameSlot && (olderSlot < 0 || slot == olderSlot);
            olderSlot = slot;
        }
        if (ticking == 0)
            continue;
        if (sameSlot)
            tickLaneGroupWith<O, true>(job, first, maxOrder, olderSlot, full, refreshing);
        else
            tickLaneGroupWith<O, false>(job, first, maxOrder, 0, full, refreshing);
    }
}

} // namespace
} // namespace plinkwell
