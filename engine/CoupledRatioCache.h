#pragma once
// The coupled strings' frequency ratio (loop::coupledFrequencyRatio) of the latest note
// started on each key, with everything it was solved from: the loops, the leakage, the
// pluck's brightness and its seed (the note number, which may lie beyond the key it wraps
// to), so that with the lengths they give the plucks' content is the same too. A note
// started again on that
// key with the same inputs takes the ratio, the plucks' content and the lengths from here
// instead of solving the pair once more, and plucks once where the first start plucked
// twice, into the same state. Audio thread only (the voices' note starts).

#include "dsp/LoopTuning.h"

#include <array>
#include <cstddef>

namespace plinkwell {

// What one solve depends on, before the plucks' content.
struct CoupledRatioInputs {
    double sampleRate = 0.0;
    loop::LoopSettings a{};
    loop::LoopSettings b{};
    loop::LeakageSettings leakage{};
    float brightness = 0.0f;
    int seed = 0; // the plucks' seed: the note number

    bool operator==(const CoupledRatioInputs& other) const {
        return sampleRate == other.sampleRate && same(a, other.a) && same(b, other.b) &&
               leakage.gainAB == other.leakage.gainAB && leakage.gainBA == other.leakage.gainBA &&
               leakage.leakPole == other.leakage.leakPole &&
               leakage.dcPole == other.leakage.dcPole &&
               leakage.sourceGain == other.leakage.sourceGain &&
               leakage.sign == other.leakage.sign && brightness == other.brightness &&
               seed == other.seed;
    }

private:
    static bool same(const loop::LoopSettings& x, const loop::LoopSettings& y) {
        return x.frequency == y.frequency && x.pole == y.pole && x.gain == y.gain &&
               x.slope == y.slope && x.inverted == y.inverted;
    }
};

class CoupledRatioCache {
public:
    // The ratio, the plucks' content it was solved with, the lengths it gave and whether
    // the bursts were drawn again for them.
    struct Solved {
        double ratio;
        loop::Excitation contentA, contentB;
        float lengthA, lengthB;
        bool redrawn;
    };

    // The solve stored for `key` from these inputs, or nullptr.
    const Solved* find(int key, const CoupledRatioInputs& inputs) const {
        const Entry& entry = entries[index(key)];
        return entry.filled && entry.inputs == inputs ? &entry.solved : nullptr;
    }

    void store(int key, const CoupledRatioInputs& inputs, const Solved& solved) {
        Entry& entry = entries[index(key)];
        entry = {inputs, solved, true};
    }

private:
    static constexpr std::size_t keys = 128;
    struct Entry {
        CoupledRatioInputs inputs;
        Solved solved{1.0, {0.0, 0.0}, {0.0, 0.0}, 0.0f, 0.0f, false};
        bool filled = false;
    };
    static std::size_t index(int key) { return static_cast<std::size_t>(key) & (keys - 1); }
    std::array<Entry, keys> entries{};
};

} // namespace plinkwell
