#include "kavri/dialogs/decision_dialog.hpp"

#include <utility>

#include "kavri/i18n/message_template.hpp"

namespace kavri {

DecisionDialog decision_with_detail(DecisionDialog dialog, std::string text) {
    if (!text.empty()) dialog.detail = std::move(text);
    return dialog;
}

DecisionDialog decision_with_body(DecisionDialog dialog, std::string text) {
    if (!text.empty()) dialog.body = std::move(text);
    return dialog;
}

namespace {

std::string title_of(const KitDialogTexts& texts, const DecisionDialog& dialog) {
    switch (dialog.kind) {
        case DecisionKind::CloseProduct: return fill_placeholder(texts.save_before_close(), "product", dialog.text);
        case DecisionKind::OpenFile: return std::string(texts.save_before_open());
        case DecisionKind::NewDocument: return std::string(texts.save_before_new());
        case DecisionKind::SwitchItem: return fill_placeholder(texts.save_before_switch(), "target", dialog.text);
        case DecisionKind::Custom: return dialog.text;
    }
    return std::string(texts.save_before_open());
}

}  // namespace

DecisionTexts decision_texts(const KitDialogTexts& texts, const DecisionDialog& dialog) {
    DecisionTexts out;
    out.title = title_of(texts, dialog);
    if (dialog.body) {
        out.body = *dialog.body;
    } else if (dialog.kind == DecisionKind::Custom) {
        out.body = dialog.custom_body;
    } else {
        out.body = std::string(dialog.can_save ? texts.unsaved_body() : texts.unsaved_workspace_body());
    }
    if (dialog.save_label) {
        out.save = *dialog.save_label;
    } else if (dialog.save_as) {
        out.save = std::string(texts.save_as());
    } else {
        out.save = std::string(dialog.kind == DecisionKind::CloseProduct ? texts.save_and_close()
                                                                          : texts.save_and_continue());
    }
    out.discard = dialog.discard_label ? *dialog.discard_label : std::string(texts.discard_changes());
    out.keep = dialog.keep_label ? *dialog.keep_label : std::string(texts.keep_editing());
    return out;
}

}  // namespace kavri
