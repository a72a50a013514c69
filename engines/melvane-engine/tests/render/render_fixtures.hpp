#pragma once
// Engines built as on machines reporting a given number of threads.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/service/engine_service.hpp"

namespace engine::testing {

inline std::shared_ptr<const EngineService> engine_reporting(std::optional<std::uint64_t> available,
                                                             EngineConfig config = default_engine_config()) {
    auto engine = build_engine(std::move(config), default_asset_importer(), available);
    if (!engine) {
        ADD_FAILURE() << engine.error().message();
        return nullptr;
    }
    return *engine;
}

}  // namespace engine::testing
