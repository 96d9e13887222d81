#pragma once
// A single word that one thread writes whole while another reads it (a parameter set from
// the host's user-interface thread and read by the audio thread, say). Relaxed ordering:
// there is no data race, and on the targets we build for a load or a store is one plain
// move, so the audio path pays nothing for it.

#include <atomic>
#include <cstdint>

namespace plinkwell {

template <typename T> class RelaxedAtomic {
public:
    static_assert(std::atomic<T>::is_always_lock_free, "shared values must be lock-free");

    constexpr RelaxedAtomic(T initial = T{}) noexcept : value(initial) {}
    RelaxedAtomic(const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator=(const RelaxedAtomic&) = delete;

    T load() const noexcept { return value.load(std::memory_order_relaxed); }
    void store(T newValue) noexcept { value.store(newValue, std::memory_order_relaxed); }

    operator T() const noexcept { return load(); }
    RelaxedAtomic& operator=(T newValue) noexcept {
        store(newValue);
        return *this;
    }

private:
    std::atomic<T> value;
};

static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<std::int32_t>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace plinkwell
