#pragma once
// A block of uniform noise values in -1..0.9998, computed once at construction from the
// shared generator and then read cyclically, so noise costs one load per sample and the
// audio path never calls the generator. The table continues the generator's sequence where
// its thread left it (no reseeding), so tables built one after another differ.
//
// Built on the thread that builds its voice; next() is called by that voice on the audio
// thread only.

#include <memory>

namespace plinkwell {

class NoiseTable {
public:
    // length >= 1 values; smaller lengths are raised to 1.
    explicit NoiseTable(int length);
    virtual ~NoiseTable();
    NoiseTable(const NoiseTable&) = delete;
    NoiseTable& operator=(const NoiseTable&) = delete;

    // The value at the read index; the index then advances, back to 0 after the last value.
    float next() {
        const float value = values[readIndex];
        if (++readIndex >= count)
            readIndex = 0;
        return value;
    }

    int length() const { return count; }

private:
    int count;
    std::unique_ptr<float[]> values;
    int readIndex = 0;
};

} // namespace plinkwell
