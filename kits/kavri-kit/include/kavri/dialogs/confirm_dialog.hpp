#pragma once
// The confirmation dialog: one operation confirmed or cancelled in a
// decision sheet, optionally only after the user typed a token (an item's
// name) exactly, with a counter, a match bar and colours as feedback.
// Immediate mode: called every frame with the same spec while open; its
// records live in UI memory under the dialog id.
//
// [UI thread, inside a pass]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/components/text_field.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/tone.hpp"

namespace kavri {

enum class ConfirmKind : std::uint8_t {
    Neutral = 0,
    Information = 1,
    Success = 2,
    Warning = 3,
    Danger = 4,
    Delete = 5,
    Replace = 6,
    Reset = 7,
    Clear = 8,
};

struct ConfirmDialogSpec {
    std::optional<std::string_view> title;          // none: the kind's title
    std::optional<std::string_view> detail;         // the item concerned, in a callout
    std::optional<std::string_view> confirm_label;  // none: the kind's action
    std::optional<std::string_view> cancel_label;   // none: "Cancel"
    std::optional<std::string_view> token;          // typed confirmation required
    std::string_view message;
    KitId id;
    ConfirmKind kind = ConfirmKind::Neutral;
    bool enter_cancels = false;
};

enum class ConfirmDecision : std::uint8_t { None = 0, Confirm = 1, Cancel = 2 };

// Typed text against the token, in Unicode scalar values.
struct TokenMatch {
    std::size_t matched = 0;  // common prefix
    std::size_t typed_length = 0;
    std::size_t token_length = 0;
    bool wrong = false;  // typed past the match
    bool exact = false;  // typed text equals the token
};
TokenMatch match_token(std::string_view token, std::string_view typed);

// The tone a kind gives the dialog.
Tone confirm_kind_tone(ConfirmKind kind);

struct TokenFieldResult {
    TextFieldResponse field;
    bool exact = false;
    bool lost_focus = false;  // the field lost the keyboard focus in this frame
};
// The typed-confirmation block: prompt and counter, the field, the match bar.
TokenFieldResult show_token_field(KitContext& context, const ThemePalette& palette, KitId dialog, Tone tone,
                                  const KitDialogTexts& texts, std::string_view token, std::string& typed,
                                  bool request_focus);

// The decision to report in this pass: one made in a pass that is thrown
// away is held under `id` and reported in the next pass only.
ConfirmDecision hold_decision(KitContext& context, KitId id, ConfirmDecision decision);

// With `dont_ask_again`, the footer shows a checkbox bound to it.
ConfirmDecision show_confirm_dialog(KitContext& context, const ConfirmDialogSpec& spec, bool* dont_ask_again);
ConfirmDecision confirm_dialog_default(KitContext& context, const ConfirmDialogSpec& spec);

}  // namespace kavri
