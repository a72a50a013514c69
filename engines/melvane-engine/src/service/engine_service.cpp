/*
 * Builds an engine from a configuration through a chain of overloads. The shortest form supplies
 * the default importer, the next supplies the machine's parallelism, and the last one checks the
 * configuration and constructs the service, so no form gets round the check.
 */
#include "engine/service/engine_service.hpp"

#include <utility>

#include "platform/threads.hpp"

namespace engine {

std::expected<std::shared_ptr<const EngineService>, EngineFault> create_engine(EngineConfig config) {
    return build_engine(std::move(config), default_asset_importer());
}

std::expected<std::shared_ptr<const EngineService>, EngineFault> build_engine(
    EngineConfig config, std::shared_ptr<const AssetImporter> importer) {
    return build_engine(std::move(config), std::move(importer), platform::available_parallelism());
}

std::expected<std::shared_ptr<const EngineService>, EngineFault> build_engine(
    EngineConfig config, std::shared_ptr<const AssetImporter> importer,
    std::optional<std::uint64_t> available_parallelism) {
    // A refused configuration drops the importer with this frame.
    if (auto valid = validate_audio_resources(config); !valid) return std::unexpected(std::move(valid.error()));
    // Read while config is still whole, since the constructor call below moves it away.
    const CacheBudgets budgets = cache_budgets(config.artifact_cache_bytes);
    return std::shared_ptr<const EngineService>(
        new EngineService(std::move(config), std::move(importer), budgets, available_parallelism));
}

}  // namespace engine
