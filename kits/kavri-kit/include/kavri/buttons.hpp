#pragma once
// Text buttons, square icon buttons and removable chips: described by a value
// built each frame, laid out at the cursor of the current window, painted
// with the region's palette, reported to accessibility. The only state kept
// across frames is the eased hover progress, in UI memory under the widget's
// id salted with "hover". Ids come from ImGui's id stack and the label;
// anything after "##" in a label is part of the id only.
//
// [UI thread]

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/icons.hpp"
#include "kavri/input_event.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/tone.hpp"

namespace kavri {

enum class ButtonKind : std::uint8_t { Primary = 0, Secondary = 1, Ghost = 2, Danger = 3, Destructive = 4 };
enum class ButtonSize : std::uint8_t { Auto = 0, Small = 1, Medium = 2, Large = 3 };
enum class IconButtonSize : std::uint8_t { Auto = 0, Small = 1, Medium = 2, Wide = 3, Large = 4 };
// Click plus keyboard focus, click alone, or hover alone (not interactive).
enum class ButtonSense : std::uint8_t { ClickAndFocus, Click, Hover };

struct Shortcut {
    Modifiers modifiers = Modifiers::None;
    Key key = Key::Unknown;
};

struct ButtonSpec {
    std::string_view label;  // borrowed; may be empty
    float min_width = 0.0f;  // points
    std::optional<Shortcut> shortcut;
    ButtonSense sense = ButtonSense::ClickAndFocus;
    IconId leading_icon = kNoIcon;
    IconId trailing_icon = kNoIcon;
    Tone dot_tone = Tone::None;
    ButtonKind kind = ButtonKind::Secondary;
    ButtonSize size = ButtonSize::Auto;
    bool active = false;      // the selected choice of a group
    bool fill_width = false;  // as wide as the region's available width
};

ButtonSpec primary_button(std::string_view label);
ButtonSpec secondary_button(std::string_view label);
ButtonSpec ghost_button(std::string_view label);
ButtonSpec danger_button(std::string_view label);
// `min_width` = max(width, 0) for a finite width; otherwise unchanged.
ButtonSpec set_button_width(ButtonSpec spec, float width);

struct IconButtonSpec {
    std::string_view label;  // tooltip and accessible name; empty: none
    IconId icon = kNoIcon;
    Tone badge_tone = Tone::None;
    ButtonKind kind = ButtonKind::Ghost;
    IconButtonSize size = IconButtonSize::Auto;
    bool active = false;
};

struct ChipSpec {
    std::optional<Color> dot_color;
    std::string_view label;
    std::string_view remove_tooltip;
    bool selected = false;
    bool removable = false;
    bool is_static = false;  // not interactive
    ButtonSize size = ButtonSize::Auto;
    IconId leading_icon = kNoIcon;
};

struct ButtonColors {
    Color rest;
    Color hover;
    Color text;
    friend bool operator==(const ButtonColors&, const ButtonColors&) = default;
};

// The kind's rest fill, hover fill and text colour; `active` selects the
// tint for Secondary and Ghost.
ButtonColors button_colors(const ThemePalette& palette, ButtonKind kind, bool active);

// One row of the text-button size table, points.
struct ButtonMetrics {
    float height = 24.0f;
    float pad = 9.0f;  // side inset
    float label_size = 12.0f;
    float icon_box = 14.0f;
};
ButtonMetrics text_button_metrics(ButtonSize size, bool large_controls);

struct IconButtonMetrics {
    float width = 24.0f;
    float height = 24.0f;
    float icon_box = 14.0f;
    float radius = 6.0f;
};
IconButtonMetrics icon_button_metrics(IconButtonSize size, bool large_controls);

struct ButtonMeasure {
    bool has_label = false;
    bool has_dot = false;
    bool has_leading_icon = false;
    bool has_trailing_icon = false;
    float label_width = 0.0f;
    bool has_shortcut = false;
    float shortcut_width = 0.0f;
    float icon_box = 14.0f;
    float pad = 9.0f;
    float min_width = 0.0f;
    bool fill_width = false;
    float height = 24.0f;
    float available_width = 0.0f;  // used with fill_width
};

struct ButtonLayout {
    float dot_space = 0.0f;
    float leading_space = 0.0f;
    float trailing_space = 0.0f;
    float shortcut_space = 0.0f;
    float left_inset = 0.0f;
    float right_inset = 0.0f;
    float content_width = 0.0f;
    float width = 0.0f;
};

// At least as wide as high; NaN operands are skipped by every max.
ButtonLayout measure_text_button(const ButtonMeasure& in);

// "Ctrl+", "Shift+", "Alt+" (in that order) before the key's text: arrows as
// "↓ ← → ↑", punctuation as its symbol, other keys by name.
std::string format_shortcut_text(const Shortcut& shortcut);

// When `response` is focused and clicked, removes this frame's remaining
// Enter and Space presses so that no later widget acts on them.
void consume_activation_keys(KitContext& context, const KitResponse& response);

KitResponse show_text_button(const ButtonSpec& spec);
// The width show_text_button gives `spec` at the cursor of the current window.
float text_button_width(const ButtonSpec& spec);
// `spec` made at least as wide as it would be with each of `labels` as its
// label: a toggle whose text changes keeps one width, so nothing beside it
// moves. Labels are borrowed as in ButtonSpec; "##" ids are ignored.
ButtonSpec keep_width_for_labels(ButtonSpec spec, std::initializer_list<std::string_view> labels);
// `label` whole when a button of `spec`'s look with it is at most
// `max_width` wide, else cut with "…" at a character so that it is (just
// "…" at worst). The elided flag says whether it was cut.
ElidedText fit_button_label(const ButtonSpec& spec, std::string_view label, float max_width);
inline KitResponse add_text_button(const ButtonSpec& spec) { return show_text_button(spec); }
// Shown inside a disabled scope when `enabled` is false.
KitResponse add_text_button_enabled(bool enabled, const ButtonSpec& spec);

KitResponse draw_icon_button(const IconButtonSpec& spec);
inline KitResponse add_icon_button(const IconButtonSpec& spec) { return draw_icon_button(spec); }
KitResponse add_icon_button_enabled(bool enabled, const IconButtonSpec& spec);

struct ChipResponse {
    KitResponse response;  // its click is cleared in the frame of a removal
    bool removed = false;
};
ChipResponse show_remove_button(const ChipSpec& spec);

}  // namespace kavri
