#pragma once
// The one entry point of the track plug-in menu's actions: runs the insert
// operations in order, stores the track's slot where the project must follow,
// and says whether a new render is needed and what to tell the user.
// [UI-thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/model/project_ids.hpp"

namespace engine {

struct EditingSession;
struct TrackFxHost;

namespace track_fx {
struct AddPluginFx {
    TrackId track;
};
struct Remove {
    TrackId track;
};
struct SetBypass {
    TrackId track;
    bool bypassed = false;
};
struct OpenEditor {
    TrackId track;
};
struct OpenRack {
    TrackId track;
};
struct CloseRack {
    TrackId track;
};
struct SelectPreset {
    std::uint64_t preset_index = 0;
    TrackId track;
};
struct RefreshPresets {
    TrackId track;
};
struct Rescan {};
}  // namespace track_fx

// The nine kinds, in this order.
using TrackFxCommand =
    std::variant<track_fx::AddPluginFx, track_fx::Remove, track_fx::SetBypass, track_fx::OpenEditor, track_fx::OpenRack,
                 track_fx::CloseRack, track_fx::SelectPreset, track_fx::RefreshPresets, track_fx::Rescan>;

struct TrackFxOutcome {
    bool changed = false;  // the project or an insert changed: render again
    std::optional<std::string> message;

    friend bool operator==(const TrackFxOutcome&, const TrackFxOutcome&) = default;
};

inline constexpr std::string_view kDefaultTrackName = "Lead Vocal";

// The track's name in the session's project; "Lead Vocal" when it is missing.
std::string track_name_or_default(const EditingSession& session, TrackId track);

// Runs one command; `content_scale` is the application window's, handed on
// when an editor opens. Failures are the outcome's message, never raised.
TrackFxOutcome run_track_fx_command(TrackFxHost& host, EditingSession& session, const TrackFxCommand& command,
                                    float content_scale);

}  // namespace engine
