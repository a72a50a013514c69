#include "sorvint/views/panels/voices.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "kavri/components/modal.hpp"
#include "kavri/components/text_field.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/tone.hpp"
#include "sorvint/views/shell/view_callbacks.hpp"
#include "views/bilingual.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr std::array<detail::Bilingual, 6> kCategoryLabels = {{
    {"Pop", "流行"},
    {"R&B", "R&B/说唱"},
    {"Rock", "摇滚/现场"},
    {"Voice", "播客"},
    {"Choir", "和声"},
    {"FX", "创意"},
}};

constexpr detail::Bilingual kSaveTitle{"Save voice", "保存音色"};
constexpr detail::Bilingual kUpdateTitle{"Update voice", "更新音色"};
constexpr detail::Bilingual kFactoryHint{"Factory voice · read-only; enter a name for your copy",
                                         "原厂音色（只读）；请输入新名称保存副本"};
constexpr detail::Bilingual kUserHint{"Your save · overwrite with Save or enter a new name",
                                      "自定义音色 · 可直接覆盖保存或输入新名称另存"};
constexpr detail::Bilingual kUnsavedHint{"Not saved yet · name this voice and press Save voice",
                                         "尚未保存 · 命名后点击保存音色"};
constexpr detail::Bilingual kCancel{"Cancel", "取消"};
constexpr detail::Bilingual kFilterHint{"Find a vocal preset", "搜索人声预设"};

constexpr float kRailGap = 6.0f;

}  // namespace

std::string_view voice_category_label(const kavri::KitContext& kit, std::uint8_t category) {
    const std::size_t index = std::min<std::size_t>(category, kCategoryLabels.size() - 1);
    return kCategoryLabels[index].in(kavri::language_is_chinese(kit));
}

SaveVoiceTexts save_voice_texts(VoiceOrigin origin, bool chinese) {
    switch (origin) {
        case VoiceOrigin::Factory:
            return {kSaveTitle.in(chinese), kFactoryHint.in(chinese)};
        case VoiceOrigin::User:
            return {kUpdateTitle.in(chinese), kUserHint.in(chinese)};
        case VoiceOrigin::None:
            return {kSaveTitle.in(chinese), kUnsavedHint.in(chinese)};
    }
    return {kSaveTitle.in(chinese), kUserHint.in(chinese)};
}

std::optional<kavri::Rect> show_save_voice_modal(kavri::KitContext& kit, const CurrentVoice& voice,
                                                 const EditorViewState& view, EditorActionList& actions,
                                                 const std::function<void()>& form) {
    if (!view.save_dialog_open) return std::nullopt;
    const bool chinese = kavri::language_is_chinese(kit);
    const SaveVoiceTexts texts = save_voice_texts(voice.origin, chinese);
    kavri::ModalSpec spec = kavri::new_modal_spec(kavri::KitId::of("sorvint-save-voice"), std::string(texts.title));
    spec = kavri::modal_with_width(std::move(spec), 450.0f);
    spec = kavri::modal_with_subtitle(std::move(spec), std::string(texts.hint));
    spec = kavri::modal_with_close_label(std::move(spec), std::string(kCancel.in(chinese)));
    spec = kavri::modal_with_icon(std::move(spec), 65, kavri::Tone::Accent);
    const kavri::ModalResult result = kavri::show_modal(kit, spec, form);
    if (result.closed) {
        push_editor_action(actions, action::SetSaveDialogOpen{false});
        return std::nullopt;
    }
    return result.rect;
}

kavri::Rect show_voices_rail(kavri::KitContext& kit, EditorViewState& view, const VoicesRailContent& content) {
    const std::string_view hint = kFilterHint.in(kavri::language_is_chinese(kit));
    kavri::TextFieldOptions filter;
    filter.id = "preset-filter";
    filter.text = &view.voice_search;
    filter.hint = hint;
    filter.accessible_name = hint;
    filter.width = std::max(ImGui::GetContentRegionAvail().x, 64.0f);
    if (kavri::show_text_field(kit, filter).focused) view.text_focus = true;

    detail::add_space(kRailGap);
    show_voice_category_filter(kit, view.voice_category);
    detail::add_space(kRailGap);
    content.bank_actions();
    detail::add_space(kRailGap);
    const ImVec2 available = ImGui::GetContentRegionAvail();
    return detail::show_child_region("voices-rail-scroll", {available.x, std::max(available.y, kVoicesListMinHeight)},
                                     ImGuiWindowFlags_None, content.voice_list);
}

}  // namespace sorvint
