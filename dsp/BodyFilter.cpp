#include "dsp/BodyFilter.h"

#include <algorithm>

namespace plinkwell {

BodyFilter::BodyFilter(int capacity) : BodyFilter(nullptr, 0, capacity) {}

BodyFilter::BodyFilter(BodyLaneBank& bank, int lane)
    : BodyFilter(&bank, lane, BodyLaneBank::capacity) {}

BodyFilter::BodyFilter(BodyLaneBank* onBank, int onLane, int capacity)
    : ownBank(onBank == nullptr ? std::make_unique<BodyLaneBank>() : nullptr),
      bank(onBank != nullptr ? onBank : ownBank.get()),
      lane(onBank != nullptr ? std::clamp(onLane, 0, BodyLaneBank::lanes - 1) : 0),
      sectionCapacity(onBank != nullptr ? BodyLaneBank::capacity
                                        : std::clamp(capacity, 1, BodyLaneBank::capacity)) {
    // The lane starts afresh, whatever a filter built on it before left there.
    for (int i = 0; i < BodyLaneBank::capacity; ++i) {
        bank->setA[i][lane] = bank->setB[i][lane] = bank->coefficients[i][lane] = 0.0;
        bank->state[0][i][lane] = bank->state[1][i][lane] = 0.0;
    }
    bank->gain[lane] = 1.0;
    bank->sigma[lane] = 1.0;
    bank->warp[lane] = 0.0;
    bank->norm[lane] = 1.0;
    bank->pendingOutput[lane] = 0.0;
    bank->pendingWarp[lane] = 0.0;
    bank->statePending[lane] = false;
    bank->order[lane] = sectionCapacity;
    bank->parity[lane] = 0;
    bank->slotFlip[lane] = 0;
    bank->ticks[lane] = 0;
    bank->refreshForced[lane] = false;
    bank->refreshInterval[lane].store(1);
}

BodyFilter::~BodyFilter() = default;

void BodyFilter::reset() {
    // The held-back state pass would only write state that is zeroed here.
    bank->statePending[lane] = false;
    for (int i = 0; i < sectionCapacity; ++i) {
        bank->state[0][i][lane] = 0.0;
        bank->state[1][i][lane] = 0.0;
    }
    // Both buffers are now zero, so which bank slot holds which cannot be seen: choose the
    // mapping that puts the older state in the slot of the bank's other aligned lanes.
    // Voices that start notes at different times then still tick their bodies with one slot
    // for all (BodyLanes needs no per-lane choice between the two).
    bank->slotFlip[lane] = (bank->parity[lane] ^ bank->phase) & 1;
}

void BodyFilter::settle() const {
    if (bank->statePending[lane])
        OneLaneKernel::settle(*bank, lane);
}

void BodyFilter::loadState(const double* values, int count) {
    settle();
    // The next tick reads the buffer other than its parity.
    const int slot = slotOf(bank->parity[lane] ^ 1);
    const int copied = std::min(count, sectionCapacity);
    for (int i = 1; i < copied; ++i) {
        bank->state[slot][i][lane] = values[i];
    }
}

void BodyFilter::setOrder(int order) {
    settle();
    bank->order[lane] = std::clamp(order, 1, sectionCapacity);
}

void BodyFilter::setGain(double gain) {
    bank->gain[lane] = gain;
}

void BodyFilter::setUpdateInterval(int interval) {
    bank->refreshInterval[lane].store(std::max(interval, 1));
}

void BodyFilter::loadCoefficients(const double* values, int count, bool toSetA) {
    const int copied = std::min(count, sectionCapacity);
    auto& set = toSetA ? bank->setA : bank->setB;
    for (int i = 0; i < copied; ++i) {
        set[i][lane] = values[i];
    }
}

void BodyFilter::computeCoefficients(double warp, double gain, double morph) {
    settle();
    bank->gain[lane] = gain;
    OneLaneKernel::refreshLane(*bank, lane, warp, morph);
}

} // namespace plinkwell
