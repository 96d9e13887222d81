#pragma once
// The parameters an editor has yet to show, one bit per index: marked by whatever thread
// changed a parameter (automation, program changes, MIDI controllers on the audio thread)
// without locking or allocating, and taken all at once by the window's thread, which then
// reads the stored values from the plug-in. Sized once, for the plug-in's parameter count;
// indexes outside it are never marked.
//
// A mark is a release and a take an acquire, so the window's thread sees at least the value
// the plug-in stored before it marked the change.
//
// Threads: mark from any thread; clear and take from the window's thread.

#include <atomic>
#include <cstdint>
#include <memory>

namespace plinkwell {

class ChangedParameters {
public:
    explicit ChangedParameters(long parameterCount);

    long size() const { return count; }
    // Notes a change of `index`; false, and nothing noted, outside 0 .. size() - 1.
    bool mark(long index);
    void clear();
    // Unmarks every index marked so far and calls show(index) for each, lowest first.
    template <typename Show> void take(Show show);

private:
    static constexpr long bitsPerWord = 64;

    long count;
    std::unique_ptr<std::atomic<std::uint64_t>[]> words;
};

template <typename Show> void ChangedParameters::take(Show show) {
    const long wordCount = (count + bitsPerWord - 1) / bitsPerWord;
    for (long word = 0; word < wordCount; ++word) {
        std::uint64_t marked = words[word].exchange(0, std::memory_order_acquire);
        for (long index = word * bitsPerWord; marked != 0; ++index, marked >>= 1)
            if (marked & 1)
                show(index);
    }
}

} // namespace plinkwell
