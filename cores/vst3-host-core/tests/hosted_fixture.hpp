#pragma once
// A fixture variant's gain class loaded for hosting, and the lines of the
// call log its logging variants write.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "build_paths.hpp"
#include "fixture_bundles.hpp"
#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/model/class_uid.hpp"
#include "vst3host/model/component_instance.hpp"
#include "vst3host/model/factory_classes.hpp"

namespace vst3host::testing {

struct LoadedClass {
    std::shared_ptr<SharedModule> module;
    ClassRecord record;
    vst3::Tuid uid{};
};

// The first audio class of the variant `stem` (the gain class).
inline LoadedClass load_class(const fs::path& bundle, const fs::path& module_file) {
    auto module = load_bundle_module(bundle);
    EXPECT_TRUE(module.has_value()) << module.error().message();
    if (!module) return {};
    auto classes = list_audio_classes((*module)->factory(), bundle, module_file, std::nullopt);
    EXPECT_TRUE(classes.has_value() && !classes->empty());
    if (!classes || classes->empty()) return {};
    const vst3::Tuid uid = *parse_uid_text(classes->front().uid);
    return LoadedClass{*module, classes->front(), uid};
}

// The variant `stem` among the hosting variants, else among the others.
inline LoadedClass load_fixture_class(std::string_view stem) {
    const fs::path hosted = fs::path(build_paths::kHostedFixtureBundleDir) / (std::string(stem) + ".vst3");
    if (!fs::exists(hosted)) return load_class(fixture_bundle(stem), fixture_module(stem));
    return load_class(hosted, hosted / "Contents" / "x86_64-linux" / (std::string(stem) + ".so"));
}

// A created component of the variant `stem`, with the module it lives in.
struct FixtureComponent {
    LoadedClass loaded;
    ComponentInstance instance;
};

inline FixtureComponent make_component(std::string_view stem) {
    FixtureComponent made;
    made.loaded = load_fixture_class(stem);
    if (!made.loaded.module) return made;
    auto instance = create_component(*made.loaded.module, made.loaded.uid, "Melvane");
    EXPECT_TRUE(instance.has_value()) << instance.error().message();
    if (instance) made.instance = std::move(*instance);
    return made;
}

inline std::vector<std::string> log_lines(const CallLog& log) {
    std::vector<std::string> lines;
    std::istringstream in(log.text());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines containing `part`.
inline std::vector<std::string> lines_with_text(std::vector<std::string> lines, std::string_view part) {
    std::erase_if(lines, [&](const std::string& line) { return line.find(part) == std::string::npos; });
    return lines;
}
inline std::vector<std::string> lines_with(const CallLog& log, std::string_view part) {
    return lines_with_text(log_lines(log), part);
}

}  // namespace vst3host::testing
