/*
 * Splits a long render into consecutive windows and can fold them into a compact mono or stereo
 * preview. Starting resolves the target once, decodes its takes up front and fixes the window
 * length; each call to next then renders one window and adds its figures to a running summary. The
 * preview calls next until it returns nothing, so the summary it takes afterwards covers the whole
 * range.
 */
#include "engine/render/render_windows.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "engine/import/audio_import.hpp"
#include "engine/model/session_error.hpp"
#include "engine/service/engine_service.hpp"

namespace engine {

namespace {

// Each window's lead render prepares its source again when the caches cannot
// keep a long take's, so fewer, longer windows are faster; 2^23 frames (3.2
// minutes at 44.1 kHz) keep one window's stereo mix at 64 MiB.
constexpr std::uint64_t kLargestWindowFrames = std::uint64_t{1} << 23;

std::unexpected<EngineFault> fail(EngineFault fault) { return std::unexpected(std::move(fault)); }

// Whether an insert of a target track would process this render.
bool runs_an_insert(const RenderTarget& target, const RenderRequest& request, const std::optional<InsertPass>& pass) {
    if (!pass || !request.corrected) return false;
    return std::ranges::any_of(target.clips, [&](const TargetClip& clip) {
        return pass->registry->is_track_insert_enabled(clip.track.get().id);
    });
}

// Compares bit patterns, so 0.0 and -0.0 count as different while identical NaNs count as equal,
// and dropping the right channel loses nothing.
bool channels_equal(const pcm::AudioBuffer& stereo) {
    const std::vector<float>& s = stereo.samples;
    for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
        if (std::bit_cast<std::uint32_t>(s[i]) != std::bit_cast<std::uint32_t>(s[i + 1])) return false;
    }
    return true;
}

}  // namespace

std::uint64_t render_window_frames(const EngineConfig& config) {
    // A limit of 32 MiB gives windows of 2^20 frames. The floor of 1 keeps a tiny limit from
    // giving a zero length, with which next would make no progress.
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
    // A window length of 0 asks for the configured default.
    windows.window_frames_ = window_frames != 0 ? window_frames : render_window_frames(engine.config());
    // An active insert gets the whole range as a single window, so its processing is not cut at
    // window edges.
    if (runs_an_insert(*target, request, pass)) windows.window_frames_ = target->range.end - target->range.start;
    // A take that cannot be decoded fails here, before any window is rendered; the results stay in
    // takes_ as long as the windows do.
    for (const TargetClip& clip : target->clips) {
        auto take = decode_asset_cached(engine, *snapshot.project, clip.asset.get(), token);
        if (!take) return fail(std::move(take.error()));
        windows.takes_.push_back(*std::move(take));
    }
    // The default renderer holds the engine, snapshot and token by reference, so they must outlive
    // the returned object; the insert pass is copied.
    windows.render_ = render ? std::move(render) : WindowRender([&engine, &snapshot, pass, &token](const RenderRequest& window) {
        return render_project(engine, snapshot, window, std::nullopt, pass, token);
    });
    windows.summary_.start = target->range.start;
    windows.summary_.end = target->range.end;
    return windows;
}

std::expected<std::optional<RenderOutput>, EngineFault> WindowedRender::next() {
    // An empty optional marks the end of the range and is not a fault.
    if (next_start_ >= range_.end) return std::nullopt;
    // Compares the remaining length instead of adding first, which could overflow near the top of
    // the range. A range of 0 to 2500 with windows of 1000 yields 0 to 1000, 1000 to 2000 and 2000
    // to 2500.
    const std::uint64_t end = range_.end - next_start_ > window_frames_ ? next_start_ + window_frames_ : range_.end;
    RenderRequest window = request_;
    window.range = std::pair{next_start_, end};
    auto rendered = render_(window);
    // The position has not moved yet, so calling again after a failure repeats the same window.
    if (!rendered) return fail(std::move(rendered.error()));
    const bool first = next_start_ == range_.start;
    next_start_ = end;
    if (first) {
        summary_.project_id = rendered->project_id;
        summary_.revision = rendered->revision;
        summary_.gain = rendered->gain;
        summary_.quality = rendered->quality;
    }
    // The loudest window sets the peak, while clipped samples add up and synthesis entries follow
    // in window order.
    summary_.peak = std::max(summary_.peak, rendered->peak);
    summary_.clipped_samples += rendered->clipped_samples;
    summary_.synthesis.insert(summary_.synthesis.end(), rendered->synthesis.begin(), rendered->synthesis.end());
    return *std::move(rendered);
}

std::expected<CompactMix, EngineFault> render_compact_mix(const EngineService& engine,
                                                          const SessionSnapshot& snapshot,
                                                          const RenderRequest& request,
                                                          const std::optional<InsertPass>& pass,
                                                          const concurrency::CancelToken& token,
                                                          std::uint64_t window_frames) {
    auto windows = WindowedRender::start(engine, snapshot, request, pass, token, {}, window_frames);
    if (!windows) return fail(std::move(windows.error()));
    const std::uint64_t limit = engine.config().pcm_import_limit_bytes;
    const std::uint64_t frames = windows->range().end - windows->range().start;
    const std::uint32_t rate = snapshot.project->render_settings.sample_rate;
    // Counts four bytes a frame, one float channel, and refuses before rendering any window: a
    // limit of 400 bytes allows 100 frames and refuses 101. The product is 128 bits wide so that
    // it cannot wrap.
    if (static_cast<unsigned __int128>(frames) * 4 > limit) {
        const auto [take_seconds, longest_seconds] =
            too_long_seconds(frames, limit / 4, std::max<std::uint32_t>(rate, 1));
        return fail(EngineFault{EngineFault::PreviewTooLong{take_seconds, longest_seconds, rate}});
    }
    // The right channel joins at the first window whose channels differ, a
    // copy of the left up to there (sharing its pages).
    pcm::PagedChannel left(rate);
    std::optional<pcm::PagedChannel> right;
    std::vector<float> side;
    for (;;) {
        auto window = windows->next();
        if (!window) return fail(std::move(window.error()));
        if (!*window) break;
        const pcm::AudioBuffer& mix = *(*window)->mix;
        // The loop below picks every second sample, which is right for interleaved stereo alone.
        if (mix.layout != pcm::ChannelLayout::stereo() || mix.planar) {
            return fail(EngineFault::invalid_input("preview windows must render interleaved stereo"));
        }
        // Must run before this window is appended to the left, or the right would receive the
        // window twice. Once split, the channels stay split even if later windows match.
        if (!right && !channels_equal(mix)) right = left;
        const std::vector<float>& stereo = mix.samples;
        for (const std::size_t channel : {std::size_t{0}, std::size_t{1}}) {
            if (channel == 1 && !right) break;
            side.clear();
            for (std::size_t i = channel; i < stereo.size(); i += 2) side.push_back(stereo[i]);
            (channel == 0 ? left : *right).append(side);
        }
    }
    const auto shared = [](pcm::PagedChannel channel) {
        return std::make_shared<const pcm::PagedChannel>(std::move(channel));
    };
    CompactMix compact{windows->summary(), {shared(std::move(left)), nullptr}};
    // A null right channel means that both sides were identical throughout.
    if (right) compact.preview.right = shared(std::move(*right));
    return compact;
}

}  // namespace engine
