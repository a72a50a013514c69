/*
 * Produces an asset's pitch track and notes, reusing cached results where the key matches. The
 * source file is verified, the detector chosen and the key formed before the lookup; a miss
 * decodes the audio, runs the detector and stores the track. Notes are then derived from the
 * track, and the file is verified once more before the result is returned. Progress goes through
 * one of three forms, silent, import or re-analysis, which differ in what they post when there is
 * no measurable total.
 */
#include "engine/analysis/asset_analysis.hpp"

#include <algorithm>
#include <utility>

#include "engine/analysis/neural_detector.hpp"
#include "engine/analysis/note_stage.hpp"
#include "engine/cache/artifact_cache.hpp"
#include "engine/cache/artifact_key.hpp"
#include "engine/import/audio_import.hpp"
#include "engine/project/source_link.hpp"
#include "engine/render/pooled_conversion.hpp"
#include "engine/service/engine_service.hpp"
#include "pitch/analysis/yin_detector.hpp"
#include "overloaded.hpp"
#include "platform/process_memory.hpp"

namespace engine {

namespace {

// The callers rule out a total of zero, which would give no usable fraction. 30 of 120 gives 0.25.
float fraction_of(std::uint64_t done, std::uint64_t total) {
    return static_cast<float>(done) / static_cast<float>(total);
}

using detail::Overloaded;

// What `detect` is given for the instance: nothing, or a post per call.
pitch::ProgressCallback detection_adapter(const AnalysisProgress& progress) {
    return std::visit(
        Overloaded{
            [](const AnalysisProgress::Silent&) { return pitch::ProgressCallback{}; },
            [](const AnalysisProgress::TakeImport& p) {
                // The sink's reference is copied into the callback, so the callback does not
                // depend on `progress` staying alive, but the sink itself must outlive the
                // detection.
                return pitch::ProgressCallback{[sink = p.sink](std::uint64_t done, std::uint64_t total) {
                    if (total != 0) sink.get().post_job_progress(kPitchAnalysisPhase, fraction_of(done, total));
                }};
            },
            [](const AnalysisProgress::Reanalysis& p) {
                return pitch::ProgressCallback{[sink = p.sink](std::uint64_t done, std::uint64_t total) {
                    // With no total to measure against, a re-analysis posts one half, where an
                    // import posts nothing.
                    sink.get().post_job_progress(kPitchAnalysisPhase, total == 0 ? 0.5f : fraction_of(done, total));
                }};
            },
        },
        progress.kind);
}

// The instance's report of a track found in the cache.
void report_cache_hit(const AnalysisProgress& progress, const pitch::PitchTrack& track) {
    // A hit runs no detector and so gets no callbacks; this report stands in for them. A track
    // without frames is treated like a total of zero during detection: silence for an import, one
    // half for a re-analysis.
    const bool has_frames = !track.frames.empty();
    std::visit(Overloaded{
                   [](const AnalysisProgress::Silent&) {},
                   [&](const AnalysisProgress::TakeImport& p) {
                       if (has_frames) p.sink.get().post_job_progress(kPitchAnalysisPhase, 1.0f);
                   },
                   [&](const AnalysisProgress::Reanalysis& p) {
                       p.sink.get().post_job_progress(kPitchAnalysisPhase, has_frames ? 1.0f : 0.5f);
                   },
               },
               progress.kind);
}

std::expected<void, EngineFault> verify_linked_source(const Project& project, const AssetId& asset,
                                                      const concurrency::CancelToken& token) {
    auto verified = verify_asset_source(project, asset, token);
    if (verified) return {};
    // A cancelled check ends the job as cancelled, so that no caller retries it.
    if (std::holds_alternative<SessionError::Cancelled>(verified.error().value)) {
        return std::unexpected(EngineFault::cancelled());
    }
    return std::unexpected(to_engine_fault(std::move(verified.error())));
}

}  // namespace

// Charges the vector's capacity rather than its size, since the unused part is allocated as well.
std::uint64_t pitch_track_cost(const pitch::PitchTrack& track) { return saturating_cost(56, track.frames.capacity()); }

std::expected<AnalysisResult, EngineFault> analyze_asset_pitch_cached(
    const EngineService& engine, const Project& project, const AssetId& asset_id,
    const PitchAnalysisSettings& settings, const pitch::NoteSegmentation& segmentation,
    const concurrency::CancelToken& token, const AnalysisProgress& progress) {
    // Refused before the thresholds enter the cache key or reach a detector.
    if (auto valid = pitch::validate_detection_thresholds(settings.thresholds); !valid) {
        return std::unexpected(EngineFault{EngineFault::Analysis{std::move(valid.error())}});
    }
    const auto found = std::ranges::find(project.assets, asset_id, &AudioAsset::id);
    if (found == project.assets.end()) return std::unexpected(EngineFault::invalid_input("unknown project asset"));
    const AudioAsset& asset = *found;
    // Comes before the lookup, so a cached track is not returned for a file that no longer passes
    // the check.
    if (auto verified = verify_linked_source(project, asset_id, token); !verified) {
        return std::unexpected(std::move(verified.error()));
    }

    // The detector's kind is part of the key, so it is chosen before any lookup.
    const auto detector = select_pitch_detector(engine, settings.use_yin);
    if (!detector) return std::unexpected(detector.error());
    // The segmentation is not part of this key. Two requests that differ only in segmentation
    // share one pitch track and part ways at the note stage.
    const auto key = digest_pitch_key(asset, (*detector)->kind(), settings.thresholds);
    if (!key) return std::unexpected(key.error());

    std::shared_ptr<const pitch::PitchTrack> track = engine.pitch_tracks().get(*key);
    if (track != nullptr) {
        report_cache_hit(progress, *track);
    } else {
        // The audio is decoded only on a miss of the pitch track at this point, as a hit already
        // holds what the detector would produce.
        const auto pcm = decode_asset_cached(engine, project, asset, token);
        if (!pcm) return std::unexpected(pcm.error());
        auto detected = (*detector)->detect(**pcm, settings.thresholds, token, detection_adapter(progress),
                                            render_pool_conversion(&engine.render_pool()));
        // The detection's working memory is freed by now: hand it back.
        platform::release_free_memory();
        // Tested after the memory is handed back, so a failed or cancelled detection releases it
        // too.
        if (!detected) return std::unexpected(to_engine_fault(std::move(detected.error())));
        track = std::make_shared<const pitch::PitchTrack>(*std::move(detected));
        // Only a successful detection gets here, so failures are not cached. The owner is derived
        // from the asset's fingerprint, which ties the entry to the file's content identity.
        engine.pitch_tracks().put(*key, track, pitch_track_cost(*track), asset_cache_owner(asset.fingerprint));
    }

    // Takes the pitch key together with the segmentation, so the notes are tied to the track they
    // were made from.
    const auto notes = analyze_notes_cached(*key, segmentation, {engine, project, asset, token, {}, track});
    if (!notes) return std::unexpected(notes.error());
    // A file changed while the analysis ran fails the request, cached or not.
    if (auto verified = verify_linked_source(project, asset_id, token); !verified) {
        return std::unexpected(std::move(verified.error()));
    }
    // The track and the notes are copied into the result, so a caller can change its analysis
    // without altering the shared cached records.
    return AnalysisResult{asset_id, asset.fingerprint, *track, **notes};
}

// Any nonzero `use_yin` gives a new YIN detector and leaves the neural one alone. Zero asks for
// the neural detector and passes on its opening failure; falling back to YIN is left to the
// caller.
std::expected<std::shared_ptr<const pitch::PitchDetector>, EngineFault> select_pitch_detector(
    const EngineService& engine, std::uint8_t use_yin) {
    if (use_yin != 0) return std::make_shared<const pitch::YinDetector>();
    // Opening is handed over as a callback that uses the engine's configuration; its error comes
    // back through `neural`.
    auto neural = engine.detectors().neural(
        [&]() -> std::expected<std::shared_ptr<pitch::PitchDetector>, EngineFault> {
            auto opened = open_swift_f0_detector(engine.config());
            if (!opened) return std::unexpected(std::move(opened.error()));
            return std::shared_ptr<pitch::PitchDetector>(*std::move(opened));
        });
    if (!neural) return std::unexpected(std::move(neural.error()));
    return std::shared_ptr<const pitch::PitchDetector>(*std::move(neural));
}

bool is_onnx_runtime_available(const EngineService& engine) {
    // An answer already known, true or false, is used as it is; the runtime is searched for only
    // when there is none. A true result says the runtime was found, not that a detector opens with
    // it.
    if (const std::optional<bool> found = engine.detectors().runtime_found()) return *found;
    return locate_onnx_runtime(engine).has_value();
}

}  // namespace engine
