#include "sorvint/views/panels/confirmations.hpp"

#include <variant>

#include "kavri/i18n/language_choice.hpp"
#include "sorvint/views/shell/regions.hpp"

namespace sorvint {

namespace {

struct ConfirmationTextsFor {
    bool chinese;

    std::optional<ConfirmationTexts> operator()(const std::monostate&) const { return std::nullopt; }
    std::optional<ConfirmationTexts> operator()(const ReplaceVoice& replace) const {
        if (chinese) {
            return ConfirmationTexts{kavri::ConfirmKind::Replace, "覆盖已有音色？",
                                     "音色库中已存在“" + replace.name + "”。继续保存将覆盖它。", "覆盖", "取消"};
        }
        return ConfirmationTexts{kavri::ConfirmKind::Replace, "Replace this voice?",
                                 "“" + replace.name + "” is already in your bank. Saving replaces it.", "Replace",
                                 "Keep it"};
    }
    std::optional<ConfirmationTexts> operator()(const DeleteVoice& remove) const {
        if (chinese) {
            return ConfirmationTexts{kavri::ConfirmKind::Delete, "删除音色？",
                                     "将从音色库永久删除“" + remove.name + "”，此操作无法撤销。", "删除", "取消"};
        }
        return ConfirmationTexts{kavri::ConfirmKind::Delete, "Delete this voice?",
                                 "“" + remove.name + "” will be removed from your bank. This cannot be undone.",
                                 "Delete", "Keep it"};
    }
};

}  // namespace

std::optional<ConfirmationTexts> confirmation_texts(const PendingConfirm& pending, bool chinese) {
    return std::visit(ConfirmationTextsFor{chinese}, pending);
}

void show_confirm_dialogs(kavri::KitContext& kit, const ShellModel&, EditorViewState& view,
                          EditorActionList& actions) {
    const std::optional<ConfirmationTexts> texts =
        confirmation_texts(view.pending_confirm, kavri::language_is_chinese(kit));
    if (!texts) return;
    kavri::ConfirmDialogSpec spec;
    spec.title = texts->title;
    spec.message = texts->body;
    spec.confirm_label = texts->confirm;
    spec.cancel_label = texts->cancel;
    spec.id = kavri::KitId::of("sorvint-confirm");
    spec.kind = texts->kind;
    switch (kavri::confirm_dialog_default(kit, spec)) {
        case kavri::ConfirmDecision::Confirm:
            push_editor_action(actions, action::ConfirmPending{});
            break;
        case kavri::ConfirmDecision::Cancel:
            push_editor_action(actions, action::CancelPending{});
            break;
        case kavri::ConfirmDecision::None:
            break;
    }
}

}  // namespace sorvint
