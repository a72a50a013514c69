/*
 * Splits a frame range into blocks, renders them on the render pool and joins them into one
 * buffer. `plan_render_blocks` sets the bounds and `run_render_blocks` hands the blocks out, then
 * copies each into its place. If the range is too short to split, the memory ceiling would be
 * passed or the pool gives a serial context, the body runs once over the full range. An exception
 * from a body comes back as a fault.
 */
#include "engine/render/render_blocks.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <stdexcept>

#include "sync/render_block_guard.hpp"

namespace engine {
namespace {

constexpr const char* kOrderedBlocks = "ordered render blocks";

std::uint64_t block_count(const BlockRequest& r, std::uint64_t workers) {
    // Also keeps the divisions below from dividing by zero.
    if (r.end <= r.start || r.granule == 0) return 1;
    const std::uint64_t base = r.start / r.granule;
    // Counts the granules touched, a partial one as a full one: 100 to 1000 with a granule of 256
    // touches 4, from base 0.
    const std::uint64_t count = r.end / r.granule + (r.end % r.granule != 0 ? 1 : 0) - base;
    const std::uint64_t per_block = std::max<std::uint64_t>(r.min_granules, 1);
    const unsigned __int128 most = static_cast<unsigned __int128>(workers) * 2;
    // At most two blocks a worker, each of `min_granules` or more: 4 workers allow 8 blocks, but 4
    // granules at 2 a block give 2. The result can be 0, which callers treat like 1.
    return static_cast<std::uint64_t>(std::min<unsigned __int128>(most, count / per_block));
}

// A block's body, guarded: an escaping exception becomes the worker failure.
std::expected<pcm::AudioBuffer, EngineFault> run_guarded(const BlockBody& body, std::uint64_t start,
                                                         std::uint64_t end) {
    if (start > end) return std::unexpected(EngineFault::invalid_input(kOrderedBlocks));
    auto guarded = concurrency::run_render_block_guarded([&] { return body(start, end); });
    if (!guarded) return std::unexpected(to_engine_fault(guarded.error()));
    return std::move(*guarded);
}

}  // namespace

std::vector<std::uint64_t> plan_render_blocks(const BlockRequest& r, std::uint64_t workers) {
    const std::uint64_t blocks = block_count(r, workers);
    if (blocks < 2) return {r.start, r.end};
    const std::uint64_t base = r.start / r.granule;
    const std::uint64_t count = r.end / r.granule + (r.end % r.granule != 0 ? 1 : 0) - base;
    std::vector<std::uint64_t> bounds(blocks + 1);
    bounds.front() = r.start;
    bounds.back() = r.end;
    // Only the inner bounds lie on granules. For 100 to 1000, a granule of 256 and 2 blocks, the
    // one inner bound is (0 + 1 x 4 / 2) x 256 = 512. There are never more blocks than granules,
    // so the bounds strictly rise and no block is empty.
    for (std::uint64_t i = 1; i < blocks; ++i) {
        // Below ceil(end / granule) x granule, so within 64 bits.
        const auto granules = static_cast<unsigned __int128>(i) * count / blocks;
        bounds[i] = static_cast<std::uint64_t>((base + granules) * r.granule);
    }
    return bounds;
}

namespace detail {

std::expected<pcm::AudioBuffer, EngineFault> run_render_blocks(const BlockRequest& request, const RenderPool& pool,
                                                               const concurrency::CancelToken& cancel,
                                                               const BlockBody& body) {
    if (cancel.is_cancelled()) return std::unexpected(EngineFault::cancelled());
    if (request.start > request.end) return std::unexpected(EngineFault::invalid_input(kOrderedBlocks));

    const std::vector<std::uint64_t> bounds = plan_render_blocks(request, pool.workers());
    const std::size_t blocks = bounds.size() - 1;
    // Splitting holds the blocks and the joined output in memory together. 48,000 frames of 2
    // channels are reckoned as 768,000 bytes.
    const unsigned __int128 working_set =
        static_cast<unsigned __int128>(request.end - request.start) * request.channels * 8;
    if (blocks < 2 || working_set > pool.memory_ceiling()) return run_guarded(body, request.start, request.end);
    // Held until this call returns when it is Locked.
    const RenderContext context = parallel_render_context(pool);
    if (context.kind() == RenderContext::Kind::Serial) return run_guarded(body, request.start, request.end);

    // One more task than blocks: the joined output's memory is cleared beside them.
    std::vector<std::optional<std::expected<pcm::AudioBuffer, EngineFault>>> results(blocks);
    std::vector<float> samples;
    bool cleared = false;
    try {
        context.pool()->run_batch(blocks + 1, [&](std::size_t i) {
            if (i < blocks) {
                // Each task writes only its own slot, so the results need no lock.
                results[i] = run_guarded(body, bounds[i], bounds[i + 1]);
                return;
            }
            // Running out of memory here is not fatal: `cleared` stays false and the blocks are
            // joined by concatenation.
            try {
                samples.resize(static_cast<std::size_t>((request.end - request.start) * request.channels));
                cleared = true;
            } catch (const std::bad_alloc&) {
            } catch (const std::length_error&) {
            }
        });
    } catch (...) {
        // Only handing the blocks over can throw; the blocks themselves are guarded.
        return std::unexpected(to_engine_fault(concurrency::RenderWorkerFailed{}));
    }

    // Read in block order, so with several failures the earliest block's fault is returned,
    // whichever came first in time.
    for (auto& result : results) {
        if (!result->has_value()) return std::unexpected(std::move(result->error()));
    }
    if (cancel.is_cancelled()) return std::unexpected(EngineFault::cancelled());

    const pcm::AudioBuffer& first = **results.front();
    // The direct copy relies on each block filling exactly its planned frames; a short one would
    // leave silence in the output.
    bool fits = cleared && first.layout.channel_count() == request.channels;
    for (std::size_t i = 0; fits && i < blocks; ++i) fits = (*results[i])->frame_count() == bounds[i + 1] - bounds[i];
    if (!fits) {
        // Blocks not of the planned shape join one after the other (or fail to).
        std::vector<pcm::BufferPiece> pieces;
        pieces.reserve(blocks);
        for (auto& result : results) pieces.emplace_back(std::move(**result));
        auto concatenated = pcm::concat_buffer_slices(pieces);
        if (!concatenated) return std::unexpected(to_engine_fault(concatenated.error()));
        return std::move(*concatenated);
    }
    // Each block copied into its own frames of the cleared output at once.
    pcm::AudioBuffer joined{first.layout, std::move(samples), first.sample_rate, first.planar};
    std::vector<std::expected<void, pcm::PcmError>> written(blocks);
    // The blocks cover separate frames, so they can be written at once. A block starting at 512 in
    // a request from 100 goes to frame 412.
    context.pool()->run_batch(blocks, [&](std::size_t i) {
        written[i] = pcm::overwrite_buffer_frames(joined, bounds[i] - request.start, **results[i]);
    });
    for (const auto& w : written) {
        if (!w) return std::unexpected(to_engine_fault(w.error()));
    }
    return joined;
}

}  // namespace detail
}  // namespace engine
