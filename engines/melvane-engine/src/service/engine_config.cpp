/*
 * Supplies the default engine settings and checks the audio limits and thread count of a given
 * configuration, reporting the first group that fails.
 */
#include "engine/service/engine_config.hpp"

namespace engine {

EngineConfig default_engine_config() { return EngineConfig{}; }

std::expected<void, EngineFault> validate_audio_resources(const EngineConfig& config) {
    // The smallest PCM limit accepted is 4 bytes, enough for one 4-byte sample.
    if (config.max_encoded_bytes == 0 || config.max_duration_seconds == 0 || config.pcm_import_limit_bytes <= 3 ||
        config.packet_frame_capacity == 0 || config.packet_frame_capacity > 1048576) {
        return std::unexpected(EngineFault::invalid_input(
            "audio resource ceilings must be positive and packet capacity must be at most 1048576 frames"));
    }
    if (config.swift_f0_threads < 1 || config.swift_f0_threads > 64) {
        return std::unexpected(EngineFault::invalid_input("SwiftF0 CPU thread count must be between 1 and 64"));
    }
    return {};
}

}  // namespace engine
