#pragma once
// What the studio processors' tests share: a kind's catalogue defaults in
// table order, a noise source, the pass-through, reset-equals-fresh and
// impulse-tail checks of a stereo frame processor, and the real-time check
// of a run.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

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

// Runs `run` once counting allocations, frees and locks; it must make none.
template <class Run>
void expect_no_allocation_or_lock(Run&& run) {
    test_support::AllocationCounter allocations;
    test_support::LockCounter locks;
    run();
    // Read before any expectation: a failure report allocates and locks.
    const std::size_t counts[] = {allocations.allocations(), allocations.frees(), locks.acquisitions()};
    EXPECT_EQ(counts[0], 0u) << "allocations";
    EXPECT_EQ(counts[1], 0u) << "frees";
    EXPECT_EQ(counts[2], 0u) << "lock acquisitions";
}

// Runs `run` twice: once counting allocations, frees and locks, once under
// the system-call guard; each must see none.
template <class Run>
void expect_real_time(Run&& run) {
    expect_no_allocation_or_lock(run);
    EXPECT_TRUE(test_support::run_without_system_calls(run));
}

inline bool is_subnormal(double x) { return x != 0.0 && std::fpclassify(x) == FP_SUBNORMAL; }
inline bool is_subnormal(float x) { return x != 0.0f && std::fpclassify(x) == FP_SUBNORMAL; }

// Uniform noise in [-1, 1) from a linear congruential step of `seed`.
inline float noise(std::uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
}

// `frames` frames of noise through `step(left, right)`; each output frame
// must equal its input exactly.
template <class Step>
void expect_passes_input(int frames, std::uint32_t& seed, Step&& step) {
    for (int n = 0; n < frames; ++n) {
        const std::array x{noise(seed), noise(seed)};
        ASSERT_EQ(step(x[0], x[1]), x) << "frame " << n;
    }
}

// `frames` frames of the same noise through `step(processor, left, right)`
// for both processors; their output frames must be the same to the bit.
template <class Processor, class Step>
void expect_same_output(Processor& used, Processor& fresh, int frames, std::uint32_t& seed, Step&& step) {
    for (int n = 0; n < frames; ++n) {
        const float l = noise(seed), r = noise(seed);
        const auto a = step(used, l, r);
        const auto b = step(fresh, l, r);
        ASSERT_EQ(std::memcmp(a.data(), b.data(), sizeof a), 0) << "frame " << n;
    }
}

// The same noise through two processors built alike: `frame(first, left,
// right)` one frame at a time, `block(second, left, right)` over spans of
// `block_frames` (the last one shorter); after `change_at` frames
// `change(processor)` runs on both. Every output sample must match to the bit.
template <class Processor, class Frame, class Block, class Change>
void expect_blocks_match_frames(Processor& first, Processor& second, std::size_t frames, std::size_t block_frames,
                                std::size_t change_at, Frame&& frame, Block&& block, Change&& change) {
    std::uint32_t seed = 165;
    std::vector<float> left(frames), right(frames);
    for (std::size_t n = 0; n < frames; ++n) {
        const float level = (n / 3000) % 3 == 2 ? 0.02f : 1.5f;  // loud and quiet stretches
        left[n] = level * noise(seed);
        right[n] = level * noise(seed);
    }
    std::vector<float> block_left = left, block_right = right;
    for (std::size_t n = 0; n < frames; ++n) {
        if (n == change_at) change(first);
        std::tie(left[n], right[n]) = frame(first, left[n], right[n]);
    }
    for (std::size_t at = 0; at < frames; at += block_frames) {
        const std::size_t count = std::min(block_frames, frames - at);
        if (at <= change_at && change_at < at + count) {
            const std::size_t before = change_at - at;
            block(second, std::span(block_left).subspan(at, before), std::span(block_right).subspan(at, before));
            change(second);
            block(second, std::span(block_left).subspan(change_at, count - before),
                  std::span(block_right).subspan(change_at, count - before));
        } else {
            block(second, std::span(block_left).subspan(at, count), std::span(block_right).subspan(at, count));
        }
    }
    for (std::size_t n = 0; n < frames; ++n) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(left[n]), std::bit_cast<std::uint32_t>(block_left[n])) << "frame " << n;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(right[n]), std::bit_cast<std::uint32_t>(block_right[n]))
            << "frame " << n;
    }
}

// A case of a block test that changes values: its name, the block length and
// the changes (value index, value).
struct ValueChangeCase {
    const char* name;
    std::size_t block;
    std::vector<std::pair<std::size_t, double>> change;
};

// `values` with the case's changes.
template <std::size_t N>
std::array<double, N> changed_values(std::array<double, N> values, const ValueChangeCase& c) {
    for (const auto& [index, value] : c.change) values[index] = value;
    return values;
}

// expect_blocks_match_frames' frame step for a processor's frame function
// that returns an array.
template <class Frame>
auto frame_pair(Frame frame) {
    return [frame](auto& processor, float left, float right) {
        const auto out = frame(processor, left, right);
        return std::pair(out[0], out[1]);
    };
}

// expect_blocks_match_frames' block step for a processor that takes its
// frames interleaved: frames(processor, in, out).
template <class Frames>
auto frames_block(Frames frames) {
    return [frames](auto& processor, std::span<float> left, std::span<float> right) {
        std::vector<std::array<float, 2>> block(left.size());
        for (std::size_t i = 0; i < left.size(); ++i) block[i] = {left[i], right[i]};
        frames(processor, block, block);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = block[i][0];
            right[i] = block[i][1];
        }
    };
}

struct ImpulseTail {
    bool subnormal = false;       // an output or a state was subnormal on some frame
    std::array<float, 2> last{};  // the last output frame
};

// A unit impulse on the left, then silence, `frames` frames in all, through
// `step(left, right)`; after each frame the outputs are checked, and
// `state_subnormal()` says whether any state the test watches is subnormal.
template <class Step, class StateSubnormal>
ImpulseTail impulse_tail(int frames, Step&& step, StateSubnormal&& state_subnormal) {
    ImpulseTail tail;
    for (int n = 0; n < frames; ++n) {
        tail.last = step(n == 0 ? 1.0f : 0.0f, 0.0f);
        tail.subnormal =
            tail.subnormal || is_subnormal(tail.last[0]) || is_subnormal(tail.last[1]) || state_subnormal();
    }
    return tail;
}

}  // namespace fx_test
