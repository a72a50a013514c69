/*
 * Turns a list of root folders into one list of plug-in classes sorted by name. Candidates are
 * collected from all roots first, then inspected one by one through a function the caller
 * supplies, which allows inspection in this process or elsewhere. A bundle that fails adds an
 * error and the scan goes on.
 */
#include "vst3host/discovery/bundle_scan.hpp"

#include <algorithm>
#include <unordered_set>

#include "platform/process.hpp"
#include "vst3host/bundle/module_file.hpp"
#include "vst3host/bundle/shared_module.hpp"
#include "vst3host/discovery/bundle_identity.hpp"
#include "vst3host/discovery/bundle_walk.hpp"
#include "vst3host/model/factory_classes.hpp"
#include "vst3host/model/text_fields.hpp"

namespace vst3host {

namespace fs = std::filesystem;

std::expected<std::vector<ClassRecord>, Vst3HostError> inspect_bundle_classes(const fs::path& bundle_path,
                                                                              const fs::path& module_path) {
    // The product id is optional: without it the classes are still listed.
    const std::optional<std::string> product_id = read_bundle_product(bundle_path);
    auto module = load_shared_module(module_path);
    if (!module) return std::unexpected(std::move(module.error()));
    // The module reference lives until the list is built, since the factory comes from it.
    return list_audio_classes((*module)->factory(), bundle_path, module_path, product_id);
}

std::expected<std::vector<ClassRecord>, Vst3HostError> inspect_bundle_in_process(const fs::path& candidate) {
    auto module_file = resolve_module_file(candidate);
    if (!module_file) return std::unexpected(std::move(module_file.error()));
    return inspect_bundle_classes(candidate, *module_file);
}

ClassScan scan_bundle_candidates(std::span<const fs::path> roots, const BundleInspection& inspect,
                                 const std::function<bool()>& cancelled) {
    std::vector<fs::path> candidates;
    for (const fs::path& root : roots) {
        // Cancelling while collecting gives an empty scan; cancelling during inspection below
        // keeps the results so far, sorted.
        if (cancelled()) return {};
        std::vector<fs::path> found;
        collect_bundle_candidates(root, 0, found);
        // Directory order is unspecified, so sorting makes it repeatable which duplicate is met
        // first. Sorting per root keeps earlier roots ahead of later ones.
        std::sort(found.begin(), found.end());
        candidates.insert(candidates.end(), found.begin(), found.end());
    }

    ClassScan scan;
    std::unordered_set<std::string> keys;
    std::unordered_set<std::string> uids;
    for (const fs::path& candidate : candidates) {
        if (cancelled()) break;
        // Candidates that share a registry key, such as a root listed twice, are inspected once.
        if (!keys.insert(module_registry_key(candidate).native()).second) continue;
        auto classes = inspect(candidate);
        if (!classes) {
            scan.errors.push_back(platform::utf8_lossy(candidate.native()) + ": " + classes.error());
            continue;
        }
        for (ClassRecord& record : *classes) {
            // The first record with a uid wins, and later ones are dropped without an error.
            if (uids.insert(record.uid).second) scan.classes.push_back(std::move(record));
        }
    }
    // "Alpha" and "alpha" compare as equal here, and the stable sort leaves them in the order
    // found.
    std::stable_sort(scan.classes.begin(), scan.classes.end(), [](const ClassRecord& a, const ClassRecord& b) {
        return ascii_lowercase(a.name) < ascii_lowercase(b.name);
    });
    return scan;
}

ClassScan scan_bundles_in_process(std::span<const fs::path> roots) {
    const BundleInspection inspect = [](const fs::path& candidate) -> std::expected<std::vector<ClassRecord>, std::string> {
        auto classes = inspect_bundle_in_process(candidate);
        if (!classes) return std::unexpected(classes.error().message());
        return std::move(*classes);
    };
    return scan_bundle_candidates(roots, inspect, [] { return false; });
}

}  // namespace vst3host
