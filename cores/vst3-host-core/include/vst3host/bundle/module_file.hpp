#pragma once
// Where a bundle keeps its module file, and the key that names a module file
// once per process.

#include <expected>
#include <filesystem>

#include "vst3host/host_error.hpp"

namespace vst3host {

// [any-thread] The module file of `path`. An existing file is returned
// unchanged (its extension is not checked). A bundle directory gives, in its
// Contents/x86_64-linux folder, <stem>.so when that is a file, else the first
// entry in listing order that is a file with the extension "so" (ASCII case
// ignored). Error: kind 0 naming `path` when nothing is found.
[[nodiscard]] std::expected<std::filesystem::path, Vst3HostError> resolve_module_file(
    const std::filesystem::path& path);

// [any-thread] The canonical form of `module_path`, or `module_path`
// unchanged when it cannot be canonicalised.
std::filesystem::path module_registry_key(const std::filesystem::path& module_path);

}  // namespace vst3host
