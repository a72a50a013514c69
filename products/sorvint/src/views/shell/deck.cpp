// The deck's panel and its three widgets: the voice picker, the A/B pair and
// the IN and OUT meters, in the content-bodies' deck bar.

#include "sorvint/views/shell/deck.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <string>

#include "kavri/buttons.hpp"
#include "kavri/color.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/tooltip.hpp"
#include "kavri/widget_interaction.hpp"
#include "sorvint/components/text/product_texts.hpp"
#include "sorvint/views/screens/level_meter.hpp"
#include "sorvint/views/shell/closures.hpp"
#include "sorvint/views/shell/regions.hpp"
#include "sorvint/views/shell/view_callbacks.hpp"
#include "views/body_layout.hpp"

namespace sorvint {

namespace {

constexpr float kDeckMargin = 12.0f;
constexpr float kDeckRowHeight = 28.0f;  // the picker's buttons and pill
constexpr float kDeckPickerSpacing = 2.0f;
constexpr float kDeckAbSpacing = 3.0f;
constexpr float kDeckPillInset = 8.0f;
// Room kept free for the edited dot. Its centre lies 4 inside the inner edge and its radius is
// 2.8, so it reaches 6.8 in and leaves a gap of 4.2 to the name.
constexpr float kDeckEditedNameRoom = 11.0f;
constexpr float kDeckEditedDotRadius = 2.8f;
constexpr kavri::Color kDeckEditedColour = kavri::Color::rgb(0xA855F7);
constexpr kavri::TextFont kDeckPillFont{kavri::FontFamily::Proportional, 11.6f};
constexpr kavri::IconId kDeckCopyIcon = 79;
constexpr float kDeckMeterWidth = 40.0f;
constexpr float kDeckMeterHeight = 5.0f;      // raised to the meter's least height
constexpr float kDeckMeterRowHeight = 14.0f;  // the meter's least row height

char deck_slot_letter(bool slot_b) { return slot_b ? 'B' : 'A'; }

// The name pill: hover-sensing, its border and dot purple while edited.
void show_voice_pill(kavri::KitContext& kit, const kavri::ThemePalette& palette, float row_width,
                     const std::string& name, bool edited) {
    // A row of 900 gives a pill of 135. Rows under about 747 stay at 112, and rows over about 1107
    // stay at 166.
    const float width = std::clamp(row_width * 0.15f, 112.0f, 166.0f);
    const kavri::detail::Interaction pill = kavri::detail::interact(kit, kavri::detail::widget_ids("deck-voice-pill"),
                                                                    width, kDeckRowHeight, kavri::ButtonSense::Hover);
    const kavri::Rect r = pill.response.rect;
    const float inner_right = r.right - kDeckPillInset;
    // A pill of 135 leaves 119 for the name after both insets, or 108 while the edited dot needs
    // its room. The floor of 24 keeps the text layout from getting a zero or negative width.
    const float name_width =
        std::max(inner_right - (r.left + kDeckPillInset) - (edited ? kDeckEditedNameRoom : 0.0f), 24.0f);
    const kavri::Rect name_box{r.left + kDeckPillInset, r.top, r.left + kDeckPillInset + name_width, r.bottom};
    // Reports the whole name, not the shortened one, and does so even when the pill is not
    // visible.
    kit.report_access_node({pill.response.id, kavri::AccessRole::Label, name, "", false, true, name_box});
    const kavri::Painter painter = kavri::Painter::for_current_window();
    // Laid out before the visibility test because the tooltip decision at the end needs to know
    // whether the name was cut.
    const kavri::ElidedText shown = kavri::layout_elided_text(painter, name, kDeckPillFont, name_width);
    if (pill.visible) {
        const kavri::CornerRadius radius = kavri::CornerRadius::same(6);
        painter.fill_rect(r, radius, kavri::detail::faded(palette.window));
        const kavri::Color border = edited ? kavri::scale_opacity(kDeckEditedColour, 0.68f) : palette.edge;
        painter.stroke_rect(r, radius, {1.0f, kavri::detail::faded(border)}, kavri::StrokeSide::Inside);
        kavri::paint_text_galley(painter, name_box.left, (r.top + r.bottom - shown.text.height) / 2.0f, shown.text,
                                 kavri::detail::faded(palette.text));
        if (edited) {
            painter.fill_circle({inner_right - 4.0f, (r.top + r.bottom) / 2.0f}, kDeckEditedDotRadius,
                                kavri::detail::faded(kDeckEditedColour));
        }
    }
    // The name as hover text where the pill cuts it: a whole name would only
    // be repeated, over the panes below the deck.
    if (pill.response.hovered && shown.elided) kavri::show_tooltip_text(name);
}

// Previous, the name pill, next: each button queues a LoadVoice.
void show_voice_picker(kavri::KitContext& kit, const ShellModel& model, float row_width, EditorActionList& actions) {
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    // The place is looked up anew on each call, not stored, so it stays right when the voice list
    // changes.
    const VoicePlace place = find_current_voice(model.current, model.voices);
    const bool enabled = !model.voices.empty();
    // step_voice returns its own copy, which can be moved into the action. With no voices it
    // returns nothing and no action is queued.
    const auto load = [&](bool forward) {
        if (auto voice = step_voice(place, model.voices, forward)) {
            push_editor_action(actions, action::LoadVoice{std::move(*voice)});
        }
    };
    // Only the horizontal spacing is changed; the vertical one is passed through. The group makes
    // the two buttons and the pill a single item for the layout around them.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kDeckPickerSpacing, ImGui::GetStyle().ItemSpacing.y});
    ImGui::BeginGroup();
    if (previous_voice_button(kit, enabled).clicked) load(false);
    ImGui::SameLine();
    // Without a current voice the pill shows the title's "Host project".
    const bool voice = model.current.origin != VoiceOrigin::None;
    // The edited mark needs a current voice, so the title is never shown as edited.
    show_voice_pill(kit, palette, row_width, voice ? model.current.name : model.title, voice && model.current.edited);
    ImGui::SameLine();
    if (show_next_voice_button(kit, enabled).clicked) load(true);
    ImGui::EndGroup();
    ImGui::PopStyleVar();
}

// "A/B · A" or "A/B · B" (tinted while B is live) and "Copy".
void show_ab_pair(kavri::KitContext& kit, bool slot_b, EditorActionList& actions) {
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    const std::string ab_label = std::string("A/B · ") + deck_slot_letter(slot_b);
    kavri::ButtonSpec ab = kavri::ghost_button(ab_label);
    ab.active = slot_b;
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    kavri::ButtonSpec copy = kavri::ghost_button(kavri::translate_text(catalog, "Copy"));
    copy.leading_icon = kDeckCopyIcon;
    // Copying goes from the live slot to the other one: with B live the hover text reads "Copy
    // Slot B into Slot A".
    const std::array<kavri::MessageArg, 2> slots{
        {{"from", std::string(1, deck_slot_letter(slot_b))}, {"to", std::string(1, deck_slot_letter(!slot_b))}}};
    const std::string copy_hover = kavri::translate_and_format(catalog, "Copy Slot {from} into Slot {to}", slots);
    const float height = kavri::text_button_metrics(ab.size, palette.large_controls).height;
    // Both buttons are centred by the first one's height. The tighter spacing is pushed inside the
    // callback, so it applies to the pair and not to the centring around it.
    detail::centre_in_row(kDeckRowHeight, height, [&] {
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kDeckAbSpacing, ImGui::GetStyle().ItemSpacing.y});
        const kavri::KitResponse toggle = kavri::show_text_button(ab);
        if (toggle.hovered) {
            kavri::show_tooltip_text(kavri::translate_text(catalog, "Toggle instant A/B vocal chain comparison"));
        }
        // Toggle and copy are only queued. The slot letter was read before, so label and hover
        // text agree for the whole pass even if the button is clicked now.
        if (toggle.clicked) push_editor_action(actions, action::ToggleAbSlot{});
        ImGui::SameLine();
        const kavri::KitResponse copied = kavri::show_text_button(copy);
        if (copied.hovered) kavri::show_tooltip_text(copy_hover);
        if (copied.clicked) push_editor_action(actions, action::CopyActiveSlot{});
        ImGui::PopStyleVar();
    });
}

// IN (its lamp from the input level) and OUT (its lamp the model's clip flag).
void show_deck_meters(kavri::KitContext& kit, const MeterReadings& meters) {
    const kavri::TextCatalog catalog = text_catalog_for(kavri::read_active_language(kit));
    // Each helper takes a spec and returns the changed one, so the results have to be assigned.
    // The label is an owned string, as the spec outlives this lambda.
    const auto meter = [&](std::string_view key, float body_dbfs, float peak_dbfs) {
        LevelMeterSpec spec = level_meter_height(level_meter_width({}, kDeckMeterWidth), kDeckMeterHeight);
        spec = level_meter_levels(spec, body_dbfs, peak_dbfs);
        spec.label = localize_owned(catalog, key);
        return spec;
    };
    // IN has a single reading, which serves as both body and peak; OUT gets a separate peak.
    const LevelMeterSpec in = meter("IN", meters.input_db, meters.input_db);
    LevelMeterSpec out = meter("OUT", meters.output_db, meters.peak_db);
    // Set after the levels, so the model's flag is what counts whatever the level helper put
    // there.
    out.clip = meters.clip;
    detail::centre_in_row(kDeckRowHeight, kDeckMeterRowHeight, [&] {
        (void)level_meter_show(in, kit);
        ImGui::SameLine();
        (void)level_meter_show(out, kit);
    });
}

}  // namespace

// A voice matches on its name and on being in the user bank or not, so a user voice and a built-in
// one may share a name. The first match wins. Without one the index is the list's size, which is
// no valid position, so callers must check found first.
VoicePlace find_current_voice(const CurrentVoice& current, std::span<const StoredVoice> voices) {
    if (current.origin != VoiceOrigin::None) {
        const bool user = current.origin == VoiceOrigin::User;
        for (std::size_t i = 0; i < voices.size(); ++i) {
            if (voices[i].name == current.name && (voices[i].bank == kUserBank) == user) return {true, i};
        }
    }
    return {false, voices.size()};
}

// Steps round the list as a ring: with 5 voices, forward from 4 gives 0 and back from 0 gives (0 +
// 4) % 5 = 4. Adding n before subtracting 1 keeps the unsigned index from wrapping below zero.
// With no known place, forward starts at the first voice and back at the last. The range test also
// catches an index taken from a longer list.
std::optional<StoredVoice> step_voice(VoicePlace place, std::span<const StoredVoice> voices, bool forward) {
    if (voices.empty()) return std::nullopt;
    const std::size_t n = voices.size();
    if (!place.found || place.index >= n) return forward ? voices.front() : voices.back();
    return voices[forward ? (place.index + 1) % n : (place.index + n - 1) % n];
}

void show_deck(kavri::KitContext& kit, const ShellModel& model, EditorViewState&, EditorActionList& actions) {
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(kit);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const kavri::Rect panel{at.x, at.y, at.x + width, at.y + kDeckHeight};
    const kavri::Painter outer = kavri::Painter::for_current_window();
    // Filled in the surrounding window; the child region has no background of its own, so this
    // colour shows through it.
    outer.fill_rect(panel, {}, kavri::detail::faded(palette.surface));
    // The margin comes off both sides, so a deck of 900 has a row of 876. A deck narrower than the
    // margins gets 0, not a negative width.
    const float row_width = std::max(width - 2.0f * kDeckMargin, 0.0f);
    detail::show_child_region(
        "sorvint-deck", {width, kDeckHeight},
        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse, [&] {
            // Places the row in screen coordinates from the panel's corner, half of the spare
            // height down, so any padding of the child region does not shift it.
            ImGui::SetCursorScreenPos({panel.left + kDeckMargin, panel.top + (kDeckHeight - kDeckRowHeight) / 2.0f});
            // The plug-in's deck has no right-hand group.
            DeckWidgets widgets;
            // The three callbacks refer to locals of this function, so they may only run within
            // the show_deck_bar call below.
            widgets.voice_picker = [&] { show_voice_picker(kit, model, row_width, actions); };
            widgets.ab_button = [&] { show_ab_pair(kit, model.slot_b_active, actions); };
            widgets.io_meters = [&] { show_deck_meters(kit, model.meters); };
            show_deck_bar(kit, {row_width, true, kDeckRowHeight}, widgets);
        });
    // A separator one unit high along the panel's bottom edge. It lies inside kDeckHeight and adds
    // nothing to the layout.
    outer.fill_rect({panel.left, panel.bottom - 1.0f, panel.right, panel.bottom}, {},
                    kavri::detail::faded(kavri::scale_opacity(palette.edge, 0.8f)));
}

}  // namespace sorvint
