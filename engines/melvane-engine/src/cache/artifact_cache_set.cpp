/*
 * Splits one cache capacity into a floor per cache and a common pool, and computes the content
 * digests of an analysis once per record. The two arrays in cache_budgets are parallel, so a floor
 * and its share must keep the same position.
 */
#include "engine/cache/artifact_cache_set.hpp"

#include <iterator>
#include <utility>

namespace engine {

CacheBudgets cache_budgets(std::uint64_t c) {
    const std::uint64_t b = c - c / 4;
    const std::uint64_t r = b - 2 * (b / 3);
    CacheBudgets budgets;
    std::uint64_t* const floors[] = {
        &budgets.decoded_audio, &budgets.rendered_audio, &budgets.prepared_sources, &budgets.lead_attacks,
        &budgets.voice_attacks, &budgets.voice_origins,  &budgets.attacks,          &budgets.voice_inputs,
        &budgets.pitch_tracks,  &budgets.note_sequences, &budgets.spectra,
    };
    // The first eight add up to b and the last three to at most 3c/20, so together they stay
    // within c. For c = 1200, b is 900 and r is 300; the quartered floors sum to 267 and leave 933
    // for the pool.
    const std::uint64_t shares[] = {
        b / 3,  b / 3 - b / 6, r - (r / 16 + r / 4 + r / 512), r / 4, r / 16 - r / 32, b / 6, r / 32, r / 512, c / 20,
        c / 20, c / 20,
    };
    std::uint64_t floored = 0;
    for (std::size_t i = 0; i < std::size(shares); ++i) {
        *floors[i] = shares[i] / 4;
        floored += *floors[i];
    }
    budgets.pool = c - floored;
    return budgets;
}

std::expected<ContentDigests, EngineFault> memoize_content_digests(const ArtifactCacheSet& caches,
                                                                   const std::shared_ptr<const void>& record,
                                                                   const pitch::PitchTrack& track,
                                                                   const pitch::NoteSequence& notes) {
    // The memo looks at the record pointer alone, so track and notes must belong to that record.
    // Failures are not remembered.
    if (auto known = caches.memo.find(record)) return *known;
    auto pitch = digest_pitch_track(track);
    if (!pitch) return std::unexpected(std::move(pitch.error()));
    auto serialized = digest_serialized_notes(notes);
    if (!serialized) return std::unexpected(std::move(serialized.error()));
    const ContentDigests digests{*pitch, *serialized};
    caches.memo.remember(record, digests);
    return digests;
}

std::expected<ContentDigests, EngineFault> memoize_content_digests(
    const ArtifactCacheSet& caches, const std::shared_ptr<const AnalysisResult>& record) {
    return memoize_content_digests(caches, record, record->pitch_track, record->notes);
}

}  // namespace engine
