#pragma once
// Ordered parallel render blocks: a long output range cut into a few blocks on
// whole granules, rendered at the same time on the engine's render pool and
// joined in block order, so the result equals one serial pass over the range.

#include <cstdint>
#include <expected>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/render/render_pool.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

struct BlockRequest {
    std::uint64_t start = 0;  // output frames [start, end), start not above end
    std::uint64_t end = 0;
    std::uint64_t granule = 0;       // block bounds fall on its multiples
    std::uint64_t min_granules = 0;  // fewest granules per block; 0 counts as 1
    std::uint64_t channels = 0;      // of the output: the memory test and the joined output's size
};

// [any-thread] The bounds of the blocks for `workers` pool threads: bound 0 is
// `start`, the last `end`, the others on whole granules; at most 2 x workers
// blocks of at least `min_granules` granules each. A range that cannot be cut
// (empty, granule 0, fewer than two blocks) gives the one block {start, end}.
std::vector<std::uint64_t> plan_render_blocks(const BlockRequest& request, std::uint64_t workers);

using BlockBody = std::function<std::expected<pcm::AudioBuffer, EngineFault>(std::uint64_t, std::uint64_t)>;

namespace detail {
std::expected<pcm::AudioBuffer, EngineFault> run_render_blocks(const BlockRequest& request, const RenderPool& pool,
                                                               const concurrency::CancelToken& cancel,
                                                               const BlockBody& body);
}  // namespace detail

// [any-thread] Renders [start, end) with `body(block_start, block_end)`, which
// returns the block's owned buffer or its own error (EngineFault or any error
// with a to_engine_fault conversion). The body may run on several pool threads
// at once and must only read what it shares.
//
// Cancelled before starting or noticed after the join: "operation cancelled",
// with no output. Serial (on this thread, the render lock untouched) when the
// range cannot be cut, when (end - start) x channels x 8 bytes exceeds the
// pool's memory ceiling, or when the pool answers Serial. In parallel every
// block runs to its end; the lowest-numbered failing block's error is
// returned, an exception escaping a block is "audio rendering worker failed",
// and a join that fails is the Audio error. The joined output is cleared by
// one more task beside the blocks, and the blocks are copied into it at once.
template <class Body>
std::expected<pcm::AudioBuffer, EngineFault> render_in_blocks(const BlockRequest& request, const RenderPool& pool,
                                                              const concurrency::CancelToken& cancel,
                                                              const Body& body) {
    return detail::run_render_blocks(
        request, pool, cancel,
        [&body](std::uint64_t start, std::uint64_t end) -> std::expected<pcm::AudioBuffer, EngineFault> {
            auto result = body(start, end);
            if (result) return std::move(*result);
            using Error = std::remove_cvref_t<decltype(result.error())>;
            if constexpr (std::is_same_v<Error, EngineFault>) {
                return std::unexpected(std::move(result.error()));
            } else {
                return std::unexpected(to_engine_fault(std::move(result.error())));
            }
        });
}

}  // namespace engine
