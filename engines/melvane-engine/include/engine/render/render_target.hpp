#pragma once
// What a project render renders: the sounding clips placed on the render
// clock with the output range and the project's end, the sounding part of
// each harmony voice of a clip, and the per-clip context handed to the
// clip-level stages. The records refer into the project they were resolved
// from, which must outlive them. [any-thread on a project nobody changes]

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

#include "codec/export_settings.hpp"
#include "engine/model/project.hpp"
#include "engine/render/clip_render_context.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"
#include "pcm/frame_range.hpp"
#include "pitch/harmony/harmony_voice.hpp"
#include "pitch/synthesis/synthesis_method.hpp"

namespace engine {

class EngineService;

// One sounding clip, in project track order, then clip order within its track.
struct TargetClip {
    std::reference_wrapper<const Track> track;
    std::reference_wrapper<const Clip> clip;
    std::reference_wrapper<const AudioAsset> asset;
    pcm::FrameRange placement;  // render-clock frames of the clip alone
    pcm::FrameRange extent;     // widened by the voice offsets when harmonies take part, else the placement
};

struct RenderTarget {
    std::vector<TargetClip> clips;
    pcm::FrameRange range;  // the output range, start below end
    // The largest extent end of every clip that passed the track and clip
    // filters, muted and unsoloed ones included.
    std::uint64_t project_end = 0;
    bool with_harmonies = false;
};

// The sounding part of one harmony voice of one clip.
struct VoiceSpan {
    // Frames from the voice's start (the clip's placement start moved by the
    // voice offset), from below to.
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    __int128 position = 0;  // render-clock frame where the span sounds, not below the output range start
    std::reference_wrapper<const pitch::VoiceSpec> voice;
};

// The clips of `request` that sound in its output range. InvalidInput errors,
// checked in this order: "select a corrected clip and an existing harmony
// voice" (a voice asked for outside a corrected, non-lead-only render of one
// clip that carries it); "unknown project track or clip"; "clip asset is
// absent"; "selected clip does not belong to the selected track"; "project
// render needs a nonempty output range" (also for a reversed range). Project:
// the placement's and extent's errors.
[[nodiscard]] std::expected<RenderTarget, EngineFault> resolve_render_target(const Project& project,
                                                                             const RenderRequest& request);

// The spans of `target`'s voices inside [range_start, range_end) at
// `render_rate`; none without harmonies. A requested voice sounds by its id
// alone; otherwise unmuted voices do, only the soloed ones when any voice of
// the clip is soloed. Errors: convert_voice_offset's.
[[nodiscard]] std::expected<std::vector<VoiceSpan>, EngineFault> select_voice_extent(
    const TargetClip& target, const RenderRequest& request, std::uint64_t range_start, std::uint64_t range_end,
    std::uint32_t render_rate, bool with_harmonies);

// `offset_frames` from `from_rate` to `to_rate`: the magnitude converted with
// halves rounding up, the sign put back (so halves round away from zero).
// Error: InvalidInput "harmony offset exceeds the mix clock" when the
// converted magnitude does not fit 64 bits (or a rate is 0).
[[nodiscard]] std::expected<__int128, EngineFault> convert_voice_offset(std::int64_t offset_frames,
                                                                        std::uint32_t from_rate,
                                                                        std::uint32_t to_rate);

// "td-psola-v1" for natural, "period-splice-v1" for classic.
std::shared_ptr<const pitch::SynthesisMethod> synthesis_method_for(codec::RenderEngine engine);

// The request's quality, else the project's.
codec::RenderQuality render_quality_of(const RenderRequest& request, const Project& project);

// The context of `target` in a render of `project` for `request`, with the
// clip's decoded take and the session's analysis of its asset (may be null).
// Error: Json when the clip's own notes cannot be digested.
[[nodiscard]] std::expected<ClipRenderContext, EngineFault> make_clip_render_context(
    const EngineService& engine, const Project& project, const RenderRequest& request, const TargetClip& target,
    std::shared_ptr<const pcm::AudioBuffer> decoded, std::shared_ptr<const AnalysisResult> analysis);

}  // namespace engine
