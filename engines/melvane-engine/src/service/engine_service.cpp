#include "engine/service/engine_service.hpp"

#include <utility>

namespace engine {

std::expected<std::shared_ptr<const EngineService>, EngineFault> create_engine(EngineConfig config) {
    std::shared_ptr<const AssetImporter> importer = default_asset_importer();
    // A refused configuration drops the importer with this frame.
    if (auto valid = validate_audio_resources(config); !valid) return std::unexpected(std::move(valid.error()));
    return std::shared_ptr<const EngineService>(new EngineService(std::move(config), std::move(importer)));
}

}  // namespace engine
