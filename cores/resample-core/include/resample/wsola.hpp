#pragma once
// WSOLA time stretching along a time map: planning a render range, binding a
// PCM window to the plan, rendering any sub-range, and the render ranges that
// differ between two plans.
//
// Every call is [any-thread] and a pure function of its inputs. Profile, plan
// and bound view are read-only while rendering, so ranges of one plan may be
// rendered concurrently; each range renders to the same samples however the
// selection is split.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "pcm/audio_buffer.hpp"
#include "resample/stretch_cancel.hpp"
#include "resample/stretch_error.hpp"
#include "resample/stretch_source.hpp"
#include "resample/time_map.hpp"

namespace resample {

// Constants of one sample rate (integer arithmetic, rounded down).
struct WsolaProfile {
    std::vector<float> crossfade;  // smoothstep over grain_frames entries, 0 to 1
    std::uint64_t grain_frames = 0;   // 12 ms: grain length and synthesis hop
    std::uint64_t search_radius = 0;  // 9 ms
    std::uint64_t coarse_step = 0;    // max(rate / 12000, 1)
    std::uint64_t edge_fade = 0;      // 5 ms: longest fade at a piece's edges
    std::uint32_t rate = 0;           // Hz
};

// SampleRate outside 8000..=192000 Hz.
[[nodiscard]] std::expected<WsolaProfile, StretchError> wsola_profile_for_rate(std::uint32_t rate);

// One piece of a plan: half-open source and render ranges. Straight when both
// lengths are equal, stretched otherwise.
struct WsolaSpan {
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;
    std::uint64_t render_start = 0;
    std::uint64_t render_end = 0;
    bool fade_in = false;   // follows a cut or a gap
    bool fade_out = false;  // precedes a cut or a gap

    friend bool operator==(const WsolaSpan&, const WsolaSpan&) = default;
};

struct WsolaPlan {
    std::vector<WsolaSpan> pieces;  // ascending, non-overlapping in source and render
    std::uint64_t source_frames = 0;
    FrameRange selection;                // the planned render range
    std::optional<FrameRange> support;   // source frames rendering reads; none without pieces
    std::uint64_t transient_extent = 0;  // source position up to which transients were consulted
    std::uint32_t rate = 0;

    friend bool operator==(const WsolaPlan&, const WsolaPlan&) = default;
};

// Plans render range [render_start, render_end) of `map` (render_start <= render_end).
// Errors: SourceFormat (source rate is not the profile's, or the map's source
// end is not the source length), RenderRange (render_end past the map's render
// end), UnsupportedRatio (first over-stretched segment), Cancelled (tested
// first and before every 32nd segment and transient).
[[nodiscard]] std::expected<WsolaPlan, StretchError> plan_wsola_range(const StretchSource& source,
                                                                      const TimeMap& map,
                                                                      std::uint64_t render_start,
                                                                      std::uint64_t render_end,
                                                                      const WsolaProfile& profile,
                                                                      StretchCancel cancel = {});

// The plan of render range [a, q) inside `plan`'s selection: the pieces that
// reach into it, with the source frames they read there. These are the pieces
// plan_wsola_range gives the range, so both render the same samples.
// RenderRange unless a <= q and [a, q) lies inside the selection.
[[nodiscard]] std::expected<WsolaPlan, StretchError> restrict_wsola_plan(const WsolaProfile& profile,
                                                                         const WsolaPlan& plan, std::uint64_t a,
                                                                         std::uint64_t q);

// A PCM window bound to a plan. Refers to profile, plan and buffer, which must
// outlive it.
struct StretchSourceView {
    const WsolaProfile* profile = nullptr;
    const WsolaPlan* plan = nullptr;
    StretchPcmView pcm;
};

// Binds PCM covering source frames [offset, offset + frames) to the plan.
// SourceFormat unless the rates of profile, plan and PCM agree, the window ends
// within the plan's source length, the support lies inside the window and the
// PCM passes pcm::validate_pcm; Capacity when offset + frames overflows.
[[nodiscard]] std::expected<StretchSourceView, StretchError> bind_stretch_source(const WsolaProfile& profile,
                                                                                 const WsolaPlan& plan,
                                                                                 const pcm::AudioBuffer& buffer,
                                                                                 std::uint64_t offset);

// The plan's selection; asserts that it is ordered.
FrameRange expect_ordered_output_selection(const WsolaPlan& plan);

// Renders [render_start, render_end), which must lie inside the plan's
// selection (RenderRange otherwise), through render_wsola_range.
[[nodiscard]] std::expected<pcm::AudioBuffer, StretchError> stretch_render_range(const StretchSourceView& view,
                                                                                 std::uint64_t render_start,
                                                                                 std::uint64_t render_end,
                                                                                 StretchCancel cancel = {});

// Renders [render_start, render_end) of the plan into a new buffer of
// render_end - render_start frames (none when end <= start) with the PCM's
// layout, rate and interleaving; silence where no piece lies. Errors:
// SourceFormat (rates differ, or the plan's support is not inside the
// window), Capacity (output too large), Cancelled (tested first, before every
// grain of a stretched piece and every 4096 frames of a straight piece).
[[nodiscard]] std::expected<pcm::AudioBuffer, StretchError> render_wsola_range(const WsolaProfile& profile,
                                                                               const WsolaPlan& plan,
                                                                               std::uint64_t render_start,
                                                                               std::uint64_t render_end,
                                                                               const StretchPcmView& pcm,
                                                                               StretchCancel cancel = {});

// Plans and renders one range from a source built from the whole PCM, with a
// view of that PCM at offset 0; errors as the two steps.
[[nodiscard]] std::expected<pcm::AudioBuffer, StretchError> plan_and_render_wsola(const StretchSource& source,
                                                                                  const WsolaProfile& profile,
                                                                                  const StretchPcmView& pcm,
                                                                                  const TimeMap& map,
                                                                                  FrameRange render_range,
                                                                                  StretchCancel cancel = {});

// Render ranges whose output may differ between two plans of one selection,
// given the source ranges whose audio changed; ordered, merged, clipped to the
// selection. SourceFormat when rates, source lengths or selections differ or a
// changed range ends past the source length; Cancelled.
[[nodiscard]] std::expected<std::vector<FrameRange>, StretchError> changed_wsola_output(
    const WsolaPlan& old_plan, const WsolaPlan& new_plan, std::vector<FrameRange> changed_source_ranges,
    StretchCancel cancel = {});

}  // namespace resample
