#pragma once
// Ticks the body filters of several voices at once, in vector lanes: four doubles per AVX2
// register, two per SSE2 register. The filters are views of the lanes of one BodyLaneBank,
// and the kernel works on the bank itself. Per sample the owner adds each voice whose body
// ticks (add), runs them (run) and reads each output (output). The result of every lane is
// bit for bit what BodyFilter::tick would give for that filter: the same operations in the
// same order (BodyLanesKernel.h, of which BodyFilter::tick is the one-lane instance).
//
// The instruction set is chosen once, at construction: AVX2 when the processor has it (on
// x86_64), SSE2 otherwise; elsewhere one lane at a time. A single voice ticks one lane wide,
// which costs less than a vector with one lane in use.
// Audio thread only; nothing allocates. Between samples it keeps nothing of the filters.

#include "dsp/BodyFilter.h"
#include "dsp/BodyLaneBank.h"

namespace plinkwell {

enum class LaneInstructions { oneLane, sse2, avx2 };

class BodyLanes {
public:
    // The best set this build and processor run. The instrument reads no environment or
    // file to choose: tests and benchmarks that want a lower set name it (second form).
    explicit BodyLanes(BodyLaneBank& bank);
    // The set named, or the next lower one where the build or the processor lacks it.
    BodyLanes(BodyLaneBank& bank, LaneInstructions instructions);

    // The best set this build and processor run.
    static LaneInstructions best();
    LaneInstructions instructions() const { return chosen; }

    // Adds the filter on `lane` of the bank (0..7) to this sample's tick. Inline: the
    // voices call it for every sample.
    void add(int lane, const BodyFilter& filter, double input, double warp, double morph);
    // Ticks every added filter and empties the list.
    void run();
    // The bank's filters that sound ticked this many times one by one (BodyFilter::tick),
    // outside run: keeps the bank's phase in step with them (see BodyLaneBank::phase).
    void tickedElsewhere(int samples) { bank->phase ^= samples & 1; }
    // The output of the lane's latest tick.
    double output(int lane) const { return job.output[lane]; }

private:
    using Kernel = void (*)(BodyLaneBank&, BodyLaneJob&);

    LaneInstructions chosen;
    Kernel kernel;
    BodyLaneBank* bank;
    BodyLaneJob job;
    int added = 0;
    int lastLane = 0;
};

inline void BodyLanes::add(int lane, const BodyFilter& filter, double input, double warp,
                           double morph) {
    job.input[lane] = input;
    job.warp[lane] = warp;
    job.morph[lane] = morph;
    job.refreshDue[lane] = filter.refreshDue(warp);
    job.ticking[lane] = true;
    ++added;
    lastLane = lane;
}

} // namespace plinkwell
