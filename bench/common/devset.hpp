#pragma once
// The development set of real singing beside the checkout, as the benches
// read it: its clips ("<name>.flac" with "<name>.notes"), the check clips
// reported apart from the tuning clips, the --clips option's list, and the
// engine that analyses the clips as the application does.

#include <algorithm>
#include <expected>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/service/engine_service.hpp"

namespace bench {

// Every clip not named here is a tuning clip.
inline const std::set<std::string, std::less<>> kDevsetCheckClips{"solfege_407",  "solfege_410",  "solfege_1072",
                                                                  "solfege_1099", "solfege_1205", "solfege_424"};

// "a,b,c" as its names.
inline std::vector<std::string> split_names(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const auto comma = list.find(',');
        out.emplace_back(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return out;
}

// The names of the clips in `folder` (all, or those in `only`), sorted.
// Error: the folder cannot be listed or holds none of them.
inline std::expected<std::vector<std::string>, std::string> devset_clip_names(const std::filesystem::path& folder,
                                                                              const std::vector<std::string>& only) {
    std::vector<std::string> names;
    std::error_code listing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, listing)) {
        if (entry.path().extension() != ".flac") continue;
        std::string name = entry.path().stem().string();
        if (only.empty() || std::ranges::find(only, name) != only.end()) names.push_back(std::move(name));
    }
    if (listing) return std::unexpected("cannot list " + folder.string() + ": " + listing.message());
    if (names.empty()) return std::unexpected("no clips in " + folder.string());
    std::ranges::sort(names);
    return names;
}

// The default engine with the build's ONNX Runtime and pitch model, so that
// the neural detector runs where the build has them. Error: the engine's.
inline std::expected<std::shared_ptr<const engine::EngineService>, std::string> devset_engine(
    const std::filesystem::path& runtime, const std::filesystem::path& model) {
    engine::EngineConfig config = engine::default_engine_config();
    config.onnx_runtime_path = runtime;
    config.swift_f0_model_path = model;
    auto built = engine::create_engine(config);
    if (!built) return std::unexpected("engine: " + std::string(built.error().message()));
    return *built;
}

}  // namespace bench
