#pragma once
// The unsaved-changes decision dialog's record and its texts.
//
// [UI thread]

#include <cstdint>
#include <optional>
#include <string>

#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"

namespace kavri {

// What the unsaved changes stand in the way of.
enum class DecisionKind : std::uint8_t {
    CloseProduct = 0,  // text: the product's name
    OpenFile = 1,
    NewDocument = 2,
    SwitchItem = 3,  // text: the item's name
    Custom = 4,      // texts: the title and the body
};

// The outcome bytes of show_decision_dialog; 0: nothing in this pass.
inline constexpr std::uint8_t kDecisionSave = 1;
inline constexpr std::uint8_t kDecisionDiscard = 2;
inline constexpr std::uint8_t kDecisionKeepEditing = 3;

struct DecisionDialog {
    KitId id;
    DecisionKind kind = DecisionKind::OpenFile;
    std::string text;    // the product, the item or the custom title, by kind
    std::string custom_body;  // Custom only
    std::optional<std::string> detail;
    std::optional<std::string> body;  // replaces the kind's body
    std::optional<std::string> save_label;
    std::optional<std::string> discard_label;
    std::optional<std::string> keep_label;
    bool can_save = true;  // the save button is offered
    bool save_as = false;  // saving needs a new file name
    bool busy = false;     // a save is under way: keys and dismissal are ignored
    std::optional<float> width;  // the sheet's width through dialog_with_width; none: 496
};

// The detail line; an empty text keeps the record's.
DecisionDialog decision_with_detail(DecisionDialog dialog, std::string text);
// The body in place of the kind's; an empty text keeps the record's.
DecisionDialog decision_with_body(DecisionDialog dialog, std::string text);

// The primary (save), secondary (discard) and cancel (keep editing)
// labels; an empty text keeps the record's.
DecisionDialog dialog_with_text_a(DecisionDialog dialog, std::string text);
DecisionDialog dialog_with_text_c(DecisionDialog dialog, std::string text);
DecisionDialog dialog_with_text_b(DecisionDialog dialog, std::string text);

struct DecisionTexts {
    std::string title;
    std::string body;
    std::string save;
    std::string discard;
    std::string keep;
};

// One pass of the dialog on the confirm sheet (496 points): the warning
// badge, title, body and detail, and the buttons (discard, keep editing,
// save when `can_save`). Returns the outcome byte through the pending-choice
// latch: a button's, else, not busy, with a text field focused only a
// dismissal (3); otherwise Enter or Ctrl+S give 1 with `can_save`, Enter
// gives 3 without it, a dismissal 3. While `busy` nothing is reported.
std::uint8_t show_decision_dialog(const DecisionDialog& dialog, KitContext& context);

// The dialog's texts in `texts`' language, with {product} and {target}
// filled from the record's text.
DecisionTexts decision_texts(const KitDialogTexts& texts, const DecisionDialog& dialog);

}  // namespace kavri
