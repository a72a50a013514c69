#pragma once
// The two halves of a project render's synthesis, the lead of every clip
// range and every harmony voice span, run one after the other on the calling
// thread or as a pair of joined tasks on the render pool.

#include <cstddef>
#include <expected>
#include <vector>

#include "engine/render/clip_lead.hpp"
#include "engine/render/clip_render_context.hpp"
#include "engine/render/render_pool.hpp"
#include "engine/render/render_target.hpp"
#include "engine/service/engine_fault.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// One voice span with what render_clip_window needs for it. The pointers
// must outlive the call.
struct VoiceSpanJob {
    std::size_t target = 0;                      // the target clip's index
    const ClipRenderContext* context = nullptr;  // not null
    const AudioAsset* asset = nullptr;           // not null
    VoiceSpan span;
    TrackMix mix;
};

struct ProjectStems {
    std::vector<ClipStem> leads;   // in target order
    std::vector<ClipStem> voices;  // in span order
};

// [job-thread] The lead stems of `ranges` and the voice stems of `spans`.
// Serial (clip ranges, then the spans in order; the first failure ends it)
// when `serial` is set or the pool answers Serial; otherwise the clip ranges
// and every voice span run side by side as joined pool tasks, the clip-range
// error returned before the first span error in span order.
// Every voice stem adds 4 bytes per sample to `retained`. Errors: Cancelled
// "operation cancelled" (checked first, and for any failure of a half once
// the token is set); Io "audio rendering worker failed"
// for a half that throws (serially too); ImportLimit from `retained`; those of
// render_clip_ranges and render_clip_window.
[[nodiscard]] std::expected<ProjectStems, EngineFault> render_blocks_parallel(const RenderPool& pool,
                                                                              const ClipRangesRequest& ranges,
                                                                              const std::vector<VoiceSpanJob>& spans,
                                                                              RetainedPcm& retained, bool serial,
                                                                              const concurrency::CancelToken& cancel);

}  // namespace engine
