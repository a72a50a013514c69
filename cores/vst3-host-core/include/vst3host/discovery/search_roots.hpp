#pragma once
// The folders VST3 bundles are searched in, and where the companion plug-in
// lies beside the program.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vst3host {

// [any-thread] <executable folder>/plugins/<bundle_name>.vst3; none when the
// executable's path or its folder is unknown.
std::optional<std::filesystem::path> companion_bundle_path(std::string_view bundle_name);

// [any-thread, while no thread changes the environment] In this order, each
// left out when its base is unavailable: $HOME/.vst3, /usr/local/lib/vst3,
// /usr/lib/vst3, <executable folder>/plugins. Whether they exist is not
// tested.
std::vector<std::filesystem::path> vst3_search_roots();

namespace detail {
// The rule of vst3_search_roots over given values (none: unknown).
std::vector<std::filesystem::path> vst3_search_roots_of(const std::optional<std::string>& home,
                                                        const std::optional<std::filesystem::path>& executable);
}  // namespace detail

}  // namespace vst3host
