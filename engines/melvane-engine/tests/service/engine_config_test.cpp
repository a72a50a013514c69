#include "engine/service/engine_config.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "sync/render_block_guard.hpp"

namespace engine {
namespace {

constexpr const char* kResources =
    "invalid input: audio resource ceilings must be positive and packet capacity must be at most 1048576 frames";
constexpr const char* kThreads = "invalid input: SwiftF0 CPU thread count must be between 1 and 64";

TEST(EngineConfig, Defaults) {
    const EngineConfig config = default_engine_config();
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
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), c.expected);
        }
    }
}

TEST(EngineFault, Messages) {
    const struct {
        EngineFault fault;
        const char* text;
    } cases[] = {
        {EngineFault::invalid_input("source has no audio frames"), "invalid input: source has no audio frames"},
        {EngineFault::cancelled(), "operation cancelled"},
        {{EngineFault::ImportLimit{4294967296u, 1073741824u}},
         "decoded audio needs 4294967296 PCM bytes, configured import limit is 1073741824"},
        {{EngineFault::ImportLimit{static_cast<unsigned __int128>(UINT64_MAX) * 4, 1073741824u}},
         "decoded audio needs 73786976294838206460 PCM bytes, configured import limit is 1073741824"},
        {{EngineFault::ImportAllocation{268435456u}}, "cannot allocate 268435456 PCM samples"},
        {to_engine_fault(pcm::PcmError::OutOfRange), "range is outside the PCM buffer"},
        {to_engine_fault(concurrency::RenderWorkerFailed{}), "audio rendering worker failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.fault.message(), c.text);
    }
}

TEST(EngineFault, ThrowingRenderBlockBecomesIoCase) {
    auto guarded = concurrency::run_render_block_guarded([]() -> int { throw std::bad_alloc(); });
    ASSERT_FALSE(guarded);
    const EngineFault fault = to_engine_fault(guarded.error());
    EXPECT_TRUE(std::holds_alternative<EngineFault::Io>(fault.value));
    EXPECT_EQ(fault.message(), "audio rendering worker failed");
}

}  // namespace
}  // namespace engine
