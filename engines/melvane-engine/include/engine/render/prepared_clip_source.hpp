#pragma once
// An asset's decoded take prepared with the source-time pitch points of its
// analysis for synthesis, kept in the engine's prepared-source cache under
// "melvane/prepared-v2" per fingerprint, pitch track and source range. A
// prepared whole source serves every range of the same asset and analysis.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

#include "engine/model/project.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/synthesis/prepared_source.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

// Cache weight in bytes: 4 x samples + 16 x pitch points + 32 x epochs,
// every product and sum saturating at the largest 64-bit value.
std::uint64_t prepared_source_cost(std::uint64_t samples, std::uint64_t points, std::uint64_t epochs);
// The same over the PCM, the curve and every region's epochs of `prepared`.
std::uint64_t prepared_source_cost(const pitch::PreparedSource& prepared);

// [worker-thread or job-thread] The prepared source of `decoded` (the
// asset's whole take) and `analysis`'s pitch track over `range` in source
// frames. No range, or exactly [0, source_frames), asks for the whole source;
// the range is checked by the synthesis core, not here. Looked up in order:
// the whole-source entry, then (for a range) the range entry; on a miss the
// points are collected and prepared, and the result is cached under the key
// looked up last. `analysis` is the session's shared record (not null); its
// identity keys the digest memo. Errors: Json (the pitch digest); Analysis
// "invalid source-time pitch point order or extent", or Cancelled, from the
// points; Synthesis wrapping the preparation's error, cancellation included.
// No failure changes the cache.
[[nodiscard]] std::expected<std::shared_ptr<const pitch::PreparedSource>, EngineFault> prepare_clip_source_cached(
    const EngineService& engine, std::shared_ptr<const pcm::AudioBuffer> decoded, const AudioAsset& asset,
    const std::shared_ptr<const AnalysisResult>& analysis, std::optional<pcm::FrameRange> range,
    const concurrency::CancelToken& token);

}  // namespace engine
