#pragma once
// The one engine object every operation takes. Built once by create_engine and
// shared by reference count between the UI thread, job threads and the audio
// command thread; read-only after construction, so it needs no outer lock.

#include <cstdint>
#include <expected>
#include <memory>
#include <utility>

#include "engine/import/asset_importer.hpp"
#include "engine/service/engine_config.hpp"
#include "engine/service/engine_fault.hpp"

namespace engine {

class EngineService;

// [any-thread] Creates the default importer, checks the configuration
// (validate_audio_resources: the resource group's text before the thread
// count's, as InvalidInput) and builds the engine around a copy of both.
// Opens no file, starts no thread, loads no library.
[[nodiscard]] std::expected<std::shared_ptr<const EngineService>, EngineFault> create_engine(EngineConfig config);

class EngineService {
public:
    EngineService(const EngineService&) = delete;
    EngineService& operator=(const EngineService&) = delete;

    // [any-thread] The configuration the engine was built with.
    const EngineConfig& config() const { return config_; }
    // [any-thread] The shared, thread-safe importer of audio files.
    const AssetImporter& importer() const { return *importer_; }

private:
    friend std::expected<std::shared_ptr<const EngineService>, EngineFault> create_engine(EngineConfig config);

    EngineService(EngineConfig config, std::shared_ptr<const AssetImporter> importer)
        : config_(std::move(config)), importer_(std::move(importer)) {}

    EngineConfig config_;
    std::shared_ptr<const AssetImporter> importer_;
};

// The pitch class 0..=11 of a MIDI note number: the remainder of division by
// 12, made non-negative (-1 gives 11, 60 gives 0).
constexpr std::uint8_t pitch_class_of_note(std::int16_t note) {
    return static_cast<std::uint8_t>(((note % 12) + 12) % 12);
}

}  // namespace engine
