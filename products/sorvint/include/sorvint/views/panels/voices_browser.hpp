#pragma once
// The voices browser inside the voices rail: the bank's toolbar (save,
// import, export), the filtered lists of the user's and the factory voices
// under their headings, and the voice rows, which load a voice and delete a
// user voice. Texts are Chinese when the UI language is, else English.
//
// [editor-thread, inside a pass]

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kavri/kit_context.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/voice_bank.hpp"
#include "sorvint/state/settings.hpp"

namespace sorvint {

// The voices the browser lists, in voices-list order.
struct FilteredVoices {
    std::vector<StoredVoice> yours;    // user voices matching the search, whatever the category
    std::vector<StoredVoice> factory;  // factory voices matching the search and the category
};

// A voice matches when its lower-cased name (Unicode's full mapping)
// contains the lower-cased search text trimmed of white space; an empty
// text matches every voice. A factory voice must also be of `category`
// (0..5; 6 for all) by its name's factory category.
FilteredVoices filter_voices(std::span<const StoredVoice> voices, std::string_view search, std::uint8_t category);

inline constexpr float kVoiceRowHeight = 27.0f;  // points
// The delete icon right of a user voice's row, points.
inline constexpr float kVoiceDeleteWidth = 22.0f;
inline constexpr float kVoiceDeleteHeight = 26.0f;

// The ghost button "Save" (OpenSaveDialog), then the import (ImportVoice) and
// export (ExportVoice) icon buttons, 4 points apart, each with its hover text.
void show_voices_bank_toolbar(kavri::KitContext& kit, EditorActionList& actions);

// "YOURS (n)" and its rows, or with no user voice at all, no search and every
// category "YOURS" over "none yet"; "FACTORY (n)" and its rows; with neither
// list the no-match label naming the trimmed search. A click on a row other
// than the current voice queues LoadVoice, on a user row's delete icon
// AskDeleteVoice. Rows and delete icons describe themselves for
// accessibility; their ids come from the voice's name and bank. A row of
// `unreadable` shows its name in the danger colour behind a warning icon,
// its error as hover text.
void show_voices_list(kavri::KitContext& kit, std::span<const StoredVoice> voices,
                      std::span<const UnreadableVoice> unreadable, const CurrentVoice& current,
                      std::string_view search, std::uint8_t category, EditorActionList& actions);

}  // namespace sorvint
