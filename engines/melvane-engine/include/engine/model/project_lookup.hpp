#pragma once
// Finding tracks, clips and assets of a project by identifier: linear
// searches in model order, the first match wins. The pointer forms report
// absence as nullptr and stay valid while the project is unchanged; the
// index forms fail with SessionError::Missing naming "track TrackId(…)" or
// "clip ClipId(…)". [any-thread on a project nobody changes]

#include <cstddef>
#include <expected>

#include "engine/model/project.hpp"
#include "engine/model/session_error.hpp"

namespace engine {

const Track* find_track(const Project& project, TrackId id);
const AudioAsset* find_entry_by_id(const Project& project, AssetId id);
// Over every track's clips, tracks in order.
const Clip* find_clip_by_id(const Project& project, ClipId id);

[[nodiscard]] std::expected<std::size_t, SessionError> find_track_index(const Project& project, TrackId id);

// Indices into project.tracks and that track's clips.
struct ClipPosition {
    std::size_t track = 0;
    std::size_t clip = 0;

    friend bool operator==(const ClipPosition&, const ClipPosition&) = default;
};
[[nodiscard]] std::expected<ClipPosition, SessionError> find_clip_position(const Project& project, ClipId id);

}  // namespace engine
