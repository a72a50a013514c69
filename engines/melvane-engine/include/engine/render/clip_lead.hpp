#pragma once
// The corrected lead of a project render, range by range: the render's
// running total of retained PCM bytes, the lead of one clip range through the
// rendered-audio cache, and the lead stems of every target clip.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/cache/artifact_key.hpp"
#include "engine/model/project.hpp"
#include "engine/render/clip_render_context.hpp"
#include "engine/service/engine_fault.hpp"
#include "mix/stem_mix.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/synthesis/classic_renderer.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

// The mix settings a track hands to its stems: linear gain (10^(gainDb/20))
// and pan.
struct TrackMix {
    float gain = 1.0f;
    float pan = 0.0f;
};

// [any-thread] The PCM bytes a render keeps, a 128-bit sum behind a lock,
// shared by every stage of one render.
class RetainedPcm {
public:
    explicit RetainedPcm(std::uint64_t limit_bytes, unsigned __int128 initial_bytes = 0)
        : limit_(limit_bytes), total_(initial_bytes) {}
    RetainedPcm(const RetainedPcm&) = delete;
    RetainedPcm& operator=(const RetainedPcm&) = delete;

    // Adds `bytes`; a total above the limit is ImportLimit with the new total
    // and the limit (the total keeps the addition).
    [[nodiscard]] std::expected<void, EngineFault> add(unsigned __int128 bytes);
    // Adds 4 bytes per sample of `buffer`.
    [[nodiscard]] std::expected<void, EngineFault> add_pcm(const pcm::AudioBuffer& buffer);
    unsigned __int128 total() const;
    std::uint64_t limit() const { return limit_; }

private:
    const std::uint64_t limit_;
    mutable std::mutex mutex_;
    unsigned __int128 total_;
};

// One target clip of a render, as its lead needs it.
struct ClipRangeTarget {
    const ClipRenderContext* context = nullptr;  // not null
    const AudioAsset* asset = nullptr;           // the clip's asset, not null
    pcm::FrameRange placement;                   // render-clock frames of the clip
    TrackMix mix;                                // the stem's fader and pan
};

// The lead half of a render: every target clip in target order over the
// render range. The pointers must outlive the call.
struct ClipRangesRequest {
    const EngineService* engine = nullptr;  // not null
    pcm::FrameRange range;                  // render-clock frames
    std::vector<ClipRangeTarget> clips;
};

// A rendered stem and the index of the target clip it belongs to.
struct ClipStem {
    std::size_t target = 0;
    mix::MixStem stem;
};

// The synthesis statistics of one clip range's lead, over the source frames
// that range's lead reads: frames the target moves (edited plus unsupported),
// frames shifted (edited), frames left unshifted for want of tracked epochs
// (unsupported) and shifted frames held at the method's ratio limit (limited).
struct ClipRangeSynthesis {
    ClipId clip;
    pcm::FrameRange range;  // render-clock frames
    pitch::SynthesisStats stats;
};

// [any-thread] The part of `target`'s placement inside `range`, in frames
// from the clip's start on the render clock; none when they do not overlap.
std::optional<pcm::FrameRange> relative_clip_range(const ClipRangeTarget& target, pcm::FrameRange range);

// [job-thread or worker-thread] The synthesis statistics of the clip's lead
// over `relative` (frames from the clip's start on the render clock), none
// when the lead is not resynthesised (no pitch curve in its plan); kept in
// `lead_synthesis` under the lead's key, so an unchanged lead is not counted
// again. Errors: Json (the key); those of apply_gain_edits, render_clip_lead,
// prepare_clip_source_cached and count_lead_synthesis.
[[nodiscard]] std::expected<std::optional<pitch::SynthesisStats>, EngineFault> clip_range_synthesis(
    const EngineService& engine, const ClipRangeTarget& target, pcm::FrameRange relative,
    const concurrency::CancelToken& cancel);

// [any-thread] `position` as a signed 64-bit mix position. Error:
// InvalidInput "mix position exceeds its signed frame range".
[[nodiscard]] std::expected<std::int64_t, EngineFault> to_signed_mix_position(__int128 position);

// [any-thread] The "melvane/lead-v7" key of the lead of the clip of
// `context` (its asset's `fingerprint`) over `relative`, frames from the
// clip's start on the render clock. Errors: Json.
[[nodiscard]] std::expected<ArtifactKey, EngineFault> lead_range_key(const EngineService& engine,
                                                                     const ClipRenderContext& context,
                                                                     const AssetFingerprint& fingerprint,
                                                                     pcm::FrameRange relative);

// [any-thread] Whether `rendered_audio` holds the lead of the clip of
// `context` (its asset's `fingerprint`) over `relative`, frames from the
// clip's start on the render clock. Errors: Json (the key).
[[nodiscard]] std::expected<bool, EngineFault> lead_range_cached(const EngineService& engine,
                                                                 const ClipRenderContext& context,
                                                                 const AssetFingerprint& fingerprint,
                                                                 pcm::FrameRange relative);

// What a lead render on a miss did, for tests and benchmarks.
struct LeadSpliceReport {
    bool spliced = false;                   // over the clip's last render of the range
    std::vector<pcm::FrameRange> rendered;  // output frames rendered, from the lead's first
};

// [job-thread or worker-thread] The clip's lead over `relative` (frames
// from the clip's start on the render clock), looked up in `rendered_audio`
// under "melvane/lead-v7"; on a miss rendered (plan, lead window, source PCM,
// window build) and stored at 4 bytes per sample unless `cancel` is set.
// When the clip's last render of the same range is still held (its origin
// in `lead_origins`), only the output frames that can differ are rendered
// and written over a copy of it; the bytes are those of a render from
// nothing. Errors: Json (the keys); ImportLimit (the source PCM the window
// needs); the faults of the plan, the lead window, the comparison of the
// plans, the source and the build.
[[nodiscard]] std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> render_lead_cached(
    const EngineService& engine, const ClipRangeTarget& target, pcm::FrameRange relative,
    const concurrency::CancelToken& cancel, LeadSpliceReport* report = nullptr);

// [job-thread or worker-thread] The lead stems of `request`'s clips, one per
// clip that overlaps the render range, in target order, each counted into
// `retained` at 4 bytes per sample. Errors: InvalidInput "overlapping clip
// range" when two ranges of one clip overlap (an internal invariant);
// Cancelled; ImportLimit from `retained`; those of render_lead_cached and
// to_signed_mix_position.
[[nodiscard]] std::expected<std::vector<ClipStem>, EngineFault> render_clip_ranges(
    const ClipRangesRequest& request, RetainedPcm& retained, const concurrency::CancelToken& cancel);

}  // namespace engine
