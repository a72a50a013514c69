#pragma once
// The engine's configuration: copied into the engine when it is built.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "engine/service/engine_fault.hpp"

namespace engine {

struct EngineConfig {
    std::optional<std::filesystem::path> onnx_runtime_path;    // when set, the only runtime library tried
    std::optional<std::filesystem::path> swift_f0_model_path;  // handed as is to the neural detector
    std::uint64_t swift_f0_threads = 2;                        // 1..=64
    std::uint64_t max_encoded_bytes = 8589934592;              // largest audio file read; not 0
    std::uint64_t max_duration_seconds = 14400;                // longest audio accepted; not 0
    std::uint64_t pcm_import_limit_bytes = 1073741824;         // PCM bytes of one import; above 3
    std::uint64_t packet_frame_capacity = 65536;               // frames of one decoded packet; 1..=1048576
    std::uint64_t artifact_cache_bytes = 268435456;            // split among the artefact caches

    friend bool operator==(const EngineConfig&, const EngineConfig&) = default;
};

EngineConfig default_engine_config();

// Resource ceilings and packet capacity first, then the detector thread count;
// the first broken group's InvalidInput is returned.
[[nodiscard]] std::expected<void, EngineFault> validate_audio_resources(const EngineConfig& config);

}  // namespace engine
