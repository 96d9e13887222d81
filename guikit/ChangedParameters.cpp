/*
 * Keeps one bit per parameter in 64-bit atomic words, so marking a change is a single lock-free
 * operation.
 */
#include "guikit/ChangedParameters.h"

namespace plinkwell {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free,
              "parameter changes are marked on the audio thread");

// Rounds up to whole words: 65 parameters give (65 + 63) / 64 = 2, and none give 0.
ChangedParameters::ChangedParameters(long parameterCount)
    : count(parameterCount > 0 ? parameterCount : 0),
      words(std::make_unique<std::atomic<std::uint64_t>[]>(
          static_cast<std::size_t>((count + bitsPerWord - 1) / bitsPerWord))) {}

bool ChangedParameters::mark(long index) {
    if (index < 0 || index >= count)
        return false;
    // Index 70 is bit 6 of word 1.
    const std::uint64_t bit = std::uint64_t(1) << (index % bitsPerWord);
    words[index / bitsPerWord].fetch_or(bit, std::memory_order_release);
    return true;
}

void ChangedParameters::clear() {
    const long wordCount = (count + bitsPerWord - 1) / bitsPerWord;
    for (long word = 0; word < wordCount; ++word)
        words[word].store(0, std::memory_order_relaxed);
}

} // namespace plinkwell
