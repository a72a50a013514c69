/*
 * Replaces a track's stems with one stem that holds their mix after the track's insert chain has
 * run on it, or hands the stems through when no processing applies. Tagged stems are grouped by
 * track, then a group is mixed over the requested range and sent to the registry, by one call for
 * export and another for playback. The memory of a mix is charged to the caller's retained counter
 * before mixing begins, so a refused charge ends the pass before that work. A separate helper
 * blends processed channels into dry ones in place.
 */
#include "engine/render/insert_pass.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "vst3host/insert_mix.hpp"

namespace engine {

namespace {

struct TrackGroup {
    TrackId track;
    std::vector<RenderStem> stems;
};

// Groups keep the order in which tracks first appear, and stems keep their order inside a group.
// Stems tagged 2, 1, 2 give a group for track 2 with two stems, then one for track 1.
std::vector<TrackGroup> group_by_track(std::vector<TrackStem> stems) {
    std::vector<TrackGroup> groups;
    for (TrackStem& tagged : stems) {
        auto group = std::ranges::find(groups, tagged.track, &TrackGroup::track);
        if (group == groups.end()) {
            groups.push_back(TrackGroup{tagged.track, {}});
            group = std::prev(groups.end());
        }
        group->stems.push_back(std::move(tagged.stem));
    }
    return groups;
}

std::vector<RenderStem> untagged(std::vector<TrackStem> stems) {
    std::vector<RenderStem> out;
    out.reserve(stems.size());
    for (TrackStem& tagged : stems) out.push_back(std::move(tagged.stem));
    return out;
}

void append(std::vector<RenderStem>& out, std::vector<RenderStem>& stems) {
    for (RenderStem& stem : stems) out.push_back(std::move(stem));
}

}  // namespace

std::expected<std::vector<RenderStem>, EngineFault> offline_insert_mix(std::vector<TrackStem> stems,
                                                                       const InsertMixRequest& request,
                                                                       const std::optional<InsertPass>& pass,
                                                                       RetainedPcm& retained,
                                                                       const concurrency::CancelToken& token) {
    if (!request.corrected || !pass || !pass->registry || stems.empty()) return untagged(std::move(stems));
    std::vector<TrackGroup> groups = group_by_track(std::move(stems));
    // The output stem stores its position as a signed 64-bit value, so a larger start is refused
    // before the cast below could change it.
    if (request.range.start > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::unexpected(EngineFault::invalid_input("mix position exceeds its signed frame range"));
    }
    const auto start = static_cast<std::int64_t>(request.range.start);
    InsertRegistry& registry = *pass->registry;

    std::vector<RenderStem> out;
    for (TrackGroup& group : groups) {
        if (token.is_cancelled()) return std::unexpected(EngineFault::cancelled());
        // Playback skips the mix for a track whose insert is off and keeps its separate stems.
        // Export does not ask; it leaves that to the export call.
        if (pass->kind == InsertPass::Kind::Playback && !registry.is_track_insert_enabled(group.track)) {
            append(out, group.stems);
            continue;
        }
        // Charged at eight bytes a frame in 128-bit arithmetic, so the product cannot wrap. A
        // range of 48,000 frames charges 384,000 bytes.
        const unsigned __int128 mix_bytes =
            static_cast<unsigned __int128>(request.range.end - request.range.start) * 8u;
        if (auto counted = retained.add(mix_bytes); !counted) return std::unexpected(std::move(counted.error()));
        const RenderMixInputs inputs{request.sample_rate, group.stems, request.memory_budget_bytes};
        auto mixed = mix_render_stems(inputs, request.range, token);
        if (!mixed) return std::unexpected(std::move(mixed.error()));

        std::optional<pcm::AudioBuffer> processed;
        if (pass->kind == InsertPass::Kind::Export) {
            auto exported = registry.export_through_insert(group.track, mixed->audio);
            if (!exported) return std::unexpected(std::move(exported.error()));
            processed = std::move(*exported);
        } else {
            processed = registry.run_offline_insert_chain(group.track, mixed->audio);
        }
        // An empty result means the registry produced no replacement, so the original stems go out
        // and the mix is dropped.
        if (!processed) {
            append(out, group.stems);
            continue;
        }
        // The processed buffer takes the mix's place; only what it holds beyond the mix is new.
        const unsigned __int128 processed_bytes = static_cast<unsigned __int128>(processed->samples.size()) * 4u;
        // With a mix charged at 384,000 bytes, a processed buffer of 100,000 samples takes 400,000
        // and adds 16,000; a shorter one adds nothing.
        if (processed_bytes > mix_bytes) {
            if (auto counted = retained.add(processed_bytes - mix_bytes); !counted) {
                return std::unexpected(std::move(counted.error()));
            }
        }
        out.push_back(RenderStem{std::make_shared<const pcm::AudioBuffer>(std::move(*processed)), start, 1.0f, 0.0f});
    }
    return out;
}

// `dry` is both input and destination. Channels beyond the shorter of the two lists are left
// untouched.
void mix_insert_output(std::span<const std::vector<float>> wet, std::span<std::vector<float>> dry, float mix) {
    const std::size_t channels = std::min(wet.size(), dry.size());
    for (std::size_t c = 0; c < channels; ++c) {
        vst3host::mix_insert_channel(wet[c], dry[c], dry[c], mix);
    }
}

}  // namespace engine
