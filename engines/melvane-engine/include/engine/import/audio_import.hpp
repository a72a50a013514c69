#pragma once
// From an audio file to what the engine works on: its description at import,
// and its whole PCM, decoded once and shared through the decoded-audio cache.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>

#include "codec/asset_decoder.hpp"
#include "engine/model/project.hpp"
#include "engine/service/engine_fault.hpp"
#include "pcm/audio_buffer.hpp"
#include "sync/cancel_token.hpp"

namespace engine {

class EngineService;

// [job-thread] Opens `path` through the engine's importer and returns an owned
// copy of its source description; no PCM is decoded and the file is closed
// before returning. Errors: the importer's fault unchanged.
[[nodiscard]] std::expected<codec::SourceDescription, EngineFault> import_audio_asset(
    const EngineService& engine, const std::filesystem::path& path);

// Field by field, every tag included. [any-thread]
bool same_source_description(const codec::SourceDescription& a, const codec::SourceDescription& b);

// Told the frames read so far after each decoded packet, on the calling thread.
using DecodeProgress = std::function<void(std::uint64_t frames)>;

// [job-thread] The decoded PCM of `asset`, shared and read-only. A hit of the
// decoded-audio cache, or a buffer of the same key that a caller still holds
// (held_decodes), reads nothing from disk. On a miss: the token (Cancelled),
// the linked file checked against the fingerprint (Project), read whole within
// `pcm_import_limit_bytes` (the importer's and the read's faults), checked a
// second time (Project), compared with the saved rate, channel count and frame
// count (InvalidInput "decoded asset differs from its saved PCM geometry"),
// then cached. A failure caches nothing.
[[nodiscard]] std::expected<std::shared_ptr<const pcm::AudioBuffer>, EngineFault> decode_asset_cached(
    const EngineService& engine, const Project& project, const AudioAsset& asset, const concurrency::CancelToken& token,
    const DecodeProgress& progress = {});

}  // namespace engine
