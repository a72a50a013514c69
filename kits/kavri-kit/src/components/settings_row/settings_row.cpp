/*
 * Lays out settings rows, each made of an optional icon, a wrapped label with an optional
 * description, and a control beside or below it. The row frame measures the label, lets a callback
 * place the control, and finally claims the whole row for hover. Measuring and painting are
 * separate passes over the same text, so their wrap width, font sizes and gaps have to change
 * together. The rest supplies separators, panel frames and ready-made controls: read-only notes,
 * language and audio device pickers, and a button for the build information. The device pickers
 * and that button change nothing in the application themselves but send requests to a sink, which
 * may be empty.
 */
#include "kavri/components/settings_row.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "components/modal/surface_frame.hpp"
#include "kavri/color.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/i18n/kit_texts.hpp"
#include "kavri/i18n/language_choice.hpp"
#include "kavri/painter.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme.hpp"
#include "kavri/widget_interaction.hpp"
#include "primitives/text/wrapped_text.hpp"

namespace kavri {

namespace {

constexpr float kLabelSize = 13.0f;
constexpr float kDescriptionSize = 11.0f;
constexpr float kIconSlot = 26.0f;  // the 16-point cell and 10 points of spacing
constexpr IconId kLanguageIcon = 196;

float interaction_height(const ThemePalette& palette) { return palette.large_controls ? 28.0f : 24.0f; }

float wrapped_height(const Painter& painter, std::string_view text, float size, float width) {
    float height = 0.0f;
    for (const LaidOutText& line : detail::layout_wrapped_text(painter, text, {FontFamily::Proportional, size}, width)) {
        // A line counts for at least the font size, so one laid out with no height still takes up
        // its space.
        height += std::max(line.height, size);
    }
    return height;
}

// A read-only row's control: one line at 12 points in the muted colour.
void show_note_label(KitContext& context, std::string_view text) {
    const ThemePalette palette = resolve_ui_theme(context);
    const Painter painter = Painter::for_current_window();
    const LaidOutText line = layout_plain_text(painter, text, {FontFamily::Proportional, 12.0f});
    const ImVec2 at = ImGui::GetCursorScreenPos();
    paint_text_galley(painter, at.x, at.y, line, detail::faded(palette.weak_text));
    // The text is painted at fixed coordinates, so this reserves its space in the layout. The
    // minimums keep an empty text from collapsing the row.
    ImGui::Dummy({std::max(line.width, 1.0f), std::max(line.height, 12.0f)});
}

}  // namespace

float settings_row_wrap_width(const SettingsRowLabel& label, float width) {
    // The icon's slot comes out of the text width: 300 leaves 274 with an icon. The floor of 40
    // keeps the text from wrapping to nothing, so a 50-point column with an icon still wraps at 40
    // and runs past its edge.
    return std::max(label.icon != kNoIcon ? width - kIconSlot : width, 40.0f);
}

// Gives the height show_settings_row_label will occupy at this width, without drawing. It needs a
// current window, because the text is laid out with that window's painter.
float measure_settings_row_label(const ThemePalette& palette, const SettingsRowLabel& label, float width) {
    (void)palette;
    const Painter painter = Painter::for_current_window();
    const float wrap = settings_row_wrap_width(label, width);
    float height = wrapped_height(painter, label.label, kLabelSize, wrap);
    if (!label.description.empty()) {
        // The 2 points are the gap between label and description; show_settings_row_label pushes
        // the same value as item spacing.
        height += 2.0f + wrapped_height(painter, label.description, kDescriptionSize, wrap);
    }
    return label.icon != kNoIcon ? std::max(height, 24.0f) : height;
}

void show_settings_row_label(KitContext& context, const ThemePalette& palette, const SettingsRowLabel& label,
                             float width) {
    const float wrap = settings_row_wrap_width(label, width);
    const float height = measure_settings_row_label(palette, label, width);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::BeginGroup();
    // Reserves the full column first, so the group is `width` by `height` even when the text is
    // narrower or shorter. The icon and text are then placed on top of it.
    ImGui::Dummy({std::max(width, 1.0f), std::max(height, 1.0f)});
    const Painter painter = Painter::for_current_window();
    float x = at.x;
    if (label.icon != kNoIcon) {
        // Centres the 16-point cell: in a column 40 high it runs from 12 to 28. The icon itself is
        // drawn half a point inside.
        const Rect cell{x, at.y + (height - 16.0f) / 2.0f, x + 16.0f, at.y + (height + 16.0f) / 2.0f};
        (void)detail::interact_at(context, detail::widget_ids("kavri-row-icon"), cell, ButtonSense::Hover);
        draw_icon(label.icon, painter, {cell.left + 0.5f, cell.top + 0.5f, cell.right - 0.5f, cell.bottom - 0.5f},
                  detail::faded(palette.accent_text));
        x += kIconSlot;
    }
    // Measured again without the 24-point minimum that an icon imposes, because the text is
    // centred by its own height. One 16-point line beside an icon starts (24 - 16) / 2 = 4 points
    // down.
    const float texts = wrapped_height(painter, label.label, kLabelSize, wrap) +
                        (label.description.empty() ? 0.0f
                                                   : 2.0f + wrapped_height(painter, label.description,
                                                                           kDescriptionSize, wrap));
    ImGui::SetCursorScreenPos({x, at.y + (height - texts) / 2.0f});
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 2.0f});
    detail::show_wrapped_text(label.label, {FontFamily::Proportional, kLabelSize}, wrap, detail::faded(palette.text));
    if (!label.description.empty()) {
        detail::show_wrapped_text(label.description, {FontFamily::Proportional, kDescriptionSize}, wrap,
                                  detail::faded(palette.weak_text));
    }
    // Popped before the outer group ends, so the caller's spacing applies again from there on.
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    ImGui::EndGroup();
    // The group covers the whole column.
    ImGui::SetCursorScreenPos({at.x, at.y + height});
}

void paint_separator(KitContext& context) {
    const ThemePalette palette = resolve_ui_theme(context);
    const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const detail::Interaction strip =
        detail::interact(context, detail::widget_ids("kavri-separator"), width, 1.0f, ButtonSense::Hover);
    const Rect& r = strip.response.rect;
    // Half a point down is the middle of the 1-point strip, so the line fills the strip exactly.
    Painter::for_current_window().line({r.left, r.top + 0.5f}, {r.right, r.top + 0.5f},
                                       {1.0f, detail::faded(scale_linear(palette.edge, 0.55f))});
}

// The available width from which label and control sit side by side. A description needs more
// room, so such a row stacks earlier: at 400 points a plain label stays on one line, a described
// one does not.
float settings_row_breakpoint(const SettingsRowLabel& label) { return label.description.empty() ? 300.0f : 440.0f; }

// Draws one row, either side by side or with the control under the label, and returns the hover
// response for its whole rectangle. `control` is called once in both layouts.
KitResponse detail::show_settings_row_frame(KitContext& context, const SettingsRowLabel& label, bool stacked,
                                            const std::function<void()>& control) {
    const ThemePalette palette = resolve_ui_theme(context);
    const float available = ImGui::GetContentRegionAvail().x;
    // Rows are told apart by their labels within the id scope.
    const detail::WidgetIds ids = detail::widget_ids("kavri-settings-row-" + std::string(label.label));
    const KitId control_key = ids.kit.with("control");
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float ih = interaction_height(palette);
    Rect row{};
    if (!stacked && !(available < settings_row_breakpoint(label))) {
        const float W = std::max(available, 120.0f);
        // The control's width is not known yet, so the row height is estimated with 48 percent of
        // the width for the label: 240 points in a 500-point row.
        const float T = std::max(0.48f * W, 120.0f);
        const float measured = measure_settings_row_label(palette, label, T);
        const float H = std::max({std::isnan(measured) ? ih : measured, ih, 28.0f});
        row = {at.x, at.y, at.x + W, at.y + H};
        // Placed before the label, because the returned rectangle tells how much width the control
        // really took.
        const Rect control_rect = detail::show_placed_group(context, control_key, row, true, control);
        // Tops the item spacing up to 12 points, rounded to 1/32. A spacing of 8 gives a gap of 4;
        // a spacing of 12 or more gives 0.
        const float gap = std::max(std::round((12.0f - ImGui::GetStyle().ItemSpacing.x) * 32.0f) / 32.0f, 0.0f);
        // If the control begins 320 points into the row and the spacing is 8, the label gets 320 -
        // 8 - 4 = 308.
        const float remaining = control_rect.left - row.left - ImGui::GetStyle().ItemSpacing.x - gap;
        const float label_width = std::max(remaining, 60.0f);
        // The label wraps differently at its final width than at the estimate, so it is measured
        // once more to centre it in the row.
        const float label_height = measure_settings_row_label(palette, label, label_width);
        ImGui::SetCursorScreenPos({row.left, row.top + (H - label_height) / 2.0f});
        show_settings_row_label(context, palette, label, label_width);
    } else {
        // With no vertical spacing from ImGui, the 8 points added below are the whole distance
        // between label and control.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0.0f});
        const float W = std::max(available, 1.0f);
        show_settings_row_label(context, palette, label, W);
        const float control_top = ImGui::GetCursorScreenPos().y + 8.0f;
        const Rect area{at.x, control_top, at.x + W, control_top + std::max(ih, 32.0f)};
        detail::show_placed_group(context, control_key, area, true, control);
        ImGui::PopStyleVar();
        row = {at.x, at.y, at.x + W, area.bottom};
    }
    // Goes back to the row's origin so that the hover area covers label and control together,
    // including the space between them.
    ImGui::SetCursorScreenPos({row.left, row.top});
    return detail::interact(context, ids, row.width(), row.height(), ButtonSense::Hover).response;
}

KitResponse show_settings_row_engine(KitContext& context, const TextCatalog& catalog, const SettingsRowLabel& label) {
    return show_settings_row(context, label, [&] { show_note_label(context, translate_text(catalog, "Host-managed")); })
        .row;
}

// Shows the language picker as a row and applies the choice. The picker edits a local copy, and
// the active language is set after the row is finished, so a change does not fall in the middle of
// drawing it.
KitResponse show_language_row(KitContext& context, std::string_view id) {
    const UiLanguage active = read_active_language(context);
    const std::vector<SelectOption> options = build_language_choices();
    const SettingsRowLabel label{kLanguageIcon, lookup_kit_text(active, "language.label"), {}};
    UiLanguage value = active;
    auto row = show_settings_row(context, label, [&] { return language_select(context, id, value, options); });
    if (row.control.changed && value != active) {
        set_active_language(context, value);
    }
    // The caller receives only the row's response, so the picker's change is copied onto it.
    row.row.changed = row.control.changed;
    return row.row;
}

void detail::show_panel_frame(KitContext& context, const std::function<void()>& content) {
    const ThemePalette palette = resolve_ui_theme(context);
    const Color fill = palette.dark ? mix_color(palette.surface, palette.window, 0.28f) : palette.surface;
    const Color stroke = scale_linear(palette.edge, palette.dark ? 0.8f : 0.92f);
    detail::show_outlined_frame({14.0f, 14.0f, 11.0f, 11.0f}, fill, stroke, CornerRadius::same(10), content);
}

// Turns a picker index into a device name. Index 0 stands for no particular device, so names begin
// at 1: with two devices, index 2 gives the second name, while 0 and 3 both give nullopt.
std::optional<std::string> device_of_choice(std::span<const std::string> devices, std::uint64_t index) {
    if (index == 0 || index > devices.size()) {
        return std::nullopt;
    }
    return devices[index - 1];
}

namespace {

// Shared by the output and input pickers. `options` must follow `devices` shifted by one, with the
// default entry first, because the chosen index is looked up through device_of_choice.
bool device_select(KitContext& context, const TextCatalog& catalog, SelectSelection& selection,
                   std::span<const SelectOption> options, std::span<const std::string> devices,
                   const SettingsRequestSink& sink, std::string_view id, IconId icon, SettingsRequest::Kind kind) {
    (void)context;
    Select select;
    select.id = id;
    select.icon = icon;
    select.placeholder = translate_text(catalog, "System default");
    select = select_with_width(select, std::min(ImGui::GetContentRegionAvail().x, 300.0f));
    // A list that has become shorter can leave the index past its end. It is moved to the last
    // entry, so index 5 of 3 options becomes 2, or cleared if there are none.
    if (selection && *selection >= options.size()) {
        selection = options.empty() ? SelectSelection{} : SelectSelection{options.size() - 1};
    }
    const KitResponse r = show_select_popup(select, selection, options);
    if (r.changed && selection && sink) {
        // For the default entry the request carries nullopt instead of a name.
        sink({kind, device_of_choice(devices, *selection)});
    }
    // Does not tell whether the device changed; that is known only through the sink and
    // `selection`.
    return true;
}

}  // namespace

bool output_device_select(KitContext& context, const TextCatalog& catalog, SelectSelection& selection,
                          std::span<const SelectOption> options, std::span<const std::string> devices,
                          const SettingsRequestSink& sink) {
    return device_select(context, catalog, selection, options, devices, sink, "audio-output", 122,
                         SettingsRequest::Kind::OutputDevice);
}

bool input_device_select(KitContext& context, const TextCatalog& catalog, SelectSelection& selection,
                         std::span<const SelectOption> options, std::span<const std::string> devices,
                         const SettingsRequestSink& sink) {
    return device_select(context, catalog, selection, options, devices, sink, "audio-input", 119,
                         SettingsRequest::Kind::InputDevice);
}

bool host_language_note(KitContext& context, const TextCatalog& catalog) {
    show_note_label(context, translate_text(catalog, "Follows host app"));
    return true;
}

// The language is converted to an index and back by plain casts, so `options` must be in the order
// of the enum's values.
KitResponse language_select(KitContext& context, std::string_view id, UiLanguage& value,
                            std::span<const SelectOption> options) {
    (void)context;
    Select select;
    select.id = id;
    select.size = ButtonSize::Medium;
    select = select_with_width(select, std::min(ImGui::GetContentRegionAvail().x, 300.0f));
    const auto index = static_cast<std::uint64_t>(value);
    // A language without an entry in `options` is shown as the first one; `value` keeps the real
    // language unless the user picks another.
    SelectSelection selection = index < options.size() ? SelectSelection{index} : SelectSelection{0};
    const KitResponse r = show_select_popup(select, selection, options);
    // The bound keeps an index from outside the accepted range from being cast to the enum; in
    // that case `value` stays as it was.
    if (r.changed && selection && *selection < 10) {
        value = static_cast<UiLanguage>(*selection);
    }
    return r;
}

bool about_build_button(KitContext& context, const TextCatalog& catalog, const SettingsRequestSink& sink) {
    (void)context;
    ButtonSpec spec = ghost_button(translate_text(catalog, "About this build"));
    spec.size = ButtonSize::Medium;
    spec.leading_icon = 132;
    // The click sends two requests, hiding the settings before showing the build information; a
    // sink has to handle them in that order.
    if (show_text_button(spec).clicked && sink) {
        sink({SettingsRequest::Kind::HideSettings, std::nullopt});
        sink({SettingsRequest::Kind::ShowAbout, std::nullopt});
    }
    return true;
}

}  // namespace kavri
