#pragma once
// A session's preview kept for the edits that follow it: its channels in
// shared pages and, per target clip, what its lead and harmony voices were
// rendered from. A newer snapshot renders again only the render frames where
// a stem can differ (a lead's changed stretches, a changed voice span, a
// clip whose track mix changed), each through the project render over just
// those frames, and writes them over a copy of the preview that shares every
// other page: the bytes of a whole render, at a cost that follows the edit.
//
// What the next edit needs is held here, outside the cache budget: each
// take's decoded audio, its prepared source and the lead's attack profile.
// The caches find them again while this value lives (ArtifactCache), so an
// edit never starts over because a long take's values did not fit.
//
// Values are immutable; an update returns a new one. [job-thread]

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "codec/export_settings.hpp"
#include "engine/cache/artifact_key.hpp"
#include "engine/model/project_ids.hpp"
#include "engine/render/insert_pass.hpp"
#include "engine/render/lead_profile.hpp"
#include "engine/render/lead_splice.hpp"
#include "engine/render/render_target.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/session/session_snapshot.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/synthesis/prepared_source.hpp"
#include "playback/tracks/preview_channels.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

namespace detail {

// What one target clip's stems were rendered from.
struct LiveClip {
    struct Span {
        std::uint64_t voice = 0;
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        __int128 position = 0;  // render-clock frame of `from`
        ArtifactKey key;        // "melvane/voice-v4"
        float gain = 1.0f;      // the voice's fader with its track's gain
        float pan = 0.0f;
    };

    ClipId clip;
    TrackId track;
    AssetFingerprint fingerprint;
    std::optional<ContentDigest> pitch;  // of the analysis the clip rendered with
    pcm::FrameRange placement;           // render-clock frames
    float gain = 1.0f;                   // the track's, linear
    float pan = 0.0f;
    std::optional<ArtifactKey> lead_key;  // none when the clip lies outside the range
    std::optional<LeadOrigin> origin;     // the lead's plan over its whole range, without audio
    std::vector<Span> spans;
    // Held for the next edit.
    std::shared_ptr<const pcm::AudioBuffer> decoded;
    std::shared_ptr<const pitch::PreparedSource> prepared;
    std::shared_ptr<const LeadProfile> profile;
};

}  // namespace detail

class LiveRender {
public:
    // A whole render of `snapshot` for `request` as a compact preview
    // (render_compact_mix), the clips' plans made first so that its windows
    // find them. Errors: those of resolve_render_target, the plans
    // (apply_gain_edits, render_clip_lead, the voice keys) and
    // render_compact_mix; InvalidInput "render needs a project".
    [[nodiscard]] static std::expected<LiveRender, EngineFault> render(const EngineService& engine,
                                                                       const SessionSnapshot& snapshot,
                                                                       const RenderRequest& request,
                                                                       const std::optional<InsertPass>& pass,
                                                                       const concurrency::CancelToken& token);

    // A kept `preview` of `revision` with nothing known of how it was made:
    // its next update renders whole. For a preview made elsewhere.
    static LiveRender holding(playback::PreviewChannels preview, std::uint64_t revision);

    // `snapshot` rendered from this value with this value's request: only
    // the frames that may differ are rendered, and `rendered()` lists them. A
    // whole render instead when the two cannot be compared: another range,
    // render settings or set of clips, an enabled insert (it processes the
    // whole range), or changes over half the range. Errors: those of
    // render(), of lead_changes and of render_project over each range.
    [[nodiscard]] std::expected<LiveRender, EngineFault> update(const EngineService& engine,
                                                                const SessionSnapshot& snapshot,
                                                                const std::optional<InsertPass>& pass,
                                                                const concurrency::CancelToken& token) const;

    const playback::PreviewChannels& preview() const noexcept { return preview_; }
    std::uint64_t revision() const noexcept { return revision_; }
    pcm::FrameRange range() const noexcept { return range_; }
    // Render-clock frames the call that made this value rendered: the whole
    // range after a whole render, in order and merged.
    const std::vector<pcm::FrameRange>& rendered() const noexcept { return rendered_; }
    bool whole() const noexcept { return whole_; }

private:
    LiveRender() = default;

    RenderRequest request_;
    pcm::FrameRange range_;
    codec::RenderSettings settings_;
    std::uint64_t revision_ = 0;
    playback::PreviewChannels preview_;
    std::vector<detail::LiveClip> clips_;
    std::vector<pcm::FrameRange> rendered_;
    bool whole_ = true;
};

}  // namespace engine
