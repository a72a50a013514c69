/*
 * Takes a bundle path through loading, class listing and processor creation, and hands back the
 * first listed class behind a shared mutex. Each step that fails records a test failure and ends
 * the chain with null, so callers must check the result before use. A separate polling helper lets
 * a test wait for a condition.
 */
#pragma once
// The test bundle's one class hosted with the host core, as melvane hosts it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/editor/editor_view.hpp"
#include "vst3host/model/factory_classes.hpp"
#include "vst3host/poisonable_mutex.hpp"
#include "vst3host/runtime/hosted_processor.hpp"

namespace sorvint::testing {

inline vst3host::SharedHostedProcessor host_bundle(const std::filesystem::path& bundle) {
    using namespace vst3host;
    auto module = load_bundle_module(bundle);
    // EXPECT rather than ASSERT: ASSERT's bare return does not compile in a function that returns
    // a value.
    EXPECT_TRUE(module.has_value()) << (module ? "" : module.error().message());
    if (!module) return nullptr;
    auto classes = list_audio_classes((*module)->factory(), bundle, (*module)->module_path(), std::nullopt);
    EXPECT_TRUE(classes.has_value() && !classes->empty());
    if (!classes || classes->empty()) return nullptr;
    auto processor = create_hosted_processor(*module, classes->front(), "Melvane", 48000.0, 512);
    EXPECT_TRUE(processor.has_value()) << (processor ? "" : processor.error().message());
    if (!processor) return nullptr;
    return std::make_shared<PoisonableMutex<HostedProcessor>>(std::move(*processor));
}

// Polls `done` every 10 ms for at most 20 s.
inline bool eventually(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A last try, so a condition met during the final sleep still counts.
    return done();
}

}  // namespace sorvint::testing
