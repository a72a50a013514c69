#pragma once
// The engine's artefact caches: their floors and shared pool from the
// configured total, and the set of caches with the pool and the digest memo.

#include <cstdint>
#include <expected>
#include <memory>

#include "engine/cache/artifact_cache.hpp"
#include "engine/cache/artifact_key.hpp"
#include "engine/cache/digest_memo.hpp"
#include "engine/model/project.hpp"
#include "pitch/analysis/pitch_track.hpp"
#include "pitch/notes/note_sequence.hpp"
#include "pitch/notes/note_spectrum.hpp"
#include "pitch/synthesis/classic_renderer.hpp"
#include "pitch/synthesis/prepared_source.hpp"

namespace engine {

// Values defined with the stages that produce them.
struct LeadProfile;
struct LeadOrigin;
struct MixOrigin;
struct VoiceAttacks;
struct VoiceOrigin;
struct SourceAttacks;

// The two keys derived for one voice request.
struct VoiceInputKeys {
    ArtifactKey input;   // "melvane/voice-input-v3"
    ArtifactKey origin;  // "melvane/voice-origin-v1"
};
inline constexpr std::uint64_t kVoiceInputKeysCost = 64;

// Floors in bytes per cache and the pool they share above them. With
// B = c - c/4 and R = B - 2(B/3), all divisions rounding down, each floor is
// a quarter of the share shown; the pool is the rest of c, so the caches
// together never hold more than c.
struct CacheBudgets {
    std::uint64_t decoded_audio = 0;     // B/3
    std::uint64_t rendered_audio = 0;    // B/3 - B/6
    std::uint64_t prepared_sources = 0;  // R - (R/16 + R/4 + R/512)
    std::uint64_t lead_attacks = 0;      // R/4
    std::uint64_t voice_attacks = 0;     // R/16 - R/32
    std::uint64_t voice_origins = 0;     // B/6
    std::uint64_t attacks = 0;           // R/32
    std::uint64_t voice_inputs = 0;      // R/512
    std::uint64_t pitch_tracks = 0;      // c/20
    std::uint64_t note_sequences = 0;    // c/20
    std::uint64_t spectra = 0;           // c/20
    std::uint64_t pool = 0;              // c less every floor
    friend bool operator==(const CacheBudgets&, const CacheBudgets&) = default;
};

// [any-thread] The budgets for a total of `total_bytes` (any value, 0 included).
CacheBudgets cache_budgets(std::uint64_t total_bytes);

struct ArtifactCacheSet {
    explicit ArtifactCacheSet(const CacheBudgets& budgets)
        : pool(budgets.pool),
          decoded_audio(budgets.decoded_audio, pool),
          rendered_audio(budgets.rendered_audio, pool),
          prepared_sources(budgets.prepared_sources, pool),
          lead_attacks(budgets.lead_attacks, pool),
          voice_attacks(budgets.voice_attacks, pool),
          voice_origins(budgets.voice_origins, pool),
          attacks(budgets.attacks, pool),
          voice_inputs(budgets.voice_inputs, pool),
          lead_synthesis(0, pool),
          lead_origins(0, pool),
          mix_origins(0, pool) {}
    CachePool pool;  // shared by these caches and the engine's analysis caches

    PcmCache decoded_audio;                                 // "melvane/decode-v1"
    PcmCache rendered_audio;                                // "melvane/lead-v7", "melvane/voice-v4"
    ArtifactCache<pitch::PreparedSource> prepared_sources;  // "melvane/prepared-v2"
    ArtifactCache<LeadProfile> lead_attacks;                // "melvane/lead-attacks-v1"
    ArtifactCache<VoiceAttacks> voice_attacks;              // "melvane/voice-attacks-v1"
    ArtifactCache<VoiceOrigin> voice_origins;               // the "melvane/voice-origin-v1" key itself
    ArtifactCache<SourceAttacks> attacks;                   // "melvane/attacks-v1"
    ArtifactCache<VoiceInputKeys> voice_inputs;             // "melvane/voice-request-v1"
    // The synthesis statistics of a rendered lead, under its "melvane/lead-v7"
    // key; it has no floor of its own.
    ArtifactCache<pitch::SynthesisStats> lead_synthesis;
    // Each clip's last lead render and what it was rendered from, under
    // "melvane/lead-origin-v1"; no floor of its own either.
    ArtifactCache<LeadOrigin> lead_origins;
    // Each project range's last mix and the stems it was mixed from, under
    // "melvane/mix-origin-v1"; no floor of its own.
    ArtifactCache<MixOrigin> mix_origins;
    ContentDigestMemo memo;

    // Drops every entry put with `owner` from each of these caches.
    void erase_owned(const ArtifactKey& owner) const {
        decoded_audio.erase_owned(owner);
        rendered_audio.erase_owned(owner);
        prepared_sources.erase_owned(owner);
        lead_attacks.erase_owned(owner);
        voice_attacks.erase_owned(owner);
        voice_origins.erase_owned(owner);
        attacks.erase_owned(owner);
        voice_inputs.erase_owned(owner);
        lead_synthesis.erase_owned(owner);
        lead_origins.erase_owned(owner);
        mix_origins.erase_owned(owner);
    }
};

// [any-thread] The digests of the shared analysis record owned by `record`,
// whose pitch track and notes are `track` and `notes`: from the memo, or
// computed without its lock and remembered. An encoding failure is the
// engine's Json error and nothing is remembered.
[[nodiscard]] std::expected<ContentDigests, EngineFault> memoize_content_digests(
    const ArtifactCacheSet& caches, const std::shared_ptr<const void>& record, const pitch::PitchTrack& track,
    const pitch::NoteSequence& notes);
// The same for a shared analysis record of the session.
[[nodiscard]] std::expected<ContentDigests, EngineFault> memoize_content_digests(
    const ArtifactCacheSet& caches, const std::shared_ptr<const AnalysisResult>& record);

}  // namespace engine
