#pragma once
// The sessions the import, demo and open jobs build for the UI thread to
// install.

#include "app/state/analysis/take_analysis.hpp"

#include "engine/correction/clip_correction.hpp"
#include "engine/import/waveform.hpp"
#include "engine/model/project.hpp"
#include "engine/session/editing_session.hpp"
#include "engine/session/session_snapshot.hpp"

#include <filesystem>
#include <optional>

namespace app {

// An analysed take in a new session of its own: one track with one clip.
struct LoadedSession {
    engine::EditingSession session;  // re-based: clean, empty history
    engine::TrackId track_id;
    engine::ClipId clip_id;
    TakeAnalysis analysis;
    engine::WaveformOverview overview;  // kTakeOverviewBins
    engine::ClipCorrection correction;  // prepared under the clip's scale target
    std::filesystem::path path;         // the take's file
};

// A project file opened for editing. A project whose first track has no clip
// yet (saved before any take was imported) opens with an empty stage.
struct OpenedSession {
    engine::EditingSession session;
    engine::SessionSnapshot snapshot;
    engine::TrackId track_id;                         // of the first track
    std::optional<engine::ClipId> clip_id;                // its first clip, the vocal clip
    std::optional<engine::WaveformOverview> overview;     // kOpenedOverviewBins; absent when the take is unreadable
    std::optional<engine::ClipCorrection> correction;     // absent when it could not be prepared
    bool asset_recorded = false;                          // the project holds the clip's asset record
};

inline constexpr std::uint64_t kTakeOverviewBins = 420;
inline constexpr std::uint64_t kOpenedOverviewBins = 360;

}  // namespace app
