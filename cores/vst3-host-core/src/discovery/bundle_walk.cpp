/*
 * Finds plug-in bundles and loose module files below a path, descending into plain folders up to a
 * depth limit. File system errors are not reported: what cannot be read is left out.
 */
#include "vst3host/discovery/bundle_walk.hpp"

#include <system_error>

#include "platform_layout.hpp"

namespace vst3host {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBundleExtension[] = {"vst3"};

}  // namespace

bool is_bundle_directory(const fs::path& path) {
    // The error_code overload does not throw on a file system error; a failed query simply reads
    // as false.
    std::error_code error;
    return detail::extension_in(path, kBundleExtension) && fs::is_directory(path, error);
}

bool is_module_file(const fs::path& path) {
    std::error_code error;
    return detail::extension_in(path, detail::kLooseModuleExtensions) && fs::is_regular_file(path, error);
}

void collect_bundle_candidates(const fs::path& path, std::uint32_t depth, std::vector<fs::path>& out) {
    if (depth > kMaxBundleDepth) return;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) return;
    // The starting path may itself be a bundle or module, and then nothing below it is searched.
    if (is_bundle_directory(path) || is_module_file(path)) {
        out.push_back(path);
        return;
    }
    if (!fs::is_directory(status)) return;
    fs::directory_iterator it(path, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        // Must come before the plain directory test, as a bundle is a directory too and would
        // otherwise be searched inside.
        if (is_bundle_directory(entry)) {
            out.push_back(entry);
        } else if (std::error_code entry_error; fs::is_directory(entry, entry_error)) {
            collect_bundle_candidates(entry, depth + 1, out);
        } else if (depth == 0 && is_module_file(entry)) {
            // Loose modules count only directly in the starting folder, not in its subfolders.
            out.push_back(entry);
        }
    }
}

}  // namespace vst3host
