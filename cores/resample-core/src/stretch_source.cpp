/*
 * Finds transients directly in PCM and carries them over to the render timeline of a time map.
 * stretch_pcm_view checks a buffer and wraps it, detect_transients measures the peak of each unit
 * and lets TransientDetector decide, and stretch_source_from_pcm packs the result with length and
 * rate. map_transients_to_render then converts those source positions through the map's segments.
 */
#include "resample/stretch_source.hpp"

#include <algorithm>

#include "frame_levels.hpp"
#include "resample/wsola.hpp"
#include "stretch_math.hpp"
#include "transient_detector.hpp"

namespace resample {

namespace {

using Kind = StretchError::Kind;

std::unexpected<StretchError> fail(Kind kind) { return std::unexpected(StretchError::of(kind)); }

}  // namespace

// The view points at `buffer` without owning it, so the buffer must outlive the view.
std::expected<StretchPcmView, StretchError> stretch_pcm_view(const pcm::AudioBuffer& buffer,
                                                             std::uint32_t expected_rate, std::uint64_t offset) {
    if (buffer.sample_rate != expected_rate || !pcm::validate_pcm(buffer)) return fail(Kind::SourceFormat);
    const auto channels = static_cast<std::uint32_t>(buffer.layout.channel_count());
    return StretchPcmView{&buffer, channels, buffer.frame_count(), offset};
}

std::expected<std::vector<std::uint64_t>, StretchError> detect_transients(const WsolaProfile& profile,
                                                                          const StretchPcmView& view,
                                                                          StretchCancel cancel) {
    if (cancel()) return fail(Kind::Cancelled);
    if (view.buffer == nullptr || view.buffer->sample_rate != profile.rate) return fail(Kind::SourceFormat);
    const detail::FrameLevels level(view);
    detail::TransientDetector detector;
    detector.unit_frames = detail::unit_frames_for_rate(profile.rate);
    const std::uint64_t u = detector.unit_frames;
    for (std::uint64_t k = 0, start = 0; start < view.frames; ++k, start += u) {
        if (k % 32 == 0 && cancel()) return fail(Kind::Cancelled);
        const std::uint64_t end = std::min(view.frames - start, u) + start;
        float peak = 0.0f;
        for (std::uint64_t i = start; i < end; ++i) peak = std::max(peak, level(i));
        // The detector works in source positions, so the view's offset is added to the unit start
        // and to the reported frame alike.
        detector.close_unit(view.offset + start, peak, [&](double threshold) {
            // The scan needs no bound: it runs only when the unit's peak exceeds the threshold, so
            // some frame of the unit stops it.
            std::uint64_t i = start;
            while (level(i) <= threshold) ++i;
            return view.offset + i;
        });
    }
    return std::move(detector.transients);
}

std::expected<StretchSource, StretchError> stretch_source_from_pcm(const WsolaProfile& profile,
                                                                   const StretchPcmView& view,
                                                                   StretchCancel cancel) {
    auto transients = detect_transients(profile, view, cancel);
    if (!transients) return std::unexpected(transients.error());
    // view.buffer is known to be non-null here, since detect_transients fails on a null one.
    return StretchSource{std::move(*transients), view.frames, view.buffer->sample_rate};
}

std::expected<RenderTransients, StretchError> map_transients_to_render(const StretchSource& source,
                                                                        const TimeMap& map) {
    const auto& m = map.markers();
    if (time_map_source_end(map) != source.source_frames) return fail(Kind::SourceFormat);
    RenderTransients result{{}, time_map_render_end(map), source.rate};
    for (std::uint64_t x : source.transients) {
        // Where several markers share a source position, this picks the last, so the segment p ->
        // q has a non-zero source length to divide by.
        const std::size_t u = detail::markers_at_or_before(m, x);
        if (u == 0 || u >= m.size()) continue;
        const WarpMarker& p = m[u - 1];
        const WarpMarker& q = m[u];
        // The segment takes up no render frames, so its transients have no place in the output.
        if (q.render == p.render) continue;
        const std::uint64_t y = detail::map_in_segment(p, q, x);
        if (y >= result.render_frames) continue;
        // Compression can merge neighbours: in a segment 0..400 -> 0..100, frames 200 and 201 both
        // land on 50. Comparing with the last entry is enough because ascending transients stay in
        // order through the map.
        if (result.transients.empty() || result.transients.back() != y) result.transients.push_back(y);
    }
    return result;
}

}  // namespace resample
