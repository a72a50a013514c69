#pragma once
// The lead's clip window: planned through the clip's time map with the raw
// take's attacks, or with the attacks of the corrected lead, whose paged
// profile is kept per clip in the `lead_attacks` cache and brought up to date
// page by page after an edit.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "engine/cache/artifact_key.hpp"
#include "engine/model/project.hpp"
#include "engine/render/clip_render_plan.hpp"
#include "engine/render/clip_window.hpp"
#include "engine/service/engine_fault.hpp"
#include "fx/formant_shift_settings.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/correction/pitch_curve.hpp"
#include "resample/stretch_pages.hpp"
#include "resample/time_map.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

// The value of the `lead_attacks` cache.
struct LeadProfile {
    std::vector<FormantSegment> formant_segments;
    fx::FormantSettings formant_settings;
    std::vector<GainSegment> gain_segments;
    resample::StretchPages profile;  // of the corrected lead over the whole take
    std::shared_ptr<const AttackList> attacks;
    std::shared_ptr<const pitch::PitchCurve> curve;  // null when the plan had none
};

// 128, or 168 + 16 per curve point with a curve; + 32 per formant segment,
// 24 per gain segment, the profile's bytes and 8 per attack + 40; saturating.
std::uint64_t lead_profile_cost(const LeadProfile& profile);

// What one lead window did, for tests and measurements.
struct LeadWindowStats {
    bool full_profile = false;              // the corrected lead's profile was computed from scratch
    bool reused_stale = false;              // a range preview took the stored profile's attacks
    std::uint64_t rebuilt_pages = 0;        // profile pages analysed again by an update
    std::vector<pcm::FrameRange> rendered;  // source ranges the corrected lead was rendered over
    // The profile the window's attacks came from, for a holder that keeps it
    // for the next edit; null without one, or when nothing was stored.
    std::shared_ptr<const LeadProfile> profile;
};

// [job-thread] The plan of `request` over the clip's take through `map`:
// no stretch for an identity map; the raw take's attacks when
// needs_corrected_attacks is false; else the corrected lead's attacks from
// its cached profile (updated where the plan differs from it; a range
// preview whose pages look only before every change takes the stored
// attacks and stores nothing). Nothing is stored once `cancel` is set. The
// corrected lead it rendered last (the whole take for a new profile, the last
// range of an update) goes to `corrected` when given, for the window build.
// Errors: InvalidInput "ordered clip window"; ResampleWindow; Stretch; Json;
// Formant; those of pitch_change_ranges and prepare_clip_source; Cancelled.
[[nodiscard]] std::expected<ClipWindowPlan, EngineFault> build_lead_window(
    std::uint32_t source_rate, const resample::TimeMap& map, const WindowRequest& request, const ClipRenderPlan& plan,
    const AudioAsset& asset, const std::optional<ContentDigest>& pitch_digest, const EngineService& engine,
    const concurrency::CancelToken& cancel, LeadWindowStats* stats = nullptr, RenderedWindow* corrected = nullptr);

// [job-thread] build_lead_window at the plan's source rate through the
// clip's time map for render frames [start, end) at the render rate.
[[nodiscard]] std::expected<ClipWindowPlan, EngineFault> render_clip_lead(
    const ClipRenderPlan& plan, std::uint64_t start, std::uint64_t end, const AudioAsset& asset,
    const std::optional<ContentDigest>& pitch_digest, const EngineService& engine,
    const concurrency::CancelToken& cancel, LeadWindowStats* stats = nullptr, RenderedWindow* corrected = nullptr);

}  // namespace engine
