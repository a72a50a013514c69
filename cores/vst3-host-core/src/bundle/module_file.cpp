/*
 * Finds the loadable file behind a plug-in path and derives the key under which it is registered.
 * A path to a regular file is taken as it is; a folder is searched in its architecture folder
 * under Contents, first by the bundle's own name, then by listing. Filesystem errors during the
 * search count as nothing found.
 */
#include "vst3host/bundle/module_file.hpp"

#include <optional>
#include <string>
#include <system_error>

#include "platform/atomic_file.hpp"
#include "platform/process.hpp"
#include "platform_layout.hpp"

namespace vst3host {

namespace fs = std::filesystem;

namespace {

// The error_code overload keeps an unreadable path from throwing; it simply is not a file.
bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The first entry of `folder` in listing order that is a module file; entries
// that cannot be read are passed over.
std::optional<fs::path> first_listed_module(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // The error is tested before the iterator, so a folder that cannot be opened or a failed step
    // ends the search.
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        if (detail::extension_in(entry, detail::kModuleExtensions) && is_file(entry)) return entry;
    }
    return std::nullopt;
}

}  // namespace

std::expected<fs::path, Vst3HostError> resolve_module_file(const fs::path& path) {
    std::error_code error;
    if (is_file(path)) return path;
    if (!fs::is_directory(path, error)) return std::unexpected(Vst3HostError::bundle_not_found(path));
    const fs::path folder = path / "Contents" / detail::kArchitectureFolder;
    if (!fs::is_directory(folder, error)) return std::unexpected(Vst3HostError::bundle_not_found(path));

    const std::string stem = detail::last_component(path).stem().native();
    // A name that does not survive the UTF-8 round trip unchanged skips the guess by name and
    // relies on the listing. Otherwise a bundle "Foo.vst3" is tried as "Foo" with each module
    // extension in table order.
    if (!stem.empty() && platform::utf8_lossy(stem) == stem) {
        for (const std::string_view extension : detail::kModuleExtensions) {
            fs::path candidate = folder / (stem + "." + std::string(extension));
            if (is_file(candidate)) return candidate;
        }
    }
    if (auto listed = first_listed_module(folder)) return *listed;
    return std::unexpected(Vst3HostError::bundle_not_found(path));
}

fs::path module_registry_key(const fs::path& module_path) {
    auto canonical = platform::canonical_path(module_path);
    // Paths with the same canonical form share one key; when that form cannot be had, the path as
    // given serves.
    return canonical ? *canonical : module_path;
}

}  // namespace vst3host
