/*
 * Shows a single-line text field by framing the search field's editor and keeping the kit's focus
 * in step with the editor's. Each call registers the field for focus, handles Escape, runs the
 * editor on the caller's string in place, and then settles focus from what the editor reports. The
 * frame is painted last but merged underneath, because its outline depends on that settled focus.
 * Accessibility is published at the end, so it carries the text as edited in this call.
 */
#include "kavri/components/text_field.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "dialogs/stage/search_field_editor.hpp"
#include "kavri/accessibility.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/components/search_field.hpp"
#include "kavri/dialogs/state_records.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr float kEditorInset = 8.0f;

// Validation outranks focus: an invalid field keeps the danger colour while focused, and only the
// thicker outline then shows the focus.
Color outline_colour(const ThemePalette& p, TextFieldValidation validation, bool focused, Color fill) {
    switch (validation) {
    case TextFieldValidation::Valid: return p.success;
    case TextFieldValidation::Invalid: return p.danger;
    case TextFieldValidation::None: break;
    }
    return focused ? p.accent : mix_color(fill, p.edge, p.dark ? 0.45f : 0.55f);
}

}  // namespace

TextFieldResponse show_text_field(KitContext& context, const TextFieldOptions& options) {
    TextFieldResponse out;
    // Without a string to edit nothing is drawn, registered or reported, and the layout cursor
    // stays put.
    if (options.text == nullptr) return out;
    std::string& text = *options.text;
    const ThemePalette palette = resolve_ui_theme(context);
    const SearchFieldMetrics m = search_field_metrics(options.size, palette.large_controls);
    // A missing, NaN or infinite height falls back to the metrics; a finite one is raised to at
    // least 1, so -5 becomes 1.
    const float height = options.height && std::isfinite(*options.height) ? std::max(*options.height, 1.0f) : m.height;
    const float font_size = options.font_size && std::isfinite(*options.font_size) ? *options.font_size : m.text_size;
    const detail::WidgetIds ids = detail::widget_ids(options.id);
    const KitId edit = ids.kit.with("edit");
    const bool enabled = detail::region_enabled();
    // A width that is not finite means "fill the available width". Either way the field is at
    // least 64 points wide.
    const float desired = std::isfinite(options.width) ? options.width : ImGui::GetContentRegionAvail().x;
    const float width = std::max(desired, 64.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const Rect rect{at.x, at.y, at.x + width, at.y + height};

    // Holds the focus as it was on entry. A disabled field skips add_focusable and so stays out of
    // the Tab order.
    const bool focused_before = enabled && context.focus().add_focusable(edit);
    bool release = false;
    // Escape has to be taken before the editor runs, or the editor would see the same key press.
    if (focused_before && context.events().consume_key_with(Key::Escape, Modifiers::None)) {
        release = true;
        detail::hide_escape_from_editor();
    }
    const bool enter = focused_before && context.events().key_pressed(Key::Enter);
    if (enabled && options.request_focus) {
        context.focus().request(edit);
    }

    ImDrawList* list = ImGui::GetWindowDrawList();
    ImDrawListSplitter layers;
    layers.Split(list, 2);
    // The editor draws into the upper channel now; the fill and outline go into the lower one once
    // the final focus is known. Merge then puts them behind the text.
    layers.SetCurrentChannel(list, 1);
    const Rect editor{rect.left + kEditorInset, rect.top, std::max(rect.right - kEditorInset, rect.left + kEditorInset + 1.0f),
                      rect.bottom};
    // The kit's focus is surrendered only after the editor has run, so a release has to be
    // excluded here by hand.
    const bool want_focus = !release && context.focus().has(edit);
    const detail::EditorResult ed = detail::show_search_field_editor(ids.imgui, text, options.hint, editor, font_size,
                                                                     palette.text, palette.weak_text, want_focus);
    // Escape wins over whatever the editor reports. Otherwise an editor that became active claims
    // the kit's focus, and one that became inactive gives it up only if this field still holds it,
    // so focus that has already moved elsewhere is not disturbed. Enter is recorded only on that
    // last path.
    if (release) {
        context.focus().surrender(edit);
        detail::release_search_field_editor();
    } else if (ed.activated) {
        context.focus().request(edit);
    } else if (ed.deactivated && context.focus().has(edit)) {
        context.focus().surrender(edit);
        out.ended_by_enter = enter;
    }
    out.changed = ed.changed;
    out.focused = enabled && context.focus().has(edit);
    // True only when the field had focus on entry to this call and has lost it by now.
    out.ended = focused_before && !out.focused;
    out.response = ed.response;
    // The editor's response describes the inset editor, so its id and rectangle are replaced with
    // those of the whole field.
    out.response.id = ids.kit;
    out.response.rect = rect;
    out.response.focused = out.focused;
    out.response.changed = out.changed;

    layers.SetCurrentChannel(list, 0);
    const Painter painter = Painter::for_current_window();
    const Color fill = !enabled ? palette.surface : palette.dark ? mix_color(palette.window, palette.surface, 0.34f)
                                                                 : palette.raised;
    const CornerRadius radius = CornerRadius::same(m.radius);
    painter.fill_rect(rect, radius, detail::faded(fill));
    painter.stroke_rect(rect, radius,
                        {out.focused ? 1.5f : 1.0f, detail::faded(outline_colour(palette, options.validation, out.focused, fill))},
                        StrokeSide::Inside);
    layers.Merge(list);

    const std::string_view name = options.accessible_name.value_or(options.hint);
    context.report_access_node({ids.kit, AccessRole::TextInput, std::string(name), {}, false, enabled, rect});
    publish_text_field_accessibility(context, ids.kit, text, {TextFieldKind::SingleLine, options.hint});
    return out;
}

}  // namespace kavri
