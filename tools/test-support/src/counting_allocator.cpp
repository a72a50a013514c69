// Replaces the global allocation functions of the test binary.
#include "test_support/counting_allocator.hpp"

#include <cstdlib>
#include <new>

namespace {

// Initial-exec: reading them never calls into the dynamic loader.
[[gnu::tls_model("initial-exec")]] thread_local int active_counters = 0;
// These totals are not reset. Each counter subtracts its own starting values, so nested counters
// on one thread work independently. A block freed on another thread counts there, if a counter is
// alive there.
[[gnu::tls_model("initial-exec")]] thread_local std::size_t allocation_calls = 0;
[[gnu::tls_model("initial-exec")]] thread_local std::size_t free_calls = 0;

// Counts the request before trying it, so a failed allocation counts too. Returns null on failure
// and leaves throwing to `allocate_or_throw`.
void* allocate(std::size_t size, std::size_t alignment) {
    if (active_counters > 0) ++allocation_calls;
    // malloc(0) may return null, which the callers would take for a failure.
    if (size == 0) size = 1;
    // The aligned path rounds the size up to a multiple of the alignment: 100 bytes at 64 become
    // (100 + 63) / 64 * 64 = 128.
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(size)
                  : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    return p;
}

void* allocate_or_throw(std::size_t size, std::size_t alignment) {
    void* p = allocate(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

// Deleting null is not counted. std::free takes blocks from both malloc and aligned_alloc, so one
// function serves every form of delete.
void deallocate(void* p) noexcept {
    if (!p) return;
    if (active_counters > 0) ++free_calls;
    std::free(p);
}

}  // namespace

namespace test_support {

AllocationCounter::AllocationCounter() : allocations_at_start_(allocation_calls), frees_at_start_(free_calls) {
    ++active_counters;
}

// Must run on the thread that made the counter, because `active_counters` is thread-local.
AllocationCounter::~AllocationCounter() { --active_counters; }

// Stays correct only on the constructing thread; another thread would subtract from its own total.
std::size_t AllocationCounter::allocations() const { return allocation_calls - allocations_at_start_; }

std::size_t AllocationCounter::frees() const { return free_calls - frees_at_start_; }

}  // namespace test_support

// At this alignment `allocate` takes the malloc path.
constexpr std::size_t kPlain = alignof(std::max_align_t);

void* operator new(std::size_t size) { return allocate_or_throw(size, kPlain); }
void* operator new[](std::size_t size) { return allocate_or_throw(size, kPlain); }
// The nothrow forms call `allocate` directly, so failure reaches the caller as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t a) { return allocate_or_throw(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocate_or_throw(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<std::size_t>(a));
}

// The size, alignment and nothrow arguments below are ignored, as std::free needs none of them.
void operator delete(void* p) noexcept { deallocate(p); }
void operator delete[](void* p) noexcept { deallocate(p); }
void operator delete(void* p, std::size_t) noexcept { deallocate(p); }
void operator delete[](void* p, std::size_t) noexcept { deallocate(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { deallocate(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { deallocate(p); }
void operator delete(void* p, std::align_val_t) noexcept { deallocate(p); }
void operator delete[](void* p, std::align_val_t) noexcept { deallocate(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { deallocate(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { deallocate(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { deallocate(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { deallocate(p); }
