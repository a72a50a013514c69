#pragma once
// The voices tab's frame and the save-voice modal's frame. The rail: the
// search field "preset-filter", the category chips, the bank's action row
// and the scroll area "voices-rail-scroll" with the voice list; the row and
// the list come from the voices browser. The modal: "sorvint-save-voice",
// titled by the current voice's origin, around the save-voice form. Texts
// are the product catalogue's in the active language.
//
// [editor-thread, inside a pass]

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/shapes.hpp"
#include "sorvint/state/editor/editor_action.hpp"
#include "sorvint/state/editor/editor_view_state.hpp"
#include "sorvint/state/editor/voice_bank.hpp"

namespace sorvint {

// The label of category 0..5 ("Pop", "R&B", "Rock", "Voice", "Choir", "FX"
// in English) in the active language; a category past 5 reads as 5's.
std::string_view voice_category_label(const kavri::KitContext& kit, std::uint8_t category);

// The modal's title and hint line for `origin`; an origin that names none
// of the three takes the user voice's hint under "Save voice".
struct SaveVoiceTexts {
    std::string_view title;
    std::string_view hint;
};
SaveVoiceTexts save_voice_texts(VoiceOrigin origin, const kavri::TextCatalog& catalog);

// While the view's save dialog is open: the 450-point modal with icon 65 in
// the accent tone, the hint as its subtitle, "Cancel" on its close
// button, and `form` as its body. Its close button, Escape or a backdrop
// press queue SetSaveDialogOpen {false}. Returns the modal's rectangle while
// it is shown.
std::optional<kavri::Rect> show_save_voice_modal(kavri::KitContext& kit, const CurrentVoice& voice,
                                                 const EditorViewState& view, EditorActionList& actions,
                                                 const std::function<void()>& form);

// The rail's list area is at least this high, points.
inline constexpr float kVoicesListMinHeight = 120.0f;

// What the voices browser draws inside the rail.
struct VoicesRailContent {
    std::function<void()> bank_actions;  // the save, import and export row
    std::function<void()> voice_list;    // the filtered lists, inside the scroll area
};

// The search field over the view's search text (its focus raises the
// view's text-focus flag), 6 points, the category chips over the view's
// category, 6 points, the bank's row, 6 points, and the scroll area of the
// available height, at least 120 points. Returns the scroll area's rectangle.
kavri::Rect show_voices_rail(kavri::KitContext& kit, EditorViewState& view, const VoicesRailContent& content);

}  // namespace sorvint
