#pragma once
// A plug-in host whose discovery found one of the companion stand-ins
// (CompanionFixture: presets and a frame-surface editor; CompanionGain: a
// gain of 0.5), or a bundle given by its path, as discovery installs it.
// Test code only.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "build_paths.hpp"
#include "engine/plugins/companion_discovery.hpp"
#include "engine/plugins/track_fx_host.hpp"
#include "vst3host/discovery/bundle_scan.hpp"

namespace app::testing {

// The host whose discovery found the plug-in of `bundle`.
inline engine::TrackFxHost host_with_companion_bundle(const std::filesystem::path& bundle) {
    engine::TrackFxHost host = engine::new_track_fx_host(false, std::nullopt, {});
    auto classes = vst3host::inspect_bundle_in_process(bundle);
    EXPECT_TRUE(classes && !classes->empty()) << bundle;
    if (!classes || classes->empty()) return host;
    engine::DiscoveryOutcome outcome;
    outcome.class_record = classes->front();
    engine::apply_discovery_outcome(host, std::move(outcome));
    return host;
}

inline engine::TrackFxHost host_with_companion(std::string_view stem) {
    return host_with_companion_bundle(std::filesystem::path(build_paths::kCompanionFixtureBundleDir) /
                                      (std::string(stem) + ".vst3"));
}

}  // namespace app::testing
