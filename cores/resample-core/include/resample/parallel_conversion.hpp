#pragma once
// The offline conversions of offline_resample.hpp in ordered blocks of output
// frames on a worker pool. Every output frame depends only on its position and
// the source, so one serial walk gives each block its starting position (the
// same repeated additions as one pass) and the blocks then run at once, each
// writing its frames in place into the one output buffer. The result equals the
// serial conversion bit for bit at every block size and thread count.

#include "resample/conversion_error.hpp"
#include "resample/offline_resample.hpp"

#include <pcm/audio_buffer.hpp>
#include <sync/cancel_token.hpp>
#include <sync/worker_pool.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>

namespace resample {

// Conversions of fewer output frames than this run as one serial pass unless
// a block size is given: below it, handing blocks to the pool costs more than
// it saves (resample-bench's window lines).
inline constexpr std::uint64_t kParallelConversionMinFrames = 32768;

// Where a conversion's blocks run.
struct ConversionBlocks {
    // Null, or a pool of one thread: one serial pass on the calling thread.
    // The caller waits for the blocks; on one of the pool's own threads it
    // runs blocks itself while it waits.
    concurrency::WorkerPool* pool = nullptr;
    // Output frames per block; 0 chooses 24 blocks (four per thread of a
    // six-thread pool) of 16384 to 65536 frames, and no blocks at all below
    // kParallelConversionMinFrames.
    std::uint64_t block_frames = 0;
    // Taken instead of `pool` when set: asked for a pool only by a conversion
    // that will run in blocks, just before they start; the conversion holds
    // what it returns until its blocks have ended. Null answers run serially.
    std::function<std::shared_ptr<concurrency::WorkerPool>()> lend_pool = nullptr;
};

// [any-thread] convert_sample_rate in blocks. Errors: those of the serial form.
[[nodiscard]] std::expected<pcm::AudioBuffer, ConversionError> convert_sample_rate(const pcm::AudioBuffer& buffer,
                                                                                   std::uint32_t target_rate,
                                                                                   const ConversionBlocks& blocks);

// [any-thread] resample_window in blocks. `token` is tested at entry and every
// 1024 output frames of each block; once a block sees it set, the call ends
// with Cancelled and no output. Errors: those of the serial form.
[[nodiscard]] std::expected<pcm::AudioBuffer, ConversionError> resample_window(const ResamplingWindow& window,
                                                                               const pcm::AudioBuffer& pcm,
                                                                               std::uint64_t pcm_first_frame,
                                                                               const concurrency::CancelToken& token,
                                                                               const ConversionBlocks& blocks);

}  // namespace resample
