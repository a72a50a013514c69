#pragma once
// Loading bundles in this process to list their audio classes, one bundle or
// every bundle below a list of search roots.

#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "vst3host/host_error.hpp"
#include "vst3host/model/class_record.hpp"

namespace vst3host {

struct ClassScan {
    // Unique by uid (the first bundle in candidate order wins), ordered by
    // name compared in lower case, candidate order among equal names.
    std::vector<ClassRecord> classes;
    // One "<candidate path>: <message>" line per bundle that failed.
    std::vector<std::string> errors;
};

// [any-thread] The audio classes of `module_path`, recorded with
// `bundle_path` and the product id of that bundle's identity file. The module
// stays loaded afterwards only while other holders keep it. Errors of loading
// and listing are returned unchanged.
[[nodiscard]] std::expected<std::vector<ClassRecord>, Vst3HostError> inspect_bundle_classes(
    const std::filesystem::path& bundle_path, const std::filesystem::path& module_path);

// [any-thread] resolve_module_file of `candidate`, then inspect_bundle_classes
// with the candidate as bundle path.
[[nodiscard]] std::expected<std::vector<ClassRecord>, Vst3HostError> inspect_bundle_in_process(
    const std::filesystem::path& candidate);

// The classes of one candidate bundle, or the message of its failure.
using BundleInspection =
    std::function<std::expected<std::vector<ClassRecord>, std::string>(const std::filesystem::path& candidate)>;

// [any-thread] The candidates of each root (sorted by path within the root,
// roots in order), each canonical path given to `inspect` once. No failure
// stops the scan. `cancelled` is asked before each root and each candidate:
// set during the walk of the roots it gives an empty scan, set later the
// classes collected so far.
ClassScan scan_bundle_candidates(std::span<const std::filesystem::path> roots, const BundleInspection& inspect,
                                 const std::function<bool()>& cancelled);

// [any-thread] scan_bundle_candidates with inspect_bundle_in_process.
ClassScan scan_bundles_in_process(std::span<const std::filesystem::path> roots);

}  // namespace vst3host
