/*
 * Checks which configurations create_engine() accepts, that an accepted one is held unchanged, and
 * how notes map to pitch classes. The configuration table starts each row from the defaults and
 * edits one or two fields, mostly to sit on either side of a limit. A row then expects either a
 * built engine or an InvalidInput fault with one of the two texts below.
 */
#include "engine/service/engine_service.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace engine {
namespace {

constexpr const char* kResources =
    "invalid input: audio resource ceilings must be positive and packet capacity must be at most 1048576 frames";
// Both ends are inclusive: 1 and 64 build an engine, 0 and 65 are refused.
constexpr const char* kThreads = "invalid input: SwiftF0 CPU thread count must be between 1 and 64";

// The row that breaks both groups fixes the order of the checks: with 65 threads and an encoded
// ceiling of 0, the resource text is reported, not the thread text. A cache budget of 0 is no
// error, unlike the zero ceilings.
TEST(CreateEngine, ChecksTheConfiguration) {
    const struct Case {
        const char* name;
        std::function<void(EngineConfig&)> edit;
        const char* expected;  // nullptr: an engine is built
    } cases[] = {
        {"defaults", [](EngineConfig&) {}, nullptr},
        {"threads 0", [](EngineConfig& c) { c.swift_f0_threads = 0; }, kThreads},
        {"threads 1", [](EngineConfig& c) { c.swift_f0_threads = 1; }, nullptr},
        {"threads 64", [](EngineConfig& c) { c.swift_f0_threads = 64; }, nullptr},
        {"threads 65", [](EngineConfig& c) { c.swift_f0_threads = 65; }, kThreads},
        {"packet capacity 0", [](EngineConfig& c) { c.packet_frame_capacity = 0; }, kResources},
        {"packet capacity 1", [](EngineConfig& c) { c.packet_frame_capacity = 1; }, nullptr},
        {"packet capacity 1048576", [](EngineConfig& c) { c.packet_frame_capacity = 1048576; }, nullptr},
        {"packet capacity 1048577", [](EngineConfig& c) { c.packet_frame_capacity = 1048577; }, kResources},
        {"import limit 3", [](EngineConfig& c) { c.pcm_import_limit_bytes = 3; }, kResources},
        {"import limit 4", [](EngineConfig& c) { c.pcm_import_limit_bytes = 4; }, nullptr},
        {"encoded ceiling 0", [](EngineConfig& c) { c.max_encoded_bytes = 0; }, kResources},
        {"duration ceiling 0", [](EngineConfig& c) { c.max_duration_seconds = 0; }, kResources},
        {"both groups broken", [](EngineConfig& c) { c.swift_f0_threads = 65; c.max_encoded_bytes = 0; }, kResources},
        {"cache budget 0", [](EngineConfig& c) { c.artifact_cache_bytes = 0; }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so that one row's edit can't carry over into the next.
        EngineConfig config = default_engine_config();
        c.edit(config);
        const auto engine = create_engine(config);
        if (c.expected == nullptr) {
            ASSERT_TRUE(engine) << engine.error().message();
            // A successful result could still carry a null pointer, so this has to stop the test
            // before the next line reads through it.
            ASSERT_NE(*engine, nullptr);
            EXPECT_EQ((*engine)->config(), config);
        } else {
            ASSERT_FALSE(engine);
            // The text alone would not show which alternative the fault holds, so that is checked
            // separately.
            EXPECT_TRUE(std::holds_alternative<EngineFault::InvalidInput>(engine.error().value));
            EXPECT_EQ(engine.error().message(), c.expected);
        }
    }
}

TEST(CreateEngine, HoldsTheConfigurationUnchanged) {
    // Each field set here differs from its default, so a field that was dropped or reset on the
    // way into the engine would break the comparison at the end.
    EngineConfig config;
    config.onnx_runtime_path = "/opt/runtime/libonnxruntime.so.1";
    config.swift_f0_model_path = "/opt/models/swiftf0.onnx";
    config.swift_f0_threads = 7;
    config.max_encoded_bytes = 12345;
    config.max_duration_seconds = 60;
    config.pcm_import_limit_bytes = 4;
    config.packet_frame_capacity = 1;
    config.artifact_cache_bytes = 1000;
    // Taken before the move, because config can't be relied on for comparison afterwards.
    const EngineConfig copy = config;
    const auto engine = create_engine(std::move(config));
    ASSERT_TRUE(engine) << engine.error().message();
    EXPECT_EQ((*engine)->config(), copy);
}

// The result is the non-negative remainder by 12, which C++'s % does not give for negative notes:
// -13 % 12 is -1, while the class is -13 + 24 = 11. At the lowest 16-bit value, -32768 + 12 * 2731
// = 4.
TEST(CreateEngine, PitchClassOfNote) {
    const struct Case {
        std::int16_t note;
        std::uint8_t pitch_class;
    } cases[] = {{-13, 11}, {-12, 0}, {-1, 11}, {0, 0}, {60, 0}, {127, 7}, {-32768, 4}, {32767, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(pitch_class_of_note(c.note), c.pitch_class);
    }
}

}  // namespace
}  // namespace engine
