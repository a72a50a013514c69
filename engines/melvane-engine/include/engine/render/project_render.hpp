#pragma once
// The project render: a session snapshot turned into one measured stereo mix
// of its corrected leads and harmony voices, through the tracks' inserts when
// asked. The entries of the render job and of delivery. [job-thread]

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "codec/export_settings.hpp"
#include "engine/render/clip_lead.hpp"
#include "engine/render/clip_render_context.hpp"
#include "engine/render/insert_pass.hpp"
#include "engine/render/render_stems.hpp"
#include "engine/render/render_target.hpp"
#include "engine/service/engine_fault.hpp"
#include "engine/session/session_snapshot.hpp"
#include "json/uuid.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

struct RenderOutput {
    // Interleaved stereo over [start, end) at the render rate, shared with the
    // engine's kept mix; never null in a returned output.
    std::shared_ptr<const pcm::AudioBuffer> mix;
    json::Uuid project_id;
    std::uint64_t revision = 0;  // of the snapshot rendered
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    double gain = 1.0;  // the mix's ceiling gain
    // Of the metering range when one was given and it differs from the
    // render range, else of the whole mix.
    double peak = 0.0;
    std::uint64_t clipped_samples = 0;
    codec::RenderQuality quality = codec::RenderQuality::Final;
    // One per target clip range whose lead is resynthesised, in target order.
    std::vector<ClipRangeSynthesis> synthesis;
};

// Renders `snapshot` for `request`:
//  1. the render rate, the quality (the request's, else the project's) and
//     the project's renderer;
//  2. the target (resolve_render_target's faults);
//  3. a metering range must lie within the render range: InvalidInput
//     "metering range is outside the render" (a reversed one too);
//  4. the stereo output's 8 bytes per frame within pcm_import_limit_bytes
//     (and below 2^61 frames): ImportLimit, before anything is decoded;
//  5. per target clip, in order: the token (Cancelled); its asset decoded
//     once per render (decode_asset_cached), each new buffer's 4 bytes per
//     sample added to the running total (ImportLimit above the limit); its
//     analysis, context and voice spans; the track's gain and pan; then the
//     leads and voices of every clip in one render_blocks_parallel call, on
//     this thread when every span and every lead range is already cached;
//     the stems in target order, each clip's lead before its voices;
//  6. offline_insert_mix with the request's `corrected` switch;
//  7. a metering range other than the render range measured;
//  8. the mixdown over the render range (Cancelled before and after, Mix),
//     or the range's last mix while a reader holds it and its stems are the
//     same (mix_render_stems_kept);
//  9. the synthesis statistics of every target clip range
//     (clip_range_synthesis's faults).
// A snapshot without a project is InvalidInput "render needs a project".
// Every failure drops what was rendered; the caches keep only finished work.
[[nodiscard]] std::expected<RenderOutput, EngineFault> render_project(const EngineService& engine,
                                                                      const SessionSnapshot& snapshot,
                                                                      const RenderRequest& request,
                                                                      std::optional<pcm::FrameRange> metering_range,
                                                                      const std::optional<InsertPass>& pass,
                                                                      const concurrency::CancelToken& token);

// render_project with no metering range and without the synthesis
// statistics (`synthesis` stays empty), for a preview that shows none.
[[nodiscard]] std::expected<RenderOutput, EngineFault> render_project_audio(const EngineService& engine,
                                                                            const SessionSnapshot& snapshot,
                                                                            const RenderRequest& request,
                                                                            const std::optional<InsertPass>& pass,
                                                                            const concurrency::CancelToken& token);

// The preview render of the render job: no metering range; a registry gives
// the playback insert pass. Reports no progress.
[[nodiscard]] std::expected<RenderOutput, EngineFault> render_project_with_progress(
    const EngineService& engine, const SessionSnapshot& snapshot, const RenderRequest& request,
    std::shared_ptr<InsertRegistry> registry, const concurrency::CancelToken& token);

// The render job's render of the uncorrected take: no pass, no metering.
[[nodiscard]] std::expected<RenderOutput, EngineFault> render_project_job(const RenderRequest& request,
                                                                          const SessionSnapshot& snapshot,
                                                                          const EngineService& engine,
                                                                          const concurrency::CancelToken& token);

// One target clip made ready for its lead and voice render.
struct PreparedClip {
    TargetClip target;
    ClipRenderContext context;
    std::vector<VoiceSpan> spans;  // in the output range
    float gain = 1.0f;             // the track's, linear
    float pan = 0.0f;
};

namespace detail {

// The step that renders the leads and voices of the prepared clips into
// stems, adding what it keeps to the running total.
using ClipStemRender = std::function<std::expected<std::vector<TrackStem>, EngineFault>(
    const EngineService& engine, std::span<const PreparedClip> clips, pcm::FrameRange range, RetainedPcm& retained,
    const concurrency::CancelToken& token)>;

// render_project with `render_stems` in place of its lead and voice step,
// and its synthesis statistics only `with_synthesis`.
[[nodiscard]] std::expected<RenderOutput, EngineFault> render_project_with(
    const EngineService& engine, const SessionSnapshot& snapshot, const RenderRequest& request,
    std::optional<pcm::FrameRange> metering_range, const std::optional<InsertPass>& pass,
    const concurrency::CancelToken& token, const ClipStemRender& render_stems, bool with_synthesis = true);

}  // namespace detail

}  // namespace engine
