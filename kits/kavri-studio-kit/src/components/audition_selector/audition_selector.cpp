/*
 * Draws a play/stop button next to a dropdown of phrases and reports what the user did, without
 * applying it. show_audition_selector calls show_phrase_select and show_audition_button in the
 * order the layout flag asks for and gathers both results in one AuditionResponse. The play state
 * and the selected phrase arrive with the spec on each call, so the caller has to apply a click or
 * a choice and pass the new state next time.
 */
#include "kavri_studio/audition_selector.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "components/finite_setter.hpp"
#include "kavri/components/select.hpp"
#include "kavri/tooltip.hpp"

namespace kavri_studio {

namespace {

constexpr kavri::IconId kPlayIcon = 104;
constexpr kavri::IconId kStopIcon = 106;

}  // namespace

AuditionSelectorSpec audition_bar_with_width(AuditionSelectorSpec spec, float width) {
    detail::set_finite_clamped(spec.width, width, 120.0f, 320.0f);
    return spec;
}

AuditionSelectorSpec audition_bar_with_label_width(AuditionSelectorSpec spec, float width) {
    detail::set_finite_clamped(spec.label_width, width, 68.0f, 220.0f);
    return spec;
}

bool show_audition_button(const AuditionSelectorSpec& spec) {
    kavri::ButtonSpec button = spec.playing ? kavri::secondary_button(spec.stop_label)
                                            : kavri::ghost_button(spec.play_label);
    button.leading_icon = spec.playing ? kStopIcon : kPlayIcon;
    button.active = spec.playing;
    button.size = spec.size;
    button = kavri::set_button_width(button, spec.button_width);
    const kavri::KitResponse r = kavri::add_text_button_enabled(spec.enabled, button);
    if (r.hovered && spec.hover_text) {
        kavri::show_tooltip_text(*spec.hover_text);
    }
    return r.clicked;
}

std::optional<std::size_t> show_phrase_select(const AuditionSelectorSpec& spec) {
    if (spec.phrases.empty()) {
        return std::nullopt;
    }
    std::vector<kavri::SelectOption> options;
    options.reserve(spec.phrases.size());
    for (const AuditionPhrase& phrase : spec.phrases) {
        options.push_back({phrase.description, phrase.name, kavri::kNoIcon, true});
    }
    // An index past the end falls back to the last phrase: with 3 phrases, 7 becomes 2. The
    // subtraction relies on the early return above, since size() - 1 would wrap around for an
    // empty list.
    kavri::SelectSelection selection = std::min<std::size_t>(spec.selected, options.size() - 1);
    kavri::Select select;
    select.id = "select";
    select.size = spec.size;
    select = kavri::select_with_width(select, spec.label_width);
    select = kavri::select_with_popup_width(select, spec.width);
    // The select's own id is the fixed text "select", so the pushed id is what keeps two selectors
    // apart. PushOverrideID takes the id as it is, without hashing in the enclosing one, so each
    // selector needs a distinct id_source.
    ImGui::PushOverrideID(spec.id_source.imgui_id());
    const kavri::KitResponse r = kavri::show_select_popup(select, selection, options);
    ImGui::PopID();
    // The clamped index alone is not reported; the caller hears of an index only when the select
    // says it changed.
    if (r.changed && selection) {
        return static_cast<std::size_t>(*selection);
    }
    return std::nullopt;
}

AuditionResponse show_audition_selector(const AuditionSelectorSpec& spec) {
    AuditionResponse out;
    if (spec.inline_layout) {
        out.chosen = show_phrase_select(spec);
        // Without phrases the select draws nothing, and SameLine would pull the button up beside
        // whatever item came before.
        if (!spec.phrases.empty()) {
            ImGui::SameLine();
        }
        out.clicked = show_audition_button(spec);
        return out;
    }
    // Only the horizontal gap is fixed, at 4 points; the vertical one is taken from the current
    // style. The group makes button and select one item for the layout that follows, while the
    // inline branch leaves them as separate items.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4.0f, ImGui::GetStyle().ItemSpacing.y});
    ImGui::BeginGroup();
    out.clicked = show_audition_button(spec);
    if (!spec.phrases.empty()) {
        ImGui::SameLine();
        out.chosen = show_phrase_select(spec);
    }
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    return out;
}

}  // namespace kavri_studio
