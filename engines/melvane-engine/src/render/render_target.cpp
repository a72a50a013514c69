/*
 * Turns a render request into the clips, frame range and voice spans to render, then gathers what
 * one clip's render needs. Resolving checks the request against the project, places each selected
 * clip on the render clock, settles the range and drops clips that are silent or outside it. Voice
 * spans are then cut per clip from its placement and the voice's offset. Targets refer back to the
 * project's tracks and assets, so the project must outlive them.
 */
#include "engine/render/render_target.hpp"

#include <algorithm>
#include <utility>

#include "engine/cache/artifact_key.hpp"
#include "engine/clip/clip_context.hpp"
#include "engine/clip/clip_placement.hpp"
#include "engine/service/engine_service.hpp"
#include "resample/offline_resample.hpp"

namespace engine {

namespace {

std::unexpected<EngineFault> refuse(const char* text) { return std::unexpected(EngineFault::invalid_input(text)); }

const Clip* find_clip(const Project& project, const ClipId& id) {
    for (const Track& track : project.tracks) {
        const auto clip = std::ranges::find(track.clips, id, &Clip::id);
        if (clip != track.clips.end()) return &*clip;
    }
    return nullptr;
}

bool carries_voice(const Clip& clip, std::uint64_t voice) {
    return std::ranges::any_of(clip.voices, [&](const pitch::VoiceSpec& v) { return v.id == voice; });
}

// Ranges are half-open, so [0, 100) and [100, 200) do not overlap.
bool overlaps(const pcm::FrameRange& a, const pcm::FrameRange& b) { return a.start < b.end && b.start < a.end; }

}  // namespace

std::expected<RenderTarget, EngineFault> resolve_render_target(const Project& project, const RenderRequest& request) {
    bool with_harmonies = request.corrected && !request.lead_only;
    // Voice 0 means that no single voice was asked for; other ids must exist on the selected clip.
    if (request.voice != 0) {
        const Clip* clip = request.clip ? find_clip(project, *request.clip) : nullptr;
        if (!request.corrected || request.lead_only || clip == nullptr || !carries_voice(*clip, request.voice)) {
            return refuse("select a corrected clip and an existing harmony voice");
        }
        with_harmonies = true;
    }
    if (request.track && std::ranges::find(project.tracks, *request.track, &Track::id) == project.tracks.end()) {
        return refuse("unknown project track or clip");
    }
    if (request.clip && find_clip(project, *request.clip) == nullptr) return refuse("unknown project track or clip");

    const auto track_selected = [&](const Track& track) { return !request.track || track.id == *request.track; };
    // Solo counts among the selected tracks alone, so a soloed track outside the selection does
    // not silence the one being rendered.
    const bool any_track_solo =
        std::ranges::any_of(project.tracks, [&](const Track& track) { return track_selected(track) && track.solo; });

    const std::uint32_t render_rate = project.render_settings.sample_rate;
    std::vector<TargetClip> considered;
    std::uint64_t project_end = 0;
    for (const Track& track : project.tracks) {
        if (!track_selected(track)) continue;
        for (const Clip& clip : track.clips) {
            if (request.clip && clip.id != *request.clip) continue;
            const auto asset = std::ranges::find(project.assets, clip.asset, &AudioAsset::id);
            if (asset == project.assets.end()) return refuse("clip asset is absent");
            const auto placement = place_clip_on_render_clock(clip, asset->sample_rate, render_rate);
            if (!placement) return std::unexpected(to_engine_fault(placement.error()));
            // The placement is where the lead lies; the extent may be widened for harmonies, and
            // range tests use it so that a voice reaching past the lead keeps its clip.
            pcm::FrameRange extent = *placement;
            if (with_harmonies) {
                const auto widened = compute_clip_extent(clip, asset->sample_rate, render_rate);
                if (!widened) return std::unexpected(to_engine_fault(widened.error()));
                extent = *widened;
            }
            // Taken before mute and solo are applied, so muting the last track does not shorten
            // the default range.
            project_end = std::max(project_end, extent.end);
            considered.push_back(TargetClip{track, clip, *asset, *placement, extent});
        }
    }
    // Both ids were found earlier, so an empty list here means that the clip sits on another
    // track.
    if (request.clip && considered.empty()) return refuse("selected clip does not belong to the selected track");

    const pcm::FrameRange range =
        request.range ? pcm::FrameRange{request.range->first, request.range->second} : pcm::FrameRange{0, project_end};
    // A reversed range is refused with an empty one: it keeps no clip, and its
    // length would wrap in every later stage.
    if (range.start >= range.end) return refuse("project render needs a nonempty output range");

    RenderTarget target{{}, range, project_end, with_harmonies};
    for (TargetClip& clip : considered) {
        const Track& track = clip.track;
        // A request for one voice is heard regardless of mute and solo. Otherwise mute wins over
        // solo: a track with both set is dropped, and it still counts as a solo that silences the
        // unsoloed tracks.
        const bool audible = request.voice != 0 || (!track.mute && (!any_track_solo || track.solo));
        if (audible && overlaps(clip.extent, range)) target.clips.push_back(std::move(clip));
    }
    return target;
}

// Gives each voice that takes part the piece of itself that falls inside the range, in frames
// counted from the voice's start. With a placement of 1000 to 5000, an offset of -200 at equal
// rates and a range of 900 to 2000, the voice runs from 800 to 4800 and its span is 100 to 1200,
// placed at 900.
std::expected<std::vector<VoiceSpan>, EngineFault> select_voice_extent(const TargetClip& target,
                                                                       const RenderRequest& request,
                                                                       std::uint64_t range_start,
                                                                       std::uint64_t range_end,
                                                                       std::uint32_t render_rate,
                                                                       bool with_harmonies) {
    std::vector<VoiceSpan> spans;
    if (!with_harmonies) return spans;
    const Clip& clip = target.clip;
    const bool any_voice_solo =
        std::ranges::any_of(clip.voices, [](const pitch::VoiceSpec& v) { return v.settings.mix.solo; });
    // The arithmetic is 128 bits wide because a negative offset can put a voice before frame 0,
    // and the sums could pass 64 bits.
    const __int128 length = static_cast<__int128>(target.placement.end) - target.placement.start;
    for (const pitch::VoiceSpec& voice : clip.voices) {
        // A voice asked for by id plays despite its mute; otherwise mute and solo work among the
        // clip's voices as they do among tracks.
        const bool takes_part = request.voice != 0
                                    ? voice.id == request.voice
                                    : !voice.settings.mix.mute && (!any_voice_solo || voice.settings.mix.solo);
        if (!takes_part) continue;
        const auto offset = convert_voice_offset(voice.settings.offset_frames, target.asset.get().sample_rate,
                                                 render_rate);
        if (!offset) return std::unexpected(offset.error());
        const __int128 voice_start = static_cast<__int128>(target.placement.start) + *offset;
        const __int128 voice_end = voice_start + length;
        const __int128 lo = std::max<__int128>(voice_start, range_start);
        const __int128 hi = std::min<__int128>(voice_end, range_end);
        // A voice that misses the range is left out without a fault.
        if (lo >= hi) continue;
        if (lo - voice_start > hi - voice_start) {
            return std::unexpected(EngineFault::invalid_input("overlap within voice extent"));
        }
        spans.push_back(VoiceSpan{static_cast<std::uint64_t>(lo - voice_start),
                                  static_cast<std::uint64_t>(hi - voice_start), lo, voice});
    }
    return spans;
}

// Converts the size of the offset and puts the sign back, so equal offsets in either direction
// move a voice equally far. From 44100 to 48000, -441 is converted as 441 to 480 and returned as
// -480. Negating in unsigned arithmetic avoids the overflow that the most negative value would
// cause.
std::expected<__int128, EngineFault> convert_voice_offset(std::int64_t offset_frames, std::uint32_t from_rate,
                                                          std::uint32_t to_rate) {
    // The magnitude, 2^63 for the most negative offset.
    const std::uint64_t magnitude =
        offset_frames < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(offset_frames)
                          : static_cast<std::uint64_t>(offset_frames);
    const auto converted = resample::converted_frame_count(from_rate, magnitude, to_rate);
    if (!converted) return refuse("harmony offset exceeds the mix clock");
    const __int128 value = *converted;
    return offset_frames < 0 ? -value : value;
}

// Every engine other than Classic gets the PSOLA method, so a new engine value lands there unless
// it is given a case.
std::shared_ptr<const pitch::SynthesisMethod> synthesis_method_for(codec::RenderEngine engine) {
    return engine == codec::RenderEngine::Classic ? pitch::period_splice_method() : pitch::td_psola_method();
}

codec::RenderQuality render_quality_of(const RenderRequest& request, const Project& project) {
    return request.quality.value_or(project.render_settings.quality);
}

std::expected<ClipRenderContext, EngineFault> make_clip_render_context(
    const EngineService& engine, const Project& project, const RenderRequest& request, const TargetClip& target,
    std::shared_ptr<const pcm::AudioBuffer> decoded, std::shared_ptr<const AnalysisResult> analysis) {
    const Clip& clip = target.clip;
    // Stays empty for a clip without notes; a failed digest stops the render instead of passing as
    // no notes.
    std::optional<json::Sha256Digest> notes_digest;
    if (clip.notes) {
        const auto digest = digest_serialized_notes(*clip.notes);
        if (!digest) return std::unexpected(digest.error());
        notes_digest = *digest;
    }
    const codec::RenderQuality quality = render_quality_of(request, project);
    // A range preview needs both an explicit range and Preview quality, where that quality may
    // come from the project's default. The pool pointer refers into the engine, which must outlive
    // this context.
    return ClipRenderContext{
        .concert_pitch = project.tuning.concert_pitch_hz,
        .tuning_rules = project.tuning.rules,
        .tuning_automatic = project.tuning.automatic,
        .render_rate = project.render_settings.sample_rate,
        .quality = quality,
        .engine = project.render_settings.engine,
        .decoded = std::move(decoded),
        .method = synthesis_method_for(project.render_settings.engine),
        .render_pool = &engine.render_pool(),
        .clip = clip,
        .clip_context = build_clip_context(project, target.track, clip),
        .analysis = std::move(analysis),
        .formant_settings = project.formant,
        .notes_digest = notes_digest,
        .range_preview = request.range.has_value() && quality == codec::RenderQuality::Preview,
        .corrected = request.corrected,
    };
}

}  // namespace engine
