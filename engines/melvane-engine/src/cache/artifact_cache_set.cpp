#include "engine/cache/artifact_cache_set.hpp"

#include <utility>

namespace engine {

CacheBudgets cache_budgets(std::uint64_t c) {
    const std::uint64_t b = c - c / 4;
    const std::uint64_t r = b - 2 * (b / 3);
    CacheBudgets budgets;
    budgets.decoded_audio = b / 3;
    budgets.rendered_audio = b / 3 - b / 6;
    budgets.prepared_sources = r - (r / 16 + r / 4 + r / 512);
    budgets.lead_attacks = r / 4;
    budgets.voice_attacks = r / 16 - r / 32;
    budgets.voice_origins = b / 6;
    budgets.attacks = r / 32;
    budgets.voice_inputs = r / 512;
    budgets.pitch_tracks = c / 20;
    budgets.note_sequences = c / 20;
    budgets.spectra = c / 20;
    return budgets;
}

std::expected<ContentDigests, EngineFault> memoize_content_digests(const ArtifactCacheSet& caches,
                                                                   const std::shared_ptr<const void>& record,
                                                                   const pitch::PitchTrack& track,
                                                                   const pitch::NoteSequence& notes) {
    if (auto known = caches.memo.find(record)) return *known;
    auto pitch = digest_pitch_track(track);
    if (!pitch) return std::unexpected(std::move(pitch.error()));
    auto serialized = digest_serialized_notes(notes);
    if (!serialized) return std::unexpected(std::move(serialized.error()));
    const ContentDigests digests{*pitch, *serialized};
    caches.memo.remember(record, digests);
    return digests;
}

}  // namespace engine
