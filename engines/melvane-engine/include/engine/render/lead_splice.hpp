#pragma once
// A clip's last lead render and what it was rendered from, kept per clip
// beside its rendered-audio entry, and the frames where a new render of the
// same range can differ from it: an edit renders only those frames and
// splices them into a copy of the last render, which gives the bytes of a
// render from nothing.
//
// Where a lead can change: the synthesis plans each edited stretch (where
// target and source curve differ, cut to a chain of pitch marks) as one chain
// of grains from its first mark, so a change anywhere in it moves every later
// grain, and its level gains read only that stretch's grains. A changed
// stretch is therefore changed whole and nothing outside it changes. Gain
// segments act frame by frame within their own range; the formant pass
// widens every change to the formant blocks that see it; the stretch maps
// the changed source frames to the render frames of the pieces that read
// them, and every piece that differs between the two plans changes whole.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "engine/cache/artifact_key.hpp"
#include "engine/render/clip_render_plan.hpp"
#include "engine/render/clip_window.hpp"
#include "engine/service/engine_fault.hpp"
#include "fx/formant_shift_settings.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/correction/pitch_curve.hpp"
#include "pitch/synthesis/classic_renderer.hpp"
#include "pitch/synthesis/prepared_source.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

// The value of the `lead_origins` cache. It holds no audio of its own: the
// render is reached while the rendered-audio cache or a stem still holds it.
struct LeadOrigin {
    pcm::FrameRange relative;                        // the rendered range, from the clip's start
    std::weak_ptr<const pcm::AudioBuffer> lead;      // the render
    ArtifactKey lead_key;                            // its "melvane/lead-v7" key
    std::shared_ptr<const pitch::PitchCurve> curve;  // the target curve; null without one
    std::vector<GainSegment> gain_segments;
    std::optional<fx::FormantSettings> formant_settings;  // present with a formant part
    std::vector<FormantSegment> formant_segments;
    ClipWindowPlan window;
};

// 120 + 16 per curve point + 24 per gain and 32 per formant segment + 48 per
// stretch piece, saturating.
std::uint64_t lead_origin_cost(const LeadOrigin& origin);

// The origin of `lead`, rendered under `key` from `plan` and `window` over `relative`.
LeadOrigin lead_origin_of(const ClipRenderPlan& plan, const ClipWindowPlan& window, pcm::FrameRange relative,
                          const ArtifactKey& key, const std::shared_ptr<const pcm::AudioBuffer>& lead);

struct LeadChanges {
    std::vector<pcm::FrameRange> synthesis;  // source frames whose resynthesis differs
    std::vector<pcm::FrameRange> output;     // output frames, from the lead's first, that may differ
};

// [any-thread] Where the lead of `plan` and `window` over `relative` may
// differ from the origin's; none when the two do not compare frame for frame
// (another range, a rate change, a stretch or a formant part on one side
// only, a pitch curve the new plan lost, another clock) or when every frame
// may differ. An origin without a curve (its lead was its source) compares
// as one whose curve is the source's own. Errors:
// Synthesis (the curves), Formant (the widening), Stretch (the pages),
// Cancelled.
[[nodiscard]] std::expected<std::optional<LeadChanges>, EngineFault> lead_changes(
    const LeadOrigin& origin, const ClipRenderPlan& plan, const ClipWindowPlan& window, pcm::FrameRange relative,
    const concurrency::CancelToken& cancel);

// [any-thread] The plan of output frames [a, b) of `window` (no rate change):
// its render span cut to them and, when it stretches, the pages that reach
// into them with the source frames they read. Errors: InvalidInput "ordered
// clip window" (a range outside the window, or a rate change); Stretch.
[[nodiscard]] std::expected<ClipWindowPlan, EngineFault> lead_window_part(const ClipWindowPlan& window,
                                                                          pcm::FrameRange output);

// [job-thread or worker-thread] The statistics of the new lead from the
// origin's `before`, counted again only over `changes.synthesis` within the
// resynthesised source range `source`, for the origin's curve and the plan's.
// Errors: those of count_lead_synthesis.
[[nodiscard]] std::expected<pitch::SynthesisStats, EngineFault> splice_lead_statistics(
    const pitch::SynthesisStats& before, const LeadOrigin& origin, const ClipRenderPlan& plan,
    const pitch::PreparedSource& prepared, const LeadChanges& changes, pcm::FrameRange source,
    const concurrency::CancelToken& cancel);

}  // namespace engine
