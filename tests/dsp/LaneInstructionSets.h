#pragma once
// The instruction sets of the body lanes that this build and processor can run, lowest
// first, and a name for each in failure messages. Shared by the tests that compare every
// set against one-by-one ticking.

#include "dsp/BodyLanes.h"

#include <vector>

namespace plinkwell {

inline std::vector<LaneInstructions> laneSetsThisMachineRuns() {
    std::vector<LaneInstructions> sets{LaneInstructions::oneLane};
    if (BodyLanes::best() != LaneInstructions::oneLane)
        sets.push_back(LaneInstructions::sse2);
    if (BodyLanes::best() == LaneInstructions::avx2)
        sets.push_back(LaneInstructions::avx2);
    return sets;
}

inline const char* laneSetName(LaneInstructions set) {
    return set == LaneInstructions::avx2   ? "AVX2"
           : set == LaneInstructions::sse2 ? "SSE2"
                                           : "one lane";
}

} // namespace plinkwell
