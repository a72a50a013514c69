// Sections: scale toolbar; companion plug-in control; canvas toolbar pieces
// (pan thumb, gain legend, note edits, reference-guide button).

#include "views/workspace/toolbars.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/i18n/key_names.hpp"
#include "app/views/shell/shared_labels.hpp"
#include "engine/correction/clip_correction.hpp"
#include "harmony/scale.hpp"
#include "harmony/scale_targets.hpp"
#include "kavri/buttons.hpp"
#include "kavri/components/select.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/menu/menu_item.hpp"
#include "kavri/menu/plugin_slot_popup.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "kavri/tooltip.hpp"
#include "kavri_pitch/note_gain_colour.hpp"
#include "views/workspace/popover.hpp"
#include "views/workspace/stage_tools.hpp"

namespace app::views {

namespace {

constexpr float kUnlockedOpacity = 0.6f;
// The drawn thumb and the conversion from pointer to scroll position share this width, so the two
// stay in step.
constexpr float kPanTrack = 52.0f;
constexpr float kPanHeight = 16.0f;

// The tip serves as the button's label, since an icon has no visible text of its own.
kavri::IconButtonSpec icon_toggle(std::string_view tip, kavri::IconId icon, bool selected) {
    return kavri::IconButtonSpec{.label = tip, .icon = icon, .size = kavri::IconButtonSize::Small, .active = selected};
}

kavri::ButtonSpec text_toggle(std::string_view label, kavri::IconId icon, bool selected) {
    kavri::ButtonSpec spec = kavri::ghost_button(label);
    spec.leading_icon = icon;
    spec.size = kavri::ButtonSize::Small;
    spec.active = selected;
    return spec;
}

// A compact icon toggle or a text toggle with a hover text.
kavri::KitResponse show_toggle(bool compact, std::string_view label, std::string_view tip, kavri::IconId icon,
                               bool selected) {
    // The icon form already carries the tip as its label, so a tooltip is added only for the text
    // form.
    if (compact) return kavri::draw_icon_button(icon_toggle(tip, icon, selected));
    const kavri::KitResponse r = kavri::show_text_button(text_toggle(label, icon, selected));
    if (r.hovered && !tip.empty()) kavri::show_tooltip_text(tip);
    return r;
}

std::string_view text(const kavri::TextCatalog& texts, std::string_view key) {
    return kavri::translate_text(texts, key);
}

}  // namespace

// ---- scale toolbar ---------------------------------------------------------------

ScaleChoice read_scale_choice(const engine::Project* project, const tonality::KeyEstimate* key, ViewState& state) {
    // No project, no tuning rules or a chromatic scale all count as unlocked.
    const bool locked = project && project->tuning.rules &&
                        project->tuning.rules->scale.kind.tag != harmony::ScaleKind::Tag::Chromatic;
    if (!locked) {
        // Until a scale is locked, the lock starts at the key the window reports.
        const std::optional<tonality::KeyCandidate> detected = key ? reported_key(*key) : std::nullopt;
        // The branch for a locked scale below sets scale_remembered. Until that happens, each call
        // with a detected key overwrites the remembered scale, so it follows the estimate.
        // Afterwards the estimate is ignored, and unlocking brings back the last scale remembered,
        // not the detected one.
        if (!state.scale_remembered && detected) {
            state.remembered_tonic = static_cast<std::uint8_t>(detected->tonic % 12);
            state.remembered_scale_kind = key_scale_kind(*detected);
            state.remembered_custom_mask = 0;
        }
        return ScaleChoice{state.remembered_tonic, state.remembered_scale_kind, state.remembered_custom_mask};
    }
    ScaleChoice choice;
    const harmony::Scale& scale = project->tuning.rules->scale;
    const auto tonic = static_cast<std::uint8_t>(scale.tonic);
    const auto kind = static_cast<std::uint16_t>(scale.kind.tag);
    // From here the project's scale is the source, and the view state is only a copy kept for the
    // next lock.
    state.scale_remembered = true;
    state.remembered_tonic = tonic;
    choice.locked = true;
    choice.tonic = tonic;
    // A custom scale returns before the remembered kind and mask are written, so those two keep
    // their earlier values while the tonic is already updated.
    if (kind == kCustomScaleKind) {
        choice.custom = true;
        choice.kind = kind;
        choice.mask = scale.kind.custom_mask;
        return choice;
    }
    state.remembered_scale_kind = kind;
    state.remembered_custom_mask = 0;
    choice.kind = kind;
    choice.mask = 0;
    return choice;
}

// Relies on read_scale_choice having filled the remembered fields. With tonic 9 and kind 3 locked,
// a click sends {9, 0, 0}; once the project reads as unlocked, the next click sends the remembered
// {9, 3, 0} again.
action::SetScale lock_toggle_action(const ScaleChoice& choice, const ViewState& state) {
    if (choice.locked) return action::SetScale{choice.tonic, 0, 0};
    return action::SetScale{state.remembered_tonic, state.remembered_scale_kind, state.remembered_custom_mask};
}

// Wraps the tonic into 0..11, so 14 becomes 2. The kind and mask come from the remembered scale,
// not from the current choice, so a pick made while unlocked sends that scale along with the new
// tonic.
action::SetScale choose_tonic(std::uint8_t tonic, ViewState& state) {
    state.remembered_tonic = static_cast<std::uint8_t>(tonic % 12);
    return action::SetScale{state.remembered_tonic, state.remembered_scale_kind, state.remembered_custom_mask};
}

// An entry past the end is clamped to the last picker kind. The mask is cleared in both the state
// and the action, so a mask from an earlier custom scale cannot travel with a picked kind.
action::SetScale choose_scale_kind(const ScaleChoice& choice, std::size_t entry, ViewState& state) {
    state.remembered_scale_kind = kScalePickerKinds[std::min(entry, std::size(kScalePickerKinds) - 1)];
    state.remembered_custom_mask = 0;
    return action::SetScale{choice.tonic, state.remembered_scale_kind, 0};
}

void show_tonic_scale_pickers(const ScaleChoice& choice, ViewState& state, const kavri::TextCatalog& texts,
                              bool compact, AppActionList& actions) {
    // Multiplies the current alpha instead of replacing it, so an outer fade still shows: 0.5
    // outside gives 0.3 here. The pickers are only dimmed and still take clicks while unlocked.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (choice.locked ? 1.0f : kUnlockedOpacity));

    std::array<kavri::SelectOption, 12> tonics{};
    for (std::uint8_t pc = 0; pc < 12; ++pc) tonics[pc].label = tonic_name(pc);
    kavri::Select tonic_select;
    tonic_select.id = "pitch-toolbar-tonic";
    tonic_select.size = kavri::ButtonSize::Small;
    tonic_select =
        kavri::select_with_popup_width(kavri::select_with_width(tonic_select, compact ? 46.0f : 52.0f), 74.0f);
    kavri::SelectSelection tonic = choice.tonic;
    // The selection can be empty, and the index is checked before it is narrowed to eight bits.
    if (kavri::show_select_popup(tonic_select, tonic, tonics).changed && tonic && *tonic < 12)
        actions.push_back(choose_tonic(static_cast<std::uint8_t>(*tonic), state));

    ImGui::SameLine();
    std::array<kavri::SelectOption, std::size(kScalePickerKinds)> kinds{};
    // Stays 0 when the current kind is not among the picker's kinds.
    std::size_t shown = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        kinds[i].label = scale_kind_label(kScalePickerKinds[i], texts);
        if (kScalePickerKinds[i] == choice.kind) shown = i;
    }
    kavri::Select kind_select;
    kind_select.id = "pitch-toolbar-scale";
    kind_select.size = kavri::ButtonSize::Small;
    kind_select =
        kavri::select_with_popup_width(kavri::select_with_width(kind_select, compact ? 82.0f : 96.0f), 152.0f);
    kavri::SelectSelection kind = shown;  // a custom scale shows the first entry
    if (kavri::show_select_popup(kind_select, kind, kinds).changed && kind && *kind < kinds.size())
        actions.push_back(choose_scale_kind(choice, *kind, state));
    ImGui::PopStyleVar();
}

// Reads the scale once and draws each control from that one choice, so the row agrees with itself
// within a frame. Scale clicks only queue actions and show once the project has changed; the snap
// toggle is view state and takes effect at once.
void show_scale_toolbar(const ViewContext& view, ViewState& state, const kavri::TextCatalog& texts, bool compact,
                        AppActionList& actions, const std::function<void(const ScaleChoice&)>& popover) {
    // Without a clip there is no key estimate, and an unlocked toolbar then shows the remembered
    // scale as it stands.
    const ScaleChoice choice = read_scale_choice(view.project.get(), view.clip ? &view.clip->key : nullptr, state);
    ImGui::PushID("pitch-scale-toolbar");
    const std::string_view lock_tip = text(texts, "scale.lock_tip");
    if (show_toggle(compact, text(texts, "scale.label"), lock_tip, choice.locked ? 137 : 138, choice.locked).clicked)
        actions.push_back(lock_toggle_action(choice, state));
    ImGui::SameLine();
    show_tonic_scale_pickers(choice, state, texts, compact, actions);
    ImGui::SameLine();
    const kavri::KitResponse custom =
        kavri::draw_icon_button(icon_toggle(text(texts, "scale.custom_popover_tip"), 123, choice.custom));
    show_button_popover(
        "pitch-custom-scale-popover", custom, kScalePopoverMinWidth,
        [&] {
            // Calling an empty std::function throws, so a caller may pass none and get an empty
            // popover.
            if (popover) popover(choice);
        },
        kScalePopoverMaxWidth);
    ImGui::SameLine();
    if (show_toggle(compact, text(texts, "scale.snap"), text(texts, "scale.snap_tip"), 217, state.snap_enabled)
            .clicked) {
        // The flag is held twice, for this toggle and for the canvas viewport. Both must change
        // together or the button and the canvas would disagree.
        state.snap_enabled = !state.snap_enabled;
        state.canvas_viewport.snap = state.snap_enabled;
    }
    ImGui::PopID();
}

// Belongs inside an open popover, because a click also closes the current one.
void show_apply_key_button(const kavri::TextCatalog& texts, AppActionList& actions) {
    kavri::ButtonSpec spec = kavri::secondary_button(text(texts, "action.apply_key"));
    spec.size = kavri::ButtonSize::Small;
    if (kavri::show_text_button(spec).clicked) {
        actions.push_back(action::ApplyDetectedKey{});
        close_current_popover();
    }
}

// ---- companion plug-in control ---------------------------------------------------

CompanionEvent companion_main_event(const CompanionInsert& insert) {
    // The order of the tests is the rule: loaded wins over available, and available over scanning.
    // A loaded plug-in can therefore open its editor during a scan, while one that is neither
    // loaded nor available gives None until the scan ends and Rescan after that.
    if (insert.loaded) return insert.editor_open ? CompanionEvent::CloseEditor : CompanionEvent::OpenEditor;
    if (insert.available) return CompanionEvent::Load;
    return insert.scanning ? CompanionEvent::None : CompanionEvent::Rescan;
}

// Turns an event into a command for the track of the insert. The preset index matters only for
// ChoosePreset, and None yields no command.
std::optional<engine::TrackFxCommand> companion_command(CompanionEvent event, const CompanionInsert& insert,
                                                        std::uint64_t preset_index) {
    namespace fx = engine::track_fx;
    switch (event) {
        case CompanionEvent::Load:
            return fx::AddPluginFx{insert.track};
        case CompanionEvent::OpenEditor:
            return fx::OpenEditor{insert.track};
        case CompanionEvent::CloseEditor:
            return fx::CloseRack{insert.track};
        case CompanionEvent::ToggleBypass:
            // Sends the wanted state, not a flip: two clicks handled from the same snapshot ask
            // for the same result instead of cancelling out.
            return fx::SetBypass{insert.track, !insert.bypassed};
        case CompanionEvent::Remove:
            return fx::Remove{insert.track};
        case CompanionEvent::ChoosePreset:
            return fx::SelectPreset{preset_index, insert.track};
        case CompanionEvent::PresetListOpened:
            return fx::RefreshPresets{insert.track};
        case CompanionEvent::Rescan:
            return fx::Rescan{};
        case CompanionEvent::None:
            break;
    }
    return std::nullopt;
}

// Draws the main button, and for a loaded plug-in also the bypass chip and the preset button with
// its popover. Each click goes through companion_main_event or a fixed event, then
// companion_command, and is queued as a TrackFx action; the insert is only read, so changes appear
// with a later snapshot.
void show_companion_toolbar_button(const CompanionInsert& insert, kavri::UiLanguage language, AppActionList& actions,
                                   float max_width) {
    // Kept so that the room left for the preset button can be worked out after the first two
    // buttons are placed.
    const float left = ImGui::GetCursorScreenPos().x;
    kavri::KitContext* context = kavri::current_kit_context();
    const FxMenuTexts menu = fx_menu_texts("pitch-toolbar-sorvint", insert, language);
    ImGui::PushID("pitch-toolbar-sorvint");
    const auto queue = [&](CompanionEvent event, std::uint64_t preset = 0) {
        // An event without a command is dropped here, so callers need not test for it.
        if (auto command = companion_command(event, insert, preset)) actions.push_back(action::TrackFx{*command});
    };
    const CompanionEvent main = companion_main_event(insert);
    // None falls through to the scanning text, since companion_main_event gives None only during a
    // scan.
    const std::string_view tip = main == CompanionEvent::Load          ? menu[FxText::Add]
                                 : main == CompanionEvent::OpenEditor  ? menu[FxText::OpenRack]
                                 : main == CompanionEvent::CloseEditor ? menu[FxText::CloseRack]
                                 : main == CompanionEvent::Rescan      ? menu[FxText::Rescan]
                                                                       : menu[FxText::Scanning];
    const std::string name = insert.plugin_name.empty() ? std::string("Sorvint") : insert.plugin_name;
    kavri::ButtonSpec spec = kavri::secondary_button(name);
    spec.size = kavri::ButtonSize::Small;
    spec.leading_icon = 102;
    spec.active = insert.editor_open;
    // Bypass is looked at only when the plug-in is loaded; otherwise there is no dot.
    spec.dot_tone = insert.loaded ? (insert.bypassed ? kavri::Tone::Warning : kavri::Tone::Success) : kavri::Tone::None;
    const kavri::KitResponse button = kavri::add_text_button_enabled(main != CompanionEvent::None, spec);
    // The hover text names what a click does; screen readers get it as the hint.
    if (context) {
        // The node may be missing for this button, in which case the hint is skipped.
        if (kavri::AccessNode* node = context->find_access_node(button.id)) node->hint = std::string(tip);
    }
    if (button.hovered) kavri::show_tooltip_text(tip);
    if (button.clicked && main != CompanionEvent::None) queue(main);
    if (insert.loaded) {
        ImGui::SameLine();
        // The chip names the state; it keeps one width so the preset button stays put.
        const kavri::ButtonSpec chip = kavri::keep_width_for_labels(
            text_toggle(insert.bypassed ? menu[FxText::Bypassed] : menu[FxText::Active], kavri::kNoIcon,
                        insert.bypassed),
            {menu[FxText::Bypassed], menu[FxText::Active]});
        if (kavri::show_text_button(chip).clicked) queue(CompanionEvent::ToggleBypass);
        ImGui::SameLine();
        std::string preset(insert.current_preset ? std::string_view(*insert.current_preset) : menu[FxText::Preset]);
        // The bullet marks unsaved changes to a named preset; the generic text shown without a
        // preset never gets it.
        if (insert.current_preset && insert.preset_modified) preset += " \u2022";
        kavri::ButtonSpec preset_spec = kavri::ghost_button(preset);
        preset_spec.size = kavri::ButtonSize::Small;
        preset_spec.trailing_icon = 5;
        // What the main button, the chip and the gaps have used is taken off the limit. With a
        // limit of 400, a start at 800 and the cursor at 1040, 160 is left for the preset name.
        const float room = max_width - (ImGui::GetCursorScreenPos().x - left);
        const kavri::ElidedText shown = kavri::fit_button_label(preset_spec, preset, room);
        // By ImGui's convention only the part from ### on makes the ID, so the button keeps its
        // identity when the preset changes or the name is cut at another width.
        const std::string shown_id = shown.text.text + "###preset";
        preset_spec.label = shown_id;
        const kavri::KitResponse list = kavri::show_text_button(preset_spec);
        if (list.hovered) {
            // A shortened name is given in full above the tip, as the button no longer shows it.
            kavri::show_tooltip_text(shown.elided ? preset + "\n" + std::string(menu[FxText::PresetTip])
                                                  : std::string(menu[FxText::PresetTip]));
        }
        // Asks for fresh presets only on the click that opens the list, not on one made while it
        // is open. The test has to run before show_button_popover gets the same click.
        if (list.clicked && !ImGui::IsPopupOpen("pitch-toolbar-sorvint-presets"))
            queue(CompanionEvent::PresetListOpened);
        show_button_popover("pitch-toolbar-sorvint-presets", list, 200.0f, [&] {
            if (!context) return;
            const kavri::ThemePalette palette = kavri::resolve_ui_theme(*context);
            const kavri::PluginSlotRecord slot{.name = name,
                                               .loaded = insert.loaded,
                                               .state_known = insert.loaded,
                                               .bypassed = insert.bypassed,
                                               .scanning = insert.scanning,
                                               .bypassed_text = menu[FxText::Bypassed],
                                               .active_text = menu[FxText::Active],
                                               .scanning_text = menu[FxText::Scanning],
                                               .not_loaded_text = menu[FxText::Unavailable],
                                               .has_presets = !insert.presets.empty(),
                                               .presets_wanted = true,
                                               .note = std::nullopt,
                                               .name_color = palette.text,
                                               .muted_color = palette.weak_text,
                                               .ready_color = palette.accent,
                                               .note_color = palette.weak_text};
            const auto preset_list = [&] {
                for (std::size_t i = 0; i < insert.presets.size(); ++i) {
                    // Scoped by index, so two presets with the same name still have separate IDs.
                    ImGui::PushID(static_cast<int>(i));
                    kavri::MenuItem item = kavri::new_text_label(insert.presets[i]);
                    // The check mark compares names while the command below sends the index, so
                    // presets sharing the current name are all checked. With no current preset
                    // nothing is.
                    item.checked = insert.current_preset == insert.presets[i];
                    if (kavri::add_menu_item(*context, item).clicked) {
                        queue(CompanionEvent::ChoosePreset, i);
                        close_current_popover();
                    }
                    ImGui::PopID();
                }
                // Divides the presets from the remove entry that control_row adds.
                ImGui::Separator();
            };
            const auto control_row = [&] {
                kavri::MenuItem remove = kavri::new_text_label(menu[FxText::Remove]);
                remove.destructive = true;
                remove.icon = 81;
                if (kavri::add_menu_item(*context, remove).clicked) {
                    queue(CompanionEvent::Remove);
                    close_current_popover();
                }
            };
            kavri::show_plugin_slot_popup_body(slot, preset_list, control_row);
        });
    }
    ImGui::PopID();
}

// ---- canvas toolbar pieces -------------------------------------------------------

PanThumb pan_thumb_geometry(const kavri_pitch::CanvasViewport& viewport, double duration) {
    // An infinite or NaN zoom is treated as 1, which fills the track and turns dragging off.
    const double zoom = std::isfinite(viewport.time_zoom) ? viewport.time_zoom : 1.0;
    PanThumb thumb;
    // The thumb covers the visible share of the track but stays wide enough to grab: zoom 2 gives
    // 52 / 2 = 26, zoom 10 gives 5.2 and is raised to 12. A zoom below 1 counts as 1.
    thumb.width = std::clamp(kPanTrack / static_cast<float>(std::max(zoom, 1.0)), 12.0f, kPanTrack);
    // The scroll fraction runs over the free part of the track only. At zoom 2 a fraction of 0.5
    // puts the left edge at 0.5 * 26 = 13, which centres the thumb.
    thumb.left = kavri_pitch::scroll_fraction(viewport, duration).fraction * std::max(kPanTrack - thumb.width, 1.0f);
    // Nearly unzoomed views have nothing worth panning, and a gesture already under way on the
    // canvas keeps this control from moving the same offset.
    thumb.interactive = zoom > 1.02 && !kavri_pitch::is_interacting(viewport);
    return thumb;
}

void show_pan_thumb(kavri_pitch::CanvasViewport& viewport, double duration) {
    const PanThumb thumb = pan_thumb_geometry(viewport, duration);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The whole track is the hit area, so a press beside the thumb moves it there and a drag may
    // start anywhere on it.
    ImGui::InvisibleButton("pitch-toolbar-pan-thumb", {kPanTrack, kPanHeight});
    if (thumb.interactive && ImGui::IsItemActive()) {
        const float x = ImGui::GetIO().MousePos.x;
        // The inverse of pan_thumb_geometry, with the thumb centred on the pointer. At zoom 2 the
        // thumb is 26 wide, so a pointer 26 into the track gives (26 - 13) / 26 = 0.5. The clamp
        // holds the ends when the pointer leaves the track, and the lower bound of 1 avoids
        // dividing by zero when the thumb fills it.
        const float fraction =
            std::clamp((x - at.x - thumb.width / 2.0f) / std::max(kPanTrack - thumb.width, 1.0f), 0.0f, 1.0f);
        kavri_pitch::update_canvas_scroll_offset(viewport, duration, fraction);
    }
    const kavri::ThemePalette palette = kavri::resolve_ui_theme(*kavri::current_kit_context());
    const kavri::Painter painter = kavri::Painter::for_current_window();
    painter.fill_rect({at.x, at.y + 4.0f, at.x + kPanTrack, at.y + kPanHeight - 4.0f}, kavri::CornerRadius::same(4),
                      palette.surface);
    // Worked out again after the scroll update, so the thumb is painted where the drag has just
    // put it and does not trail by a frame.
    const PanThumb now = pan_thumb_geometry(viewport, duration);
    painter.fill_rect({at.x + now.left, at.y + 3.0f, at.x + now.left + now.width, at.y + 13.0f},
                      kavri::CornerRadius::same(4), thumb.interactive ? palette.accent : palette.edge);
}

// Paints a fixed 84 by 18 item: "pp" at the left, four swatches in the colours notes take at
// rising gains, and "ff" against the right edge. The theme flag goes to the same colour function,
// so pass the one the canvas uses.
void paint_gain_legend(kavri::Color text_color, bool dark) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy({84.0f, 18.0f});
    const kavri::Painter painter = kavri::Painter::for_current_window();
    const kavri::TextFont font{kavri::FontFamily::Proportional, 9.5f};
    const kavri::LaidOutText pp = kavri::layout_plain_text(painter, "pp", font);
    const kavri::LaidOutText ff = kavri::layout_plain_text(painter, "ff", font);
    kavri::paint_text_galley(painter, at.x + 1.0f, at.y + (18.0f - pp.height) / 2.0f, pp, text_color);
    constexpr float kLevels[] = {0.22f, 0.5f, 0.78f, 1.08f};
    for (std::size_t i = 0; i < std::size(kLevels); ++i) {
        // Swatches are 10.5 wide and 11.5 apart, leaving gaps of 1. The last runs from 52.5 to 63,
        // which leaves 20 for "ff" and its margin.
        const float left = at.x + 18.0f + 11.5f * static_cast<float>(i);
        const float top = at.y + (18.0f - 7.0f) / 2.0f;
        painter.fill_rect({left, top, left + 10.5f, top + 7.0f}, kavri::CornerRadius::same(2),
                          kavri_pitch::note_gain_colour(kLevels[i], dark));
    }
    kavri::paint_text_galley(painter, at.x + 84.0f - 1.0f - ff.width, at.y + (18.0f - ff.height) / 2.0f, ff,
                             text_color);
}

// Builds the row as data, each entry with its own action, so the drawing function needs no case
// per button. There are six entries whatever is selected, and unusable ones are disabled instead
// of left out, so buttons keep their places.
std::vector<NoteEditEntry> note_edit_entries(const ViewContext& view, const ViewState& state,
                                             const kavri::TextCatalog& texts) {
    // Every edit needs a selection and a ready app; paste below also needs a filled note
    // clipboard.
    const bool active = !state.note_selection.empty() && view.status == AppStatus::Ready;
    const auto label = [&](std::string_view key, std::string_view suffix) {
        return std::string(text(texts, key)) + std::string(suffix);
    };
    std::vector<NoteEditEntry> entries;
    entries.push_back({label("action.snap_selected", ""), 217, active, action::SnapSelected{}});
    // Glue and split share the second place: two or more notes can be joined, while one note, or
    // none with the button disabled, shows split.
    if (state.note_selection.size() >= 2)
        entries.push_back({label("action.glue_selected", ""), 71, active, action::GlueSelected{}});
    else
        entries.push_back({label("action.split_mid", ""), 83, active, action::SplitSelected{}});
    entries.push_back({label("action.copy_notes", " (Ctrl+C)"), 79, active, action::CopyNoteSettings{}});
    entries.push_back({label("action.paste_notes", " (Ctrl+V)"), 68, active && view.note_clipboard_filled,
                       action::PasteNoteSettings{}});
    entries.push_back({label("action.reset_selected", " (Ctrl+Backspace)"), 93, active, action::ResetSelected{}});
    entries.push_back({label("action.delete_notes", " (Del)"), 81, active, action::DeleteSelected{}});
    return entries;
}

void show_note_edit_buttons(const ViewContext& view, const ViewState& state, const kavri::TextCatalog& texts,
                            AppActionList& actions) {
    const std::vector<NoteEditEntry> entries = note_edit_entries(view, state, texts);
    ImGui::PushID("pitch-stage-note-edits");
    // Grouped so that the six buttons count as one item for whatever the caller places next to
    // them.
    ImGui::BeginGroup();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // A fixed gap of 2 overrides the item spacing the toolbar has set.
        if (i > 0) ImGui::SameLine(0.0f, 2.0f);
        const kavri::IconButtonSpec spec{
            .label = entries[i].label, .icon = entries[i].icon, .size = kavri::IconButtonSize::Small};
        if (kavri::add_icon_button_enabled(entries[i].enabled, spec).clicked && entries[i].enabled)
            actions.push_back(entries[i].action);
    }
    ImGui::EndGroup();
    ImGui::PopID();
}

void show_reference_guide_button(bool compact, bool shown, const kavri::TextCatalog& texts,
                                 const std::function<void()>& menu) {
    const std::string_view label = text(texts, "view.references");
    // The text form shows its label already and passes an empty tip, so no tooltip repeats it; the
    // icon form needs the label as its tip.
    const kavri::KitResponse button = show_toggle(compact, label, compact ? label : std::string_view{}, 46, shown);
    show_button_popover("pitch-ref-guide-menu", button, 228.0f, menu);
}

}  // namespace app::views
