/*
 * Checks the default engine configuration and the limits validate_audio_resources() puts on it,
 * without building an engine. Each table row edits a default configuration and expects either
 * success or one exact text. Since the defaults must pass validation themselves, a failing row can
 * be put down to its own edit.
 */
#include "engine/service/engine_config.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace engine {
namespace {

// Shared by the ceilings, the import limit and the packet capacity, so the text doesn't tell which
// of them was refused; the row's name in the trace does.
constexpr const char* kResources =
    "invalid input: audio resource ceilings must be positive and packet capacity must be at most 1048576 frames";
constexpr const char* kThreads = "invalid input: SwiftF0 CPU thread count must be between 1 and 64";

// Written as plain numbers so that a changed default shows up here. In larger units they are 8 GiB
// of encoded input, 14400 s = 4 hours, a 1 GiB import limit and 256 MiB of cache.
TEST(EngineConfig, Defaults) {
    const EngineConfig config = default_engine_config();
    // Both paths are unset by default, and the configuration still has to validate without them.
    EXPECT_FALSE(config.onnx_runtime_path);
    EXPECT_FALSE(config.swift_f0_model_path);
    EXPECT_EQ(config.swift_f0_threads, 2u);
    EXPECT_EQ(config.max_encoded_bytes, 8589934592u);
    EXPECT_EQ(config.max_duration_seconds, 14400u);
    EXPECT_EQ(config.pcm_import_limit_bytes, 1073741824u);
    EXPECT_EQ(config.packet_frame_capacity, 65536u);
    EXPECT_EQ(config.artifact_cache_bytes, 268435456u);
    EXPECT_TRUE(validate_audio_resources(config));
}

// Limits are probed in pairs where they have two sides: 1048576 frames pass and 1048577 fail, 4
// import bytes pass and 3 fail. With 0 threads and a packet capacity of 0 together, the resource
// text wins, so that group is checked first.
TEST(EngineConfig, ValidateAudioResourcesEdges) {
    const struct {
        const char* name;
        std::function<void(EngineConfig&)> edit;
        const char* expected;  // nullptr: valid
    } cases[] = {
        {"threads 0", [](EngineConfig& c) { c.swift_f0_threads = 0; }, kThreads},
        {"threads 1", [](EngineConfig& c) { c.swift_f0_threads = 1; }, nullptr},
        {"threads 64", [](EngineConfig& c) { c.swift_f0_threads = 64; }, nullptr},
        {"threads 65", [](EngineConfig& c) { c.swift_f0_threads = 65; }, kThreads},
        {"packet capacity 0", [](EngineConfig& c) { c.packet_frame_capacity = 0; }, kResources},
        {"packet capacity 1048576", [](EngineConfig& c) { c.packet_frame_capacity = 1048576; }, nullptr},
        {"packet capacity 1048577", [](EngineConfig& c) { c.packet_frame_capacity = 1048577; }, kResources},
        {"import limit 3", [](EngineConfig& c) { c.pcm_import_limit_bytes = 3; }, kResources},
        {"import limit 4", [](EngineConfig& c) { c.pcm_import_limit_bytes = 4; }, nullptr},
        {"encoded ceiling 0", [](EngineConfig& c) { c.max_encoded_bytes = 0; }, kResources},
        {"duration ceiling 0", [](EngineConfig& c) { c.max_duration_seconds = 0; }, kResources},
        {"cache budget 0 is accepted", [](EngineConfig& c) { c.artifact_cache_bytes = 0; }, nullptr},
        {"both groups broken", [](EngineConfig& c) { c.swift_f0_threads = 0; c.packet_frame_capacity = 0; }, kResources},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EngineConfig config = default_engine_config();
        c.edit(config);
        const auto result = validate_audio_resources(config);
        if (c.expected == nullptr) {
            EXPECT_TRUE(result);
        } else {
            // Must stop the test here, because error() may only be read from a result that failed.
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), c.expected);
        }
    }
}

}  // namespace
}  // namespace engine
