#pragma once
// The audio effect classes a module's factory offers.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vst3/factory.h"
#include "vst3host/host_error.hpp"
#include "vst3host/model/class_record.hpp"

namespace vst3host {

// Factories reporting more classes than this are refused.
inline constexpr std::int32_t kMaxFactoryClasses = 4096;

// [any-thread] The classes of category "Audio Module Class" in class index
// order, each read through IPluginFactory3, else IPluginFactory2, else
// IPluginFactory (the first call that succeeds); an index no call answers is
// passed over. An empty class vendor becomes the factory's. The factory
// reference stays the caller's. Error: kind 3 for a class count below 0 or
// above kMaxFactoryClasses.
[[nodiscard]] std::expected<std::vector<ClassRecord>, Vst3HostError> list_audio_classes(
    Vst3IPluginFactory* factory, const std::filesystem::path& bundle_path, const std::filesystem::path& module_path,
    const std::optional<std::string>& product_id);

}  // namespace vst3host
