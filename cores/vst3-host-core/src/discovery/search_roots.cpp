/*
 * Works out where to look for VST3 bundles: the usual folders of the platform and a "plugins"
 * folder beside the running executable. Folders whose base is unknown are left out, and none of
 * the returned paths is checked for existence.
 */
#include "vst3host/discovery/search_roots.hpp"

#include "platform/environment.hpp"

namespace vst3host {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> executable_folder(const std::optional<fs::path>& executable) {
    if (!executable || !executable->has_parent_path()) return std::nullopt;
    return executable->parent_path();
}

}  // namespace

// Appends the extension as text, so a dot in the name survives: "Synth 1.2" becomes "Synth
// 1.2.vst3", where replace_extension would cut off the ".2".
std::optional<fs::path> companion_bundle_path(std::string_view bundle_name) {
    const auto folder = executable_folder(platform::executable_path());
    if (!folder) return std::nullopt;
    return *folder / "plugins" / (std::string(bundle_name) + ".vst3");
}

#ifdef _WIN32
std::vector<fs::path> vst3_search_roots() {
    std::vector<fs::path> roots;
    if (auto local = platform::environment_variable("LOCALAPPDATA")) roots.push_back(fs::path(*local) / "Programs" / "Common" / "VST3");
    if (auto common = platform::environment_variable("COMMONPROGRAMFILES")) roots.push_back(fs::path(*common) / "VST3");
    if (auto folder = executable_folder(platform::executable_path())) roots.push_back(*folder / "plugins");
    return roots;
}
#else
std::vector<fs::path> vst3_search_roots() {
    return detail::vst3_search_roots_of(platform::environment_variable("HOME"), platform::executable_path());
}
#endif

namespace detail {

std::vector<fs::path> vst3_search_roots_of(const std::optional<std::string>& home,
                                           const std::optional<fs::path>& executable) {
    std::vector<fs::path> roots;
    // An empty HOME counts as unset; otherwise the root would be the relative path ".vst3", which
    // depends on the current directory.
    if (home && !home->empty()) roots.push_back(fs::path(*home) / ".vst3");
    roots.emplace_back("/usr/local/lib/vst3");
    roots.emplace_back("/usr/lib/vst3");
    if (auto folder = executable_folder(executable)) roots.push_back(*folder / "plugins");
    return roots;
}

}  // namespace detail

}  // namespace vst3host
