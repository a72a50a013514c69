#include "engine/render/render_windows.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "engine/import/audio_import.hpp"
#include "engine/service/engine_service.hpp"

namespace engine {

namespace {

// Each window's lead render prepares its source again when the caches cannot
// keep a long take's, so fewer, longer windows are faster; 2^23 frames (3.2
// minutes at 44.1 kHz) keep one window's stereo mix at 64 MiB.
constexpr std::uint64_t kLargestWindowFrames = std::uint64_t{1} << 23;

std::unexpected<EngineFault> fail(EngineFault fault) { return std::unexpected(std::move(fault)); }

// `frames` at `rate` against the longest interleaved stereo preview within `limit`.
EngineFault stereo_preview_too_long(std::uint64_t frames, std::uint32_t rate, std::uint64_t limit) {
    const std::uint64_t per_second = std::max<std::uint64_t>(rate, 1);
    // The take rounded up and the longest rounded down, so that the two never read equal.
    const std::uint64_t take_seconds = frames / per_second + (frames % per_second != 0 ? 1 : 0);
    return EngineFault{EngineFault::StereoPreviewTooLong{take_seconds, limit / 8 / per_second}};
}

// Whether an insert of a target track would process this render.
bool runs_an_insert(const RenderTarget& target, const RenderRequest& request, const std::optional<InsertPass>& pass) {
    if (!pass || !request.corrected) return false;
    return std::ranges::any_of(target.clips, [&](const TargetClip& clip) {
        return pass->registry->is_track_insert_enabled(clip.track.get().id);
    });
}

bool channels_equal(const pcm::AudioBuffer& stereo) {
    const std::vector<float>& s = stereo.samples;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        if (std::bit_cast<std::uint32_t>(s[i]) != std::bit_cast<std::uint32_t>(s[i + 1])) return false;
    }
    return true;
}

}  // namespace

std::uint64_t render_window_frames(const EngineConfig& config) {
    return std::max<std::uint64_t>(1, std::min(kLargestWindowFrames, config.pcm_import_limit_bytes / 32));
}

std::expected<WindowedRender, EngineFault> WindowedRender::start(const EngineService& engine,
                                                                 const SessionSnapshot& snapshot,
                                                                 const RenderRequest& request,
                                                                 const std::optional<InsertPass>& pass,
                                                                 const concurrency::CancelToken& token,
                                                                 WindowRender render, std::uint64_t window_frames) {
    if (!snapshot.project) return fail(EngineFault::invalid_input("render needs a project"));
    auto target = resolve_render_target(*snapshot.project, request);
    if (!target) return fail(std::move(target.error()));
    WindowedRender windows;
    windows.request_ = request;
    windows.range_ = target->range;
    windows.next_start_ = target->range.start;
    windows.window_frames_ = window_frames != 0 ? window_frames : render_window_frames(engine.config());
    if (runs_an_insert(*target, request, pass)) windows.window_frames_ = target->range.end - target->range.start;
    for (const TargetClip& clip : target->clips) {
        auto take = decode_asset_cached(engine, *snapshot.project, clip.asset.get(), token);
        if (!take) return fail(std::move(take.error()));
        windows.takes_.push_back(*std::move(take));
    }
    windows.render_ = render ? std::move(render) : WindowRender([&engine, &snapshot, pass, &token](const RenderRequest& window) {
        return render_project(engine, snapshot, window, std::nullopt, pass, token);
    });
    windows.summary_.start = target->range.start;
    windows.summary_.end = target->range.end;
    return windows;
}

std::expected<std::optional<RenderOutput>, EngineFault> WindowedRender::next() {
    if (next_start_ >= range_.end) return std::nullopt;
    const std::uint64_t end = range_.end - next_start_ > window_frames_ ? next_start_ + window_frames_ : range_.end;
    RenderRequest window = request_;
    window.range = std::pair{next_start_, end};
    auto rendered = render_(window);
    if (!rendered) return fail(std::move(rendered.error()));
    const bool first = next_start_ == range_.start;
    next_start_ = end;
    if (first) {
        summary_.project_id = rendered->project_id;
        summary_.revision = rendered->revision;
        summary_.gain = rendered->gain;
        summary_.quality = rendered->quality;
    }
    summary_.peak = std::max(summary_.peak, rendered->peak);
    summary_.clipped_samples += rendered->clipped_samples;
    summary_.synthesis.insert(summary_.synthesis.end(), rendered->synthesis.begin(), rendered->synthesis.end());
    return *std::move(rendered);
}

std::expected<RenderOutput, EngineFault> render_compact_mix(const EngineService& engine,
                                                            const SessionSnapshot& snapshot,
                                                            const RenderRequest& request,
                                                            const std::optional<InsertPass>& pass,
                                                            const concurrency::CancelToken& token,
                                                            std::uint64_t window_frames) {
    auto windows = WindowedRender::start(engine, snapshot, request, pass, token, {}, window_frames);
    if (!windows) return fail(std::move(windows.error()));
    const std::uint64_t limit = engine.config().pcm_import_limit_bytes;
    const std::uint64_t frames = windows->range().end - windows->range().start;
    const auto needs = [&](unsigned channels) { return static_cast<unsigned __int128>(frames) * channels * 4; };
    if (needs(1) > limit) return fail(EngineFault{EngineFault::ImportLimit{needs(1), limit}});
    const std::uint32_t rate = snapshot.project->render_settings.sample_rate;
    pcm::AudioBuffer mix{pcm::ChannelLayout::mono(), {}, rate, false};
    mix.samples.reserve(static_cast<std::size_t>(frames));
    for (;;) {
        auto window = windows->next();
        if (!window) return fail(std::move(window.error()));
        if (!*window) break;
        const std::vector<float>& stereo = (*window)->mix->samples;
        if (mix.layout.channel_count() == 1 && !channels_equal(*(*window)->mix)) {
            if (needs(2) > limit) return fail(stereo_preview_too_long(frames, rate, limit));
            std::vector<float> both;
            both.reserve(static_cast<std::size_t>(frames) * 2);
            for (const float s : mix.samples) both.insert(both.end(), {s, s});
            mix = pcm::AudioBuffer{pcm::ChannelLayout::stereo(), std::move(both), rate, false};
        }
        if (mix.layout.channel_count() == 2) {
            mix.samples.insert(mix.samples.end(), stereo.begin(), stereo.end());
        } else {
            for (std::size_t i = 0; i < stereo.size(); i += 2) mix.samples.push_back(stereo[i]);
        }
    }
    RenderOutput output = windows->summary();
    output.mix = std::make_shared<const pcm::AudioBuffer>(std::move(mix));
    return output;
}

}  // namespace engine
