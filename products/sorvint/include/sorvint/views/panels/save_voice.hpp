#pragma once
// The save-voice dialog's form: the name row (the field "preset-name" and
// the save button), the note under a factory voice's name, and "Delete this
// voice" while a user voice is current. It edits the view's name text and
// queues the saves; texts are Chinese when the UI language is, else English.
//
// [editor-thread, inside a pass]

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kavri/kit_context.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"
#include "sorvint/state/editor/voice_bank.hpp"

namespace sorvint {

// The name of the first factory voice of `voices` equal to the trimmed
// `name_text` byte for byte with ASCII letters folded to lower case (other
// letters keep their case); none for an empty text or list.
std::optional<std::string> find_factory_voice(std::span<const StoredVoice> voices, std::string_view name_text);

// The row at the cursor: save_name_field max(W − 128 − s, 160) points wide,
// W the available width and s the item spacing.
void save_name_row(kavri::KitContext& kit, const CurrentVoice& current, EditorViewState& view,
                   EditorActionList& actions);

// The field over the view's name text, `field_width` wide, then the button.
// The field takes the focus when the view asks for it (the request is then
// cleared), raises the view's text-focus flag while focused, queues
// EditVoiceName with the whole text in a frame that changed it, and on Enter
// SaveVoiceAs with the trimmed text unless that is empty. The button reads
// "Save voice" and queues SaveVoiceAs for a name; without one it reads
// "Save" and queues UpdateCurrentVoice while a user voice is current, and
// is disabled otherwise.
void save_name_field(kavri::KitContext& kit, const CurrentVoice& current, EditorViewState& view,
                     EditorActionList& actions, float field_width);

}  // namespace sorvint
