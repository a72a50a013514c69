#pragma once
// How a track gets, uses and loses its companion insert: loading it (fresh or
// from the track's saved slot), the slot for the project, the editor, the
// presets, removal. Every failure a user can cause ends as a text: an error
// returned, or the track's note. [UI-thread]

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "engine/model/project.hpp"
#include "engine/plugins/track_fx_host.hpp"
#include "engine/session/editing_session.hpp"
#include "vst3host/hosted_insert.hpp"

namespace engine {

inline constexpr std::string_view kCompanionUnavailableText =
    "Sorvint could not be loaded from the Melvane installation.";
inline constexpr std::string_view kRegistryPoisonedText = "Vocal plugin registry lock poisoned.";
inline constexpr std::string_view kAttachFirstText = "Attach Sorvint to this track first.";
inline constexpr std::string_view kNotAttachedText = "Sorvint is not attached to this track.";
inline constexpr std::string_view kInvalidStateNotice = "Saved Sorvint state was invalid \u2014 loaded default.";

// Success: a notice when the slot was not honoured whole (the default preset
// runs). Error: the text, which is also the track's note.
using LoadResult = std::expected<std::optional<std::string>, std::string>;

// Creates the track's insert and its registry entry, replacing any earlier
// one (whose editor is closed first). With a slot: a user preset by name
// (ASCII case ignored), else the saved state, else a preset by name; what is
// missing or refused selects preset 0 with a notice. Errors:
// kCompanionUnavailableText; "Could not load <class name>: <message>";
// kRegistryPoisonedText when the entry cannot be registered.
LoadResult load_companion_into_track(TrackFxHost& host, TrackId track, const std::optional<VocalPluginSlot>& slot);

// The slot of the track's insert, under the registry lock; none without an
// entry or with a poisoned lock.
std::optional<VocalPluginSlot> build_plugin_slot(TrackFxHost& host, TrackId track);

// The Base64 text of the insert's component state (under its lock); none
// when saving fails or the state is empty.
std::optional<std::string> encode_insert_state(const vst3host::HostedInsert& insert);

// Success: the embedded editor's handle, none for a native window. Error:
// kAttachFirstText, or the editor's message.
using OpenEditorResult = std::expected<std::optional<EmbeddedEditorHandle>, std::string>;

// Returns the track's open editor, or opens one (embedded first, then a
// native window "<plug-in> · <track> - Melvane") at `content_scale`
// (clamped to 0.75..3) and records the state it starts from.
OpenEditorResult open_insert_editor(TrackFxHost& host, TrackId track, std::string_view track_name, float content_scale);

// Loads the companion when the track has no insert (a load error is
// returned, a notice dropped), opens the editor and raises an embedded one.
OpenEditorResult attach_and_open_editor(TrackFxHost& host, TrackId track, std::string_view track_name,
                                        float content_scale);

// close_track_editor.
void close_insert_editor(TrackFxHost& host, TrackId track);

// Closes the editor, removes the entry (dropped after the lock), the note,
// and marks the track detached.
void remove_track_insert(TrackFxHost& host, TrackId track);

// Loads the companion when needed, re-reads the presets and loads the one at
// `index`; its name is returned. Errors: a load error; kRegistryPoisonedText;
// kNotAttachedText; the host error's message for a refused index.
std::expected<std::string, std::string> select_track_preset(TrackFxHost& host, TrackId track, std::uint64_t index);

// Re-reads the entry's presets, which also become the host's list; without an
// entry (or with a poisoned lock) refresh_global_presets.
void refresh_insert_presets(TrackFxHost& host, TrackId track);

// Applies the track's slot to the session as one SetTrackVocalPlugin edit
// against its current revision; nothing without a slot; the edit's result is
// dropped.
void store_track_plugin_slot(TrackFxHost& host, EditingSession& session, TrackId track);

}  // namespace engine
