/*
 * Turns one span of a harmony voice into a mix stem: PCM plus fader, pan and offset. The entry
 * point render_clip_window resolves cache keys, takes finished PCM from the rendered_audio cache
 * when present, and otherwise lets render_span_pcm plan the windows, synthesize and store the
 * result. Keys come in stages: a request digest finds the input digest, which together with the
 * clip's time map, transient mode, render rate and frame range gives the audio key. Track gain and
 * pan are applied after that lookup and take no part in the keys. Once the token is cancelled, the
 * puts made here are skipped.
 */
#include "engine/render/voice_render.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <variant>

#include "engine/render/clip_range.hpp"
#include "engine/render/clip_window.hpp"
#include "engine/render/prepared_clip_source.hpp"
#include "engine/render/voice_origin.hpp"
#include "engine/render/voice_stems.hpp"
#include "engine/service/engine_service.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/harmony/harmony_stem.hpp"

namespace engine {
namespace {

// Largest fader a stem carries; render_clip_window moves the excess above it into the samples
// themselves.
constexpr float kMaxFader = 16.0f;

// A reversed range counts as 0 frames instead of wrapping around to a huge unsigned length.
std::uint64_t span_length(pcm::FrameRange r) { return r.end >= r.start ? r.end - r.start : 0; }

// The frames the span's windows and voice region need, x channels x 4 bytes.
std::expected<void, EngineFault> guard_windows(const VoiceWindows& w, const ClipRenderContext& context,
                                               const EngineService& engine) {
    // Takes the largest of the stages, not their sum: a region of 5000 frames with a widest window
    // of 8000 is checked as 8000 frames. Without decoded audio the check assumes one channel.
    std::uint64_t frames = span_length(w.region);
    for (const ClipWindowPlan* plan : {&w.voice, &w.clip}) {
        frames =
            std::max({frames, span_length(plan->render_span), span_length(plan->source_span), plan->output_frames});
    }
    const std::uint64_t channels = context.decoded != nullptr ? layout_channels(*context.decoded) : 1;
    return guard_pcm_bytes(frames, channels, engine.config().pcm_import_limit_bytes);
}

// Rejects a reversed clip source span before guard_windows sees it, since span_length would
// measure such a span as empty and let it pass the size limit. A fault already in the argument
// passes through unchanged.
std::expected<VoiceWindows, EngineFault> checked_windows(std::expected<VoiceWindows, EngineFault> windows) {
    if (windows && windows->clip.source_span.start > windows->clip.source_span.end) {
        return std::unexpected(EngineFault::invalid_input("ordered clip window"));
    }
    return windows;
}

// The span's PCM at the render rate, before mixing.
std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> render_span_pcm(
    const EngineService& engine, const ClipRenderContext& context, const AudioAsset& asset, const VoiceInputs& inputs,
    const VoiceSpan& span, const ArtifactKey& voice_key, const concurrency::CancelToken& cancel) {
    const ArtifactCacheSet& caches = engine.caches();
    const std::shared_ptr<const AnalysisResult>& analysis = context.analysis;
    // The plan is null when prepare_voice_inputs_cached answered from its cache, because that
    // cache holds digests and no plan. It is rebuilt here, so the planning cost falls only on
    // spans whose audio is missing.
    std::shared_ptr<const pitch::VoicePlan> plan = inputs.plan;
    if (plan == nullptr) {
        auto planned = plan_voice(context, *analysis, span.voice.get(), cancel);
        if (!planned) return std::unexpected(std::move(planned.error()));
        plan = std::make_shared<const pitch::VoicePlan>(std::move(*planned));
    }

    // Wraps the PCM for sharing and caches it under voice_key, owned by the asset. After a cancel
    // the audio is still returned but not cached, so an interrupted run cannot leave its output
    // behind for later requests.
    const auto store = [&](pcm::AudioBuffer audio) {
        auto shared = std::make_shared<const pcm::AudioBuffer>(std::move(audio));
        if (!cancel.is_cancelled()) {
            store_cached_pcm(caches.rendered_audio, voice_key, shared, asset_cache_owner(asset.fingerprint));
        }
        return shared;
    };

    const bool clip_warped = !resample::time_map_is_identity(context.clip.time_map);
    std::optional<VoiceAttacks> voice_attacks;
    std::optional<VoiceAudioWindow> kept;
    // Attack positions are worked out up front only when the transient mode is not Recording and
    // at least one of the two time maps really warps. Otherwise voice_attacks stays empty and the
    // window planner gets an AttackSource instead.
    if (context.clip.voice_warp_transients != WarpTransients::Recording &&
        (clip_warped || !resample::time_map_is_identity(plan->time_map))) {
        auto attacks_key = digest_voice_attacks_key(inputs.input_digest, clip_warped);
        if (!attacks_key) return std::unexpected(std::move(attacks_key.error()));
        if (auto hit = caches.voice_attacks.get(*attacks_key)) {
            voice_attacks = *hit;
        } else {
            // Everything in this branch works on the whole clip, not just the span, so the size
            // check uses the longer of the recording and the voice's warped length. With 48000
            // decoded frames and a map ending at 60000, 60000 frames are checked before the costly
            // preparation begins.
            const std::uint64_t frames =
                std::max(context.decoded->frame_count(), resample::time_map_render_end(plan->time_map));
            if (auto guard =
                    guard_pcm_bytes(frames, layout_channels(*context.decoded), engine.config().pcm_import_limit_bytes);
                !guard) {
                return std::unexpected(std::move(guard.error()));
            }
            auto prepared = prepare_clip_source_cached(engine, context.decoded, asset, analysis, std::nullopt, cancel);
            if (!prepared) return std::unexpected(std::move(prepared.error()));
            // A zero budget turns origins off: none is looked up, and derive_voice_origin is told
            // that they are not in use.
            const bool origins_in_use = caches.voice_origins.budget() > 0;
            std::optional<StaleOrigin> stale;
            if (origins_in_use) {
                // The origin key covers the clip and voice ids but not the plan, so a hit may stem
                // from an earlier plan of the same voice. Comparing both plans over the whole
                // curve yields the regions that changed, and the origin is used only together with
                // that list.
                if (auto origin = caches.voice_origins.get(inputs.origin_digest)) {
                    const pitch::VoiceRenderWindow whole{*(*prepared)->source.curve};
                    auto dirty = pitch::changed_voice_regions(*plan, *origin->plan, whole);
                    if (!dirty) return std::unexpected(to_engine_fault(std::move(dirty.error())));
                    stale = StaleOrigin{std::move(origin), std::move(*dirty)};
                    // A range preview first tries to get its windows from the old origin. On
                    // success it renders just those windows and returns, skipping the derivation
                    // and the attack and origin puts below. An empty result is no error: control
                    // falls through to the full derivation, which still receives the stale origin.
                    if (context.range_preview) {
                        auto rewindowed = rewindow_voice_origin(*stale->origin, context, *plan, span.from, span.to,
                                                                stale->dirty, cancel);
                        if (!rewindowed) return std::unexpected(std::move(rewindowed.error()));
                        if (*rewindowed) {
                            if (auto guard = guard_windows(**rewindowed, context, engine); !guard) {
                                return std::unexpected(std::move(guard.error()));
                            }
                            auto audio = render_voice_window(**rewindowed, context, **prepared, *plan, cancel);
                            if (!audio) return std::unexpected(std::move(audio.error()));
                            return store(std::move(*audio));
                        }
                    }
                }
            }
            auto derived =
                derive_voice_origin(context, **prepared, plan, origins_in_use, stale ? &*stale : nullptr, cancel);
            if (!derived) return std::unexpected(std::move(derived.error()));
            if (!cancel.is_cancelled()) {
                // Copies the attacks for the cache, because the originals are moved into
                // voice_attacks a few lines further down.
                auto shared = std::make_shared<const VoiceAttacks>(derived->attacks);
                const ArtifactKey owner = asset_cache_owner(asset.fingerprint);
                caches.voice_attacks.put(*attacks_key, shared, voice_attacks_cost(*shared), owner);
                if (derived->origin != nullptr) {
                    caches.voice_origins.put(inputs.origin_digest, derived->origin, voice_origin_cost(*derived->origin),
                                             owner);
                }
            }
            voice_attacks = std::move(derived->attacks);
            // Audio that the derivation produced along the way, if any; it may spare a second
            // synthesis once the windows are known.
            kept = std::move(derived->audio);
        }
    }

    // Both branches below overwrite this; the cancelled fault is just a starting value.
    std::expected<VoiceWindows, EngineFault> windows = std::unexpected(EngineFault::cancelled());
    if (voice_attacks) {
        windows = checked_windows(plan_voice_windows(context, *plan, span.from, span.to, *voice_attacks, cancel));
    } else {
        AttackSource source;
        source.caches = &caches;
        source.asset = &asset;
        source.decoded = context.decoded;
        windows = checked_windows(plan_voice_windows(context, *plan, span.from, span.to, source, cancel));
    }
    if (!windows) return std::unexpected(std::move(windows.error()));
    if (auto guard = guard_windows(*windows, context, engine); !guard) return std::unexpected(std::move(guard.error()));

    if (kept) {
        // The kept audio sits either on the clip timeline, where the voice's own warp is already
        // applied, or before that warp. This decides which span must be covered and which steps
        // remain: the clip window alone, or the voice window followed by the clip window.
        const pcm::FrameRange needed = kept->on_clip_timeline ? windows->clip.source_span : windows->voice.source_span;
        // Usable only if it covers the needed span completely. Kept frames 0 to 48000 serve a need
        // of 12000 to 24000 through a cut, while a need ending at 50000 falls through to a fresh
        // render.
        if (kept->start <= needed.start && needed.end <= kept->end) {
            auto whole = std::make_shared<const pcm::AudioBuffer>(std::move(kept->pcm));
            auto cut = select_pcm_window(whole, kept->start, needed.start, needed.end);
            if (!cut) return std::unexpected(std::move(cut.error()));
            auto built = kept->on_clip_timeline
                             ? build_clip_window(windows->clip, std::move(*cut), context.clip.time_map,
                                                 context.render_pool, cancel)
                             : build_voice_windows(*windows, context, *plan, std::move(*cut), cancel);
            if (!built) return std::unexpected(std::move(built.error()));
            return store(std::move(*built));
        }
    }
    // Unlike the whole-clip preparation above, this asks for the planned region only, so it has to
    // come after the windows are known and checked.
    auto prepared = prepare_clip_source_cached(engine, context.decoded, asset, analysis, windows->region, cancel);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    auto audio = render_voice_window(*windows, context, **prepared, *plan, cancel);
    if (!audio) return std::unexpected(std::move(audio.error()));
    return store(std::move(*audio));
}

}  // namespace

std::expected<pcm::AudioBuffer, EngineFault> scale_pcm_gain(const pcm::AudioBuffer& buffer, float gain) {
    auto scaled = pcm::apply_buffer_gain(buffer, gain);
    if (!scaled) return std::unexpected(to_engine_fault(scaled.error()));
    return std::move(*scaled);
}

std::expected<ArtifactKey, EngineFault> digest_voice_request(const ContentDigests& digests,
                                                             const AssetFingerprint& fingerprint,
                                                             const ClipRenderContext& context,
                                                             const pitch::VoiceSpec& voice) {
    // Notes edited on the clip replace the digest of the analyzed notes, so that editing them
    // leads to a different request key. The copy leaves the caller's digests untouched.
    ContentDigests keyed = digests;
    if (context.notes_digest) keyed.notes = *context.notes_digest;
    return digest_voice_request_key(fingerprint, context.clip.id, keyed, voice, context.engine, context.quality,
                                    context.concert_pitch);
}

std::expected<pitch::VoicePlan, EngineFault> plan_voice(const ClipRenderContext& context,
                                                        const AnalysisResult& analysis, const pitch::VoiceSpec& voice,
                                                        const concurrency::CancelToken& cancel) {
    auto points = pitch::collect_pitch_points(analysis.pitch_track);
    if (!points) return std::unexpected(to_engine_fault(std::move(points.error())));
    // The clip's own notes win over the analyzed ones whenever they are set, while the pitch
    // points come from the analysis in either case.
    const pitch::NoteSequence& lead = context.clip.notes ? *context.clip.notes : analysis.notes;
    auto plan = pitch::plan_harmony_voices(voice, lead, *points, context.concert_pitch, cancel);
    if (!plan) return std::unexpected(to_engine_fault(std::move(plan.error())));
    return std::move(*plan);
}

// Looks up the voice's digests by request and plans the voice only on a miss. The input digest is
// taken over the finished plan, which is why the request digest is needed as a cheaper first key.
// Callers must expect a null plan after a hit; after a miss the plan is handed over so that it
// need not be built twice.
std::expected<VoiceInputs, EngineFault> prepare_voice_inputs_cached(
    const ArtifactCacheSet& caches, const AssetFingerprint& fingerprint, const ClipRenderContext& context,
    const std::shared_ptr<const AnalysisResult>& analysis, const pitch::VoiceSpec& voice,
    const concurrency::CancelToken& cancel) {
    auto digests = memoize_content_digests(caches, analysis);
    if (!digests) return std::unexpected(std::move(digests.error()));
    auto request = digest_voice_request(*digests, fingerprint, context, voice);
    if (!request) return std::unexpected(std::move(request.error()));
    if (auto hit = caches.voice_inputs.get(*request)) return VoiceInputs{hit->input, hit->origin, nullptr};

    auto plan = plan_voice(context, *analysis, voice, cancel);
    if (!plan) return std::unexpected(std::move(plan.error()));
    auto input = digest_voice_input_key(fingerprint, digests->pitch, context.engine, context.quality, *plan);
    if (!input) return std::unexpected(std::move(input.error()));
    // Built from the clip and voice ids instead of the plan, so it stays the same when the voice
    // is replanned, and the earlier origin can still be found.
    auto origin = digest_voice_origin_key(fingerprint, digests->pitch, context.engine, context.quality, context.clip.id,
                                          voice.id);
    if (!origin) return std::unexpected(std::move(origin.error()));
    if (!cancel.is_cancelled()) {
        caches.voice_inputs.put(*request, std::make_shared<const VoiceInputKeys>(VoiceInputKeys{*input, *origin}),
                                kVoiceInputKeysCost, asset_cache_owner(fingerprint));
    }
    return VoiceInputs{*input, *origin, std::make_shared<const pitch::VoicePlan>(std::move(*plan))};
}

// Tells whether the span's audio can be had without rendering, and does no planning to find out.
// False therefore also covers the case where the voice's input digests are not cached, even if
// matching audio happens to exist. A failed digest is a fault, not false.
std::expected<bool, EngineFault> render_voice_cached(const ArtifactCacheSet& caches,
                                                     const AssetFingerprint& fingerprint,
                                                     const ClipRenderContext& context,
                                                     const std::shared_ptr<const AnalysisResult>& analysis,
                                                     const pitch::VoiceSpec& voice, std::uint64_t from,
                                                     std::uint64_t to) {
    if (analysis == nullptr) return false;
    auto digests = memoize_content_digests(caches, analysis);
    if (!digests) return std::unexpected(std::move(digests.error()));
    auto request = digest_voice_request(*digests, fingerprint, context, voice);
    if (!request) return std::unexpected(std::move(request.error()));
    const auto inputs = caches.voice_inputs.get(*request);
    if (inputs == nullptr) return false;
    // Must be built from the same parts as the key in render_clip_window, or this check would
    // answer for different audio than the render looks up.
    auto key = digest_voice_key(inputs->input, context.clip.time_map, context.clip.voice_warp_transients,
                                context.render_rate, {from, to});
    if (!key) return std::unexpected(std::move(key.error()));
    return caches.rendered_audio.get(*key) != nullptr;
}

std::expected<mix::MixStem, EngineFault> render_clip_window(const EngineService& engine,
                                                            const ClipRenderContext& context, const AudioAsset& asset,
                                                            const VoiceSpan& span, TrackMix track,
                                                            const concurrency::CancelToken& cancel) {
    // Both pointers are checked first because the steps below dereference the analysis and the
    // decoded audio without testing them again.
    if (context.analysis == nullptr) {
        return std::unexpected(EngineFault::invalid_input("analyze the clip asset before rendering harmonies"));
    }
    if (context.decoded == nullptr) return std::unexpected(to_engine_fault(pcm::PcmError::InvalidFormat));
    const pitch::VoiceSpec& voice = span.voice.get();
    auto inputs =
        prepare_voice_inputs_cached(engine.caches(), asset.fingerprint, context, context.analysis, voice, cancel);
    if (!inputs) return std::unexpected(std::move(inputs.error()));
    auto key = digest_voice_key(inputs->input_digest, context.clip.time_map, context.clip.voice_warp_transients,
                                context.render_rate, {span.from, span.to});
    if (!key) return std::unexpected(std::move(key.error()));

    std::shared_ptr<const pcm::AudioBuffer> audio = engine.caches().rendered_audio.get(*key);
    if (audio == nullptr) {
        auto rendered = render_span_pcm(engine, context, asset, *inputs, span, *key, cancel);
        if (!rendered) return std::unexpected(std::move(rendered.error()));
        audio = std::move(*rendered);
    }

    const float fader = voice.settings.mix.gain * track.gain;
    mix::MixStem stem;
    stem.fader = fader;
    // Splits a large fader so that the product stays the same. The factor 0.0625 is 1/16: a fader
    // of 40 scales the samples by 2.5 and leaves 16 on the stem. Scaling makes a new buffer, since
    // the current one may be shared with the cache.
    if (fader > kMaxFader) {
        auto scaled = scale_pcm_gain(*audio, fader * 0.0625f);
        if (!scaled) return std::unexpected(std::move(scaled.error()));
        audio = std::make_shared<const pcm::AudioBuffer>(std::move(*scaled));
        stem.fader = kMaxFader;
    }
    stem.audio = std::move(audio);
    // Voice and track pan add up and are limited to the stereo range, so 0.7 plus 0.6 gives 1.0.
    stem.pan = std::clamp(voice.settings.mix.pan + track.pan, -1.0f, 1.0f);
    auto position = to_signed_mix_position(span.position);
    if (!position) return std::unexpected(std::move(position.error()));
    stem.offset_frames = *position;
    return stem;
}

}  // namespace engine
