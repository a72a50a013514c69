#pragma once
// Counts the global allocation and deallocation calls made on the calling
// thread while a counter is alive there. A test binary that links this
// library replaces the global operator new and delete to feed it.

#include <cstddef>

namespace test_support {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Calls on this thread since this counter was made.
    std::size_t allocations() const;
    std::size_t frees() const;

private:
    std::size_t allocations_at_start_;
    std::size_t frees_at_start_;
};

}  // namespace test_support
