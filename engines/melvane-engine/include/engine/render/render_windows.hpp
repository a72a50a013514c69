#pragma once
// A project render in consecutive windows of the render range, so that what
// a long take needs at once is one window's mix beside the decoded takes.
// The takes of the target are decoded once and held while the windows run.
// [job-thread]

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/render/project_render.hpp"
#include "playback/tracks/preview_channels.hpp"

namespace engine {

class EngineService;
struct EngineConfig;

// Frames of one window: the smaller of 2^23 and pcm_import_limit_bytes / 32
// (a window's stereo mix within a quarter of the limit), at least 1.
[[nodiscard]] std::uint64_t render_window_frames(const EngineConfig& config);

// Renders one window; the default is render_project over the window with no
// metering range.
using WindowRender = std::function<std::expected<RenderOutput, EngineFault>(const RenderRequest& window)>;

class WindowedRender {
public:
    // Resolves the request's target (resolve_render_target's faults) and
    // decodes its takes (decode_asset_cached's faults). A target on a track
    // whose insert is enabled renders as one window: an insert runs over the
    // whole range. `window_frames` 0 means render_window_frames. `engine`,
    // `snapshot` and `token` must outlive the windows.
    [[nodiscard]] static std::expected<WindowedRender, EngineFault> start(
        const EngineService& engine, const SessionSnapshot& snapshot, const RenderRequest& request,
        const std::optional<InsertPass>& pass, const concurrency::CancelToken& token, WindowRender render = {},
        std::uint64_t window_frames = 0);

    // The render range of the whole request.
    pcm::FrameRange range() const { return range_; }

    // The next window's render (its start and end are the window's), none
    // after the last; its peak and count join the summary. Errors: the
    // window render's.
    [[nodiscard]] std::expected<std::optional<RenderOutput>, EngineFault> next();

    // The windows so far as one render: the whole range, the largest peak,
    // the summed count, the first window's gain, quality and revision, the
    // synthesis statistics in window order; no mix.
    const RenderOutput& summary() const { return summary_; }

private:
    WindowedRender() = default;

    RenderRequest request_;
    WindowRender render_;
    pcm::FrameRange range_;
    std::uint64_t window_frames_ = 1;
    std::uint64_t next_start_ = 0;
    std::vector<std::shared_ptr<const pcm::AudioBuffer>> takes_;
    RenderOutput summary_;
};

// A mix for playback: the windows' summary (no mix of its own) and the
// preview's channels.
struct CompactMix {
    RenderOutput summary;
    playback::PreviewChannels preview;
};

// The request's mix rendered window by window into a preview of the smallest
// exact form: one mono buffer while every window's left and right samples
// are equal, else the two channels in two mono buffers; each buffer holds 4
// bytes a frame. PreviewTooLong when one channel would exceed
// pcm_import_limit_bytes (a project rendering above its take's rate: the
// decoded take itself fits); InvalidInput "preview windows must render
// interleaved stereo" for a window of another form; else the faults of
// WindowedRender.
[[nodiscard]] std::expected<CompactMix, EngineFault> render_compact_mix(const EngineService& engine,
                                                                        const SessionSnapshot& snapshot,
                                                                        const RenderRequest& request,
                                                                        const std::optional<InsertPass>& pass,
                                                                        const concurrency::CancelToken& token,
                                                                        std::uint64_t window_frames = 0);

}  // namespace engine
