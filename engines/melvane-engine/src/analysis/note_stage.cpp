/*
 * Turns a pitch track and decoded audio into notes, for a whole asset or for one region, and
 * shares the results through the engine's caches. Both cached entry points go through
 * cached_notes, which gets the key and the computation as callables and runs them only when
 * needed. The whole-asset path has a second cached layer, the note spectrum, so that audio is
 * decoded only when the spectrum is missing too. Errors return to the caller and are not cached.
 */
#include "engine/analysis/note_stage.hpp"

#include <utility>

#include "engine/cache/artifact_cache.hpp"
#include "engine/cache/artifact_cache_set.hpp"
#include "engine/service/engine_service.hpp"
#include "pitch/notes/note_spectrum.hpp"

namespace engine {

namespace {

using SharedNotes = std::shared_ptr<const pitch::NoteSequence>;

// The cached step: compute directly under a budget of 0; otherwise look the
// key up, compute on a miss and insert the success.
template <class MakeKey, class Compute>
std::expected<SharedNotes, EngineFault> cached_notes(const ArtifactCache<pitch::NoteSequence>& cache,
                                                     const AudioAsset& asset, MakeKey&& make_key, Compute&& compute) {
    // Without a budget the key is not even made, so its digesting costs nothing and cannot fail
    // the request.
    if (cache.budget() == 0) {
        auto notes = compute();
        if (!notes) return std::unexpected(std::move(notes.error()));
        return std::make_shared<const pitch::NoteSequence>(*std::move(notes));
    }
    const std::expected<ArtifactKey, EngineFault> key = make_key();
    // A key that cannot be made fails the request before any analysis starts.
    if (!key) return std::unexpected(key.error());
    if (auto cached = cache.get(*key)) return cached;
    auto notes = compute();
    if (!notes) return std::unexpected(std::move(notes.error()));
    auto shared = std::make_shared<const pitch::NoteSequence>(*std::move(notes));
    // The cache may refuse the value, for example for its cost or a closed owner. The caller still
    // gets the notes, because the shared pointer is returned either way.
    cache.put(*key, shared, note_sequence_cost(*shared), asset_cache_owner(asset.fingerprint));
    return shared;
}

std::expected<std::shared_ptr<const pitch::NoteSpectrum>, EngineFault> cached_spectrum(const ArtifactKey& pitch_key,
                                                                                       const NoteStepContext& context) {
    // The key depends on the pitch key alone. Two segmentations of the same pitch analysis
    // therefore share one spectrum, and only their notes are computed anew.
    const auto key = digest_spectrum_key(pitch_key);
    if (!key) return std::unexpected(key.error());
    const auto& cache = context.engine.spectra();
    if (auto cached = cache.get(*key)) return cached;
    auto pcm = decode_asset_cached(context.engine, context.project, context.asset, context.token, context.progress);
    if (!pcm) return std::unexpected(std::move(pcm.error()));
    auto spectrum = pitch::analyze_note_spectrum(*context.track, **pcm, context.token);
    if (!spectrum) return std::unexpected(to_engine_fault(std::move(spectrum.error())));
    auto shared = std::make_shared<const pitch::NoteSpectrum>(*std::move(spectrum));
    cache.put(*key, shared, note_spectrum_cost(*shared), asset_cache_owner(context.asset.fingerprint));
    return shared;
}

}  // namespace

std::uint64_t note_sequence_cost(const pitch::NoteSequence& notes) {
    // Adds a fixed 48 to the heap bytes, so even an empty sequence has a cost above zero;
    // CacheCore::put refuses a cost of 0.
    return saturating_add(48, pitch::note_sequence_heap_bytes(notes));
}

std::uint64_t note_spectrum_cost(const pitch::NoteSpectrum& spectrum) {
    // Counts four bytes for a flux value and one for a voiced flag: 1000 of both cost 5000.
    return saturating_add(saturating_cost(spectrum.flux.size(), 4), spectrum.voiced.size());
}

std::expected<SharedNotes, EngineFault> analyze_notes_cached(const ArtifactKey& pitch_key,
                                                             const pitch::NoteSegmentation& segmentation,
                                                             const NoteStepContext& context) {
    // The outer lookup is by pitch key and segmentation. On a miss the inner one looks for the
    // spectrum, which may still be cached from another segmentation.
    return cached_notes(
        context.engine.note_sequences(), context.asset, [&] { return digest_notes_key(pitch_key, segmentation); },
        [&]() -> std::expected<pitch::NoteSequence, EngineFault> {
            auto spectrum = cached_spectrum(pitch_key, context);
            if (!spectrum) return std::unexpected(std::move(spectrum.error()));
            auto notes = pitch::analyze_notes(*context.track, **spectrum, std::nullopt, segmentation, context.token);
            if (!notes) return std::unexpected(to_engine_fault(std::move(notes.error())));
            return *std::move(notes);
        });
}

std::expected<pitch::NoteSequence, EngineFault> analyze_note_region(
    const EngineService& engine, const Project& project, const AudioAsset& asset, const concurrency::CancelToken& token,
    const std::shared_ptr<const AnalysisResult>& analysis, pcm::FrameRange region,
    const pitch::NoteSegmentation& segmentation) {
    // Computes without looking at the note cache. The analysis pointer is dereferenced unchecked,
    // so it must not be null.
    auto pcm = decode_asset_cached(engine, project, asset, token);
    if (!pcm) return std::unexpected(std::move(pcm.error()));
    auto notes = pitch::analyze_notes_in_selection(analysis->pitch_track, pcm->get(), region, segmentation, token);
    // The analysis above works on a raw pointer into this buffer, so the reference may be dropped
    // only now.
    pcm->reset();
    if (!notes) return std::unexpected(to_engine_fault(std::move(notes.error())));
    return *std::move(notes);
}

std::expected<SharedNotes, EngineFault> analyze_note_region_cached(
    const EngineService& engine, const Project& project, const AudioAsset& asset, const concurrency::CancelToken& token,
    const std::shared_ptr<const AnalysisResult>& analysis, pcm::FrameRange region,
    const pitch::NoteSegmentation& segmentation) {
    return cached_notes(
        engine.note_sequences(), asset,
        [&]() -> std::expected<ArtifactKey, EngineFault> {
            // Keys the region by the content of the pitch track, not by the settings that produced
            // it. The memo avoids digesting the same analysis record for every region.
            const auto digests = memoize_content_digests(engine.caches(), analysis);
            if (!digests) return std::unexpected(digests.error());
            return digest_note_region_key(asset.fingerprint, digests->pitch, region, segmentation);
        },
        [&] { return analyze_note_region(engine, project, asset, token, analysis, region, segmentation); });
}

}  // namespace engine
