#pragma once
// Vectors whose storage has the alignment the transforms are planned with, so
// that running a transform on them needs no copy.

#include <cstddef>
#include <new>
#include <vector>

namespace fft {

namespace detail {
// Memory from the transform library's aligned allocator; nullptr on failure.
void* aligned_allocate(std::size_t bytes) noexcept;
void aligned_free(void* memory) noexcept;
}  // namespace detail

// Standard allocator over detail::aligned_allocate; throws std::bad_alloc on failure.
template <class T>
struct FftAllocator {
    using value_type = T;

    FftAllocator() = default;
    template <class U>
    constexpr FftAllocator(const FftAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        void* memory = detail::aligned_allocate(count * sizeof(T));
        if (memory == nullptr) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* memory, std::size_t) noexcept { detail::aligned_free(memory); }

    template <class U>
    friend constexpr bool operator==(const FftAllocator&, const FftAllocator<U>&) noexcept {
        return true;
    }
};

template <class T>
using FftVector = std::vector<T, FftAllocator<T>>;

}  // namespace fft
