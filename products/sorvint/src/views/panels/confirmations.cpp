#include "sorvint/views/panels/confirmations.hpp"

#include <variant>

#include "kavri/i18n/language_choice.hpp"
#include "sorvint/views/shell/regions.hpp"
#include "views/bilingual.hpp"

namespace sorvint {

namespace {

// A confirmation's words; the body is the voice's name between its two parts.
struct ConfirmationWords {
    kavri::ConfirmKind kind;
    detail::Bilingual title;
    detail::Bilingual before_name;
    detail::Bilingual after_name;
    detail::Bilingual confirm;
    detail::Bilingual cancel;
};

constexpr ConfirmationWords kReplaceVoiceWords{
    kavri::ConfirmKind::Replace, {"Replace this voice?", "覆盖已有音色？"},
    {"“", "音色库中已存在“"},    {"” is already in your bank. Saving replaces it.", "”。继续保存将覆盖它。"},
    {"Replace", "覆盖"},         {"Keep it", "取消"}};
constexpr ConfirmationWords kDeleteVoiceWords{
    kavri::ConfirmKind::Delete,   {"Delete this voice?", "删除音色？"},
    {"“", "将从音色库永久删除“"}, {"” will be removed from your bank. This cannot be undone.", "”，此操作无法撤销。"},
    {"Delete", "删除"},           {"Keep it", "取消"}};

constexpr ConfirmationWords kResetChainWords{
    kavri::ConfirmKind::Reset,
    {"Reset the vocal chain?", "重置人声效果链？"},
    {"Every module returns to the Studio Lead chain. Changes not saved as a voice are lost.",
     "所有模块将恢复为 Studio Lead 效果链，未保存为音色的修改将丢失。"},
    {"", ""},
    {"Reset", "重置"},
    {"Keep it", "取消"}};

ConfirmationTexts confirmation_in(const ConfirmationWords& words, std::string_view name, bool chinese) {
    std::string body(words.before_name.in(chinese));
    body.append(name).append(words.after_name.in(chinese));
    return {words.kind, words.title.in(chinese), std::move(body), words.confirm.in(chinese), words.cancel.in(chinese)};
}

}  // namespace

std::optional<ConfirmationTexts> confirmation_texts(const PendingConfirm& pending, bool chinese) {
    if (const auto* replace = std::get_if<ReplaceVoice>(&pending)) {
        return confirmation_in(kReplaceVoiceWords, replace->name, chinese);
    }
    if (const auto* remove = std::get_if<DeleteVoice>(&pending)) {
        return confirmation_in(kDeleteVoiceWords, remove->name, chinese);
    }
    if (std::holds_alternative<ResetRack>(pending)) return confirmation_in(kResetChainWords, {}, chinese);
    return std::nullopt;
}

void show_confirm_dialogs(kavri::KitContext& kit, const ShellModel&, EditorViewState& view, EditorActionList& actions) {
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
