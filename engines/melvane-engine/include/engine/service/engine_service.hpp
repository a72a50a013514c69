#pragma once
// The one engine object every operation takes. Built once by create_engine and
// shared by reference count between the UI thread, job threads and the audio
// command thread; read-only after construction, so it needs no outer lock.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include "engine/analysis/detector_registry.hpp"
#include "engine/cache/artifact_cache_set.hpp"
#include "engine/import/asset_importer.hpp"
#include "engine/import/held_decodes.hpp"
#include "engine/render/render_pool.hpp"
#include "engine/service/engine_config.hpp"
#include "engine/service/engine_fault.hpp"

namespace engine {

class EngineService;

// [any-thread] Creates the default importer, checks the configuration
// (validate_audio_resources: the resource group's text before the thread
// count's, as InvalidInput) and builds the engine around a copy of both.
// Opens no file, starts no thread, loads no library.
[[nodiscard]] std::expected<std::shared_ptr<const EngineService>, EngineFault> create_engine(EngineConfig config);

// [any-thread] Checks the configuration as create_engine does (a refusal
// releases `importer`), then builds the engine: the caches empty with their
// floors and shared pool from `artifact_cache_bytes`, an empty detector
// registry and the render pool record, whose workers are
// `available_parallelism` (none: unknown) capped at 6. The pool's threads start on the first parallel render. The
// two-argument form asks the platform for the available parallelism.
[[nodiscard]] std::expected<std::shared_ptr<const EngineService>, EngineFault> build_engine(
    EngineConfig config, std::shared_ptr<const AssetImporter> importer);
[[nodiscard]] std::expected<std::shared_ptr<const EngineService>, EngineFault> build_engine(
    EngineConfig config, std::shared_ptr<const AssetImporter> importer,
    std::optional<std::uint64_t> available_parallelism);

class EngineService {
public:
    EngineService(const EngineService&) = delete;
    EngineService& operator=(const EngineService&) = delete;

    // [any-thread] The configuration the engine was built with.
    const EngineConfig& config() const { return config_; }
    // [any-thread] The shared, thread-safe importer of audio files.
    const AssetImporter& importer() const { return *importer_; }
    // [any-thread] The neural detector, opened on first use.
    const DetectorRegistry& detectors() const { return detectors_; }
    // [any-thread] The eight caches of derived audio and render inputs, and the digest memo.
    const ArtifactCacheSet& caches() const { return caches_; }
    // [any-thread] The analysis caches: "project/pitch-v1", the note keys, "project/spectrum-v1".
    const ArtifactCache<pitch::PitchTrack>& pitch_tracks() const { return pitch_tracks_; }
    const ArtifactCache<pitch::NoteSequence>& note_sequences() const { return note_sequences_; }
    const ArtifactCache<pitch::NoteSpectrum>& spectra() const { return spectra_; }
    // [any-thread] The render pool record; its threads live as long as the engine.
    const RenderPool& render_pool() const { return render_pool_; }
    // [any-thread] The decoded takes that callers still hold.
    const HeldDecodes& held_decodes() const { return held_decodes_; }

private:
    friend std::expected<std::shared_ptr<const EngineService>, EngineFault> build_engine(
        EngineConfig config, std::shared_ptr<const AssetImporter> importer,
        std::optional<std::uint64_t> available_parallelism);

    EngineService(EngineConfig config, std::shared_ptr<const AssetImporter> importer, const CacheBudgets& budgets,
                  std::optional<std::uint64_t> available_parallelism)
        : config_(std::move(config)),
          importer_(std::move(importer)),
          caches_(budgets),
          pitch_tracks_(budgets.pitch_tracks, caches_.pool),
          note_sequences_(budgets.note_sequences, caches_.pool),
          spectra_(budgets.spectra, caches_.pool),
          render_pool_(available_parallelism, config_.pcm_import_limit_bytes) {}

    EngineConfig config_;
    std::shared_ptr<const AssetImporter> importer_;
    DetectorRegistry detectors_;
    ArtifactCacheSet caches_;
    ArtifactCache<pitch::PitchTrack> pitch_tracks_;
    ArtifactCache<pitch::NoteSequence> note_sequences_;
    ArtifactCache<pitch::NoteSpectrum> spectra_;
    RenderPool render_pool_;
    HeldDecodes held_decodes_;
};

// The pitch class 0..=11 of a MIDI note number: the remainder of division by
// 12, made non-negative (-1 gives 11, 60 gives 0).
constexpr std::uint8_t pitch_class_of_note(std::int16_t note) {
    return static_cast<std::uint8_t>(((note % 12) + 12) % 12);
}

}  // namespace engine
