#pragma once
// What the studio processors' tests share: a kind's catalogue defaults in
// table order, and the real-time check of a run.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fx/graph/graph_parameter_spec.hpp"
#include "test_support/counting_allocator.hpp"
#include "test_support/lock_counter.hpp"
#include "test_support/system_call_guard.hpp"

namespace fx_test {

template <std::size_t N>
std::array<double, N> catalogue_defaults(fx::GraphNodeKind kind, std::uint8_t variant = 0) {
    const auto specs = fx::graph_parameter_specs(kind, variant, 0);
    EXPECT_EQ(specs.size(), N);
    std::array<double, N> values{};
    for (std::size_t i = 0; i < N && i < specs.size(); ++i) values[i] = specs[i].default_value;
    return values;
}

// Runs `run` twice: once counting allocations, frees and locks, once under
// the system-call guard; each must see none.
template <class Run>
void expect_real_time(Run&& run) {
    {
        test_support::AllocationCounter allocations;
        test_support::LockCounter locks;
        run();
        // Read before any expectation: a failure report allocates and locks.
        const std::size_t counts[] = {allocations.allocations(), allocations.frees(), locks.acquisitions()};
        EXPECT_EQ(counts[0], 0u) << "allocations";
        EXPECT_EQ(counts[1], 0u) << "frees";
        EXPECT_EQ(counts[2], 0u) << "lock acquisitions";
    }
    EXPECT_TRUE(test_support::run_without_system_calls(run));
}

inline bool is_subnormal(double x) { return x != 0.0 && std::fpclassify(x) == FP_SUBNORMAL; }
inline bool is_subnormal(float x) { return x != 0.0f && std::fpclassify(x) == FP_SUBNORMAL; }

}  // namespace fx_test
