/*
 * Lays out the select's popup from top to bottom: an optional search field, then either the
 * options that pass the query or a no-match text. The search field runs before the filtering, so
 * the rows follow the text as edited in the same frame. Keys are applied to the filtered rows
 * before these are drawn, and both keys and clicks feed the result.
 */
#include "dialogs/stage/select_popup_body.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "kavri/components/search_field.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/widget_interaction.hpp"

namespace kavri::detail {

namespace {

// The cast matters: tolower is undefined for negative values, which UTF-8 bytes above 127 have
// where char is signed.
char fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool contains_folded(std::string_view text, std::string_view word) {
    const auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                                [](char a, char b) { return fold(a) == fold(b); });
    return it != text.end();
}

void show_no_match(KitContext& context, KitId popup, const ThemePalette& palette, std::string_view text, float width) {
    const Painter painter = Painter::for_current_window();
    ImGui::Dummy({width, 8.0f});
    const LaidOutText laid = layout_plain_text(painter, text, {FontFamily::Proportional, 12.0f});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({width, laid.height});
    context.report_access_node({popup.with("empty"), AccessRole::Label, std::string(text), "", false, true,
                                {at.x, at.y, at.x + width, at.y + laid.height}});
    // A text wider than the body starts at its left edge and is cut off at the right by the clip
    // rectangle.
    const float x = at.x + std::max((width - laid.width) / 2.0f, 0.0f);
    ImGui::PushClipRect(at, {at.x + width, at.y + laid.height}, true);
    paint_text_galley(painter, x, at.y, laid, faded(palette.weak_text));
    ImGui::PopClipRect();
    ImGui::Dummy({width, 8.0f});
}

}  // namespace

SelectTexts select_texts(const KitContext& context, const SelectFilter* filter) {
    const TextCatalog catalog = kit_text_catalog(context);
    // A given text wins even when it is empty; only an absent one falls back to the catalogue.
    const auto pick = [&](const std::optional<std::string_view>& given, std::string_view key) {
        return filter != nullptr && given ? *given : translate_text(catalog, key);
    };
    return {pick(filter != nullptr ? filter->hint : std::nullopt, "search.placeholder"),
            pick(filter != nullptr ? filter->empty_text : std::nullopt, "select.empty"),
            pick(filter != nullptr ? filter->clear_label : std::nullopt, "search.clear")};
}

// The words are tested one by one, each against both texts: "dark bl" passes for the label "Blue"
// with the description "Dark tone". A query that is empty or only spaces has no word that could
// fail, so every option passes.
bool passes_select_filter(const SelectOption& option, std::string_view query) {
    std::size_t at = 0;
    while (at < query.size()) {
        const std::size_t start = query.find_first_not_of(' ', at);
        if (start == std::string_view::npos) {
            break;
        }
        // For the last word find returns npos, which min turns into the end of the query.
        const std::size_t end = std::min(query.find(' ', start), query.size());
        const std::string_view word = query.substr(start, end - start);
        if (!contains_folded(option.label, word) &&
            !(option.description && contains_folded(*option.description, word))) {
            return false;
        }
        at = end;
    }
    return true;
}

SelectBodyResult show_select_popup_body(KitContext& context, KitId popup, float popup_width, const SelectFilter* filter,
                                        std::span<const SelectOption> options, SelectSelection& selection,
                                        const ThemePalette& palette, bool opening) {
    // A popup 200 wide leaves 186 for the body; narrow popups still get 80.
    const float width = std::max(popup_width - 14.0f, 80.0f);
    const bool filtered = filter != nullptr && filter->text != nullptr;
    const SelectTexts texts = select_texts(context, filter);
    bool query_changed = false;
    ImGui::BeginGroup();
    ImGui::PushItemWidth(width);
    // An item without height that holds the group at the full width whatever the rows measure.
    ImGui::Dummy({width, 0.0f});
    if (filtered) {
        ImGui::Dummy({width, 2.0f});
        ImGui::PushOverrideID(popup.imgui_id());
        // Asked for inside the popup's id scope, where the field below also resolves "search", so
        // that both mean the same widget.
        if (opening) {
            context.focus().request(widget_ids("search").kit.with("edit"));
        }
        SearchField field;
        field.width = std::max(width - 4.0f, 72.0f);
        field.id = "search";
        field.text = filter->text;
        field.hint = texts.hint;
        field.clear_label = texts.clear;
        field.size = ButtonSize::Small;
        query_changed = show_search_field(field).changed;
        if (query_changed) {
            context.request_repaint();  // the popup fits its new list one pass later
        }
        ImGui::PopID();
        ImGui::Dummy({width, 3.0f});
    }

    std::vector<SelectRow> rows;
    rows.reserve(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (!filtered || passes_select_filter(options[i], *filter->text)) {
            // The row keeps the option's index in the full list, which differs from its filtered
            // position once an earlier option is dropped.
            rows.push_back({i, &options[i]});
        }
    }
    SelectBodyResult out;
    // Without rows the keys are not read, so the selection stays as it was and both result flags
    // stay false.
    if (rows.empty()) {
        show_no_match(context, popup, palette, texts.empty, width);
    } else {
        const bool stepped = select_option_keys(context, rows, selection);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0.0f, 0.0f});
        const OptionResult r = show_select_options(context, popup, rows, selection, palette, stepped || opening || query_changed);
        ImGui::PopStyleVar();
        out.changed = stepped || r.changed;
        out.chosen = r.clicked;
    }
    ImGui::PopItemWidth();
    ImGui::EndGroup();
    return out;
}

}  // namespace kavri::detail
