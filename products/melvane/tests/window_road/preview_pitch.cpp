/*
 * Slides a window over the mono mix, collects the YIN estimates and takes their median, so a few
 * stray estimates barely move the result. The audio can come from the corrected preview render
 * made here.
 */
#include "preview_pitch.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "engine/render/project_render.hpp"
#include "pitch/analysis/yin_detector.hpp"
#include "sync/cancel_token.hpp"

namespace app::road {

std::optional<float> median_pitch_hz(const pcm::AudioBuffer& audio, double from_seconds, double to_seconds) {
    constexpr std::size_t kHop = 512;
    const pcm::AudioBuffer mono = pcm::downmix_to_mono(audio);
    const pitch::DetectionThresholds thresholds;
    const std::size_t window = pitch::yin_window_length(thresholds.min_hz);
    pitch::YinScratch scratch;
    if (!scratch.prepare(window)) return std::nullopt;
    // A time before 0 counts as 0, so a caller may subtract a margin from a note's start.
    const auto frame_at = [&](double seconds) {
        return static_cast<std::size_t>(std::max(0.0, seconds) * mono.sample_rate);
    };
    const std::size_t end = std::min(frame_at(to_seconds), mono.samples.size());
    std::vector<float> estimates;
    // The whole window must fit before the end; a range shorter than one window yields no
    // estimate.
    for (std::size_t start = frame_at(from_seconds); start + window <= end;
         start += kHop) {
        const std::span<const float> frame(mono.samples.data() + start, window);
        // Windows without a pitch are left out, not counted as 0 Hz, which would drag the median
        // down.
        if (auto f0 = pitch::estimate_yin_frame(frame, mono.sample_rate, thresholds, scratch); f0 && *f0)
            estimates.push_back(**f0);
    }
    if (estimates.empty()) return std::nullopt;
    // For an even count this is the upper of the two middle values: of 4 estimates, the third
    // smallest.
    const auto middle = estimates.begin() + static_cast<std::ptrdiff_t>(estimates.size() / 2);
    std::nth_element(estimates.begin(), middle, estimates.end());
    return *middle;
}

std::expected<pcm::AudioBuffer, std::string> render_preview(const engine::EngineService& engine,
                                                            const engine::SessionSnapshot& snapshot) {
    engine::RenderRequest request;
    request.corrected = true;
    request.quality = codec::RenderQuality::Preview;
    auto rendered =
        engine::render_project_with_progress(engine, snapshot, request, nullptr, concurrency::new_cancel_token());
    if (!rendered) return std::unexpected(rendered.error().message());
    return *rendered->mix;
}

}  // namespace app::road
