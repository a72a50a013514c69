/*
 * Finds tracks, assets and clips by identifier with linear scans that stop at the first match, so
 * unique identifiers, which validate_project enforces, are what make a result unambiguous.
 * Returned pointers refer into the project passed in and hold only while its lists stay unchanged.
 */
#include "engine/model/project_lookup.hpp"

#include <algorithm>
#include <optional>

namespace engine {

namespace {

template <class Range, class Id>
auto find_by_id(const Range& items, Id id) {
    return std::find_if(items.begin(), items.end(), [id](const auto& item) { return item.id == id; });
}

// Searches track by track and gives zero-based positions: the third clip of the second track is
// {1, 2}.
std::optional<ClipPosition> locate_clip(const Project& project, ClipId id) {
    for (std::size_t t = 0; t < project.tracks.size(); ++t) {
        const auto& clips = project.tracks[t].clips;
        const auto it = find_by_id(clips, id);
        if (it != clips.end()) return ClipPosition{t, static_cast<std::size_t>(it - clips.begin())};
    }
    return std::nullopt;
}

}  // namespace

const Track* find_track(const Project& project, TrackId id) {
    const auto it = find_by_id(project.tracks, id);
    return it == project.tracks.end() ? nullptr : &*it;
}

const AudioAsset* find_entry_by_id(const Project& project, AssetId id) {
    const auto it = find_by_id(project.assets, id);
    return it == project.assets.end() ? nullptr : &*it;
}

const Clip* find_clip_by_id(const Project& project, ClipId id) {
    const auto position = locate_clip(project, id);
    return position ? &project.tracks[position->track].clips[position->clip] : nullptr;
}

// Absence is an error here and not a null pointer, which lets callers pass it straight on with the
// identifier in its text.
std::expected<std::size_t, SessionError> find_track_index(const Project& project, TrackId id) {
    const auto it = find_by_id(project.tracks, id);
    if (it == project.tracks.end()) {
        return std::unexpected(SessionError{SessionError::Missing{"track " + format_id_debug(id)}});
    }
    return static_cast<std::size_t>(it - project.tracks.begin());
}

std::expected<ClipPosition, SessionError> find_clip_position(const Project& project, ClipId id) {
    if (auto position = locate_clip(project, id)) return *position;
    return std::unexpected(SessionError{SessionError::Missing{"clip " + format_id_debug(id)}});
}

}  // namespace engine
