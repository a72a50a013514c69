/*
 * Supplies the data behind buttons rather than drawing them: specs by kind, colors from the
 * palette, size tables, the width calculation and the shortcut text. The width calculation works
 * only from the measurements passed in, so the caller measures label and shortcut first. One
 * function acts on input instead, taking Enter and Space out of the event list after a focused
 * button was clicked.
 */
#include <array>
#include <cmath>

#include "kavri/buttons.hpp"
#include "kavri/color_mix.hpp"

namespace kavri {

namespace {

// max that skips a NaN operand.
float max_skip_nan(float a, float b) { return std::fmax(a, b); }

ButtonSpec button_of_kind(std::string_view label, ButtonKind kind) {
    ButtonSpec spec;
    spec.label = label;
    spec.kind = kind;
    return spec;
}

bool has_modifier(Modifiers set, Modifiers m) { return any(set & m); }

std::string key_text(Key key) {
    const auto k = static_cast<int>(key);
    // The letter, digit and function key ranges rely on their enumerators being consecutive and in
    // order, since the text is computed from the distance to the first one.
    if (key >= Key::A && key <= Key::Z) {
        return std::string(1, static_cast<char>('A' + (k - static_cast<int>(Key::A))));
    }
    if (key >= Key::Num0 && key <= Key::Num9) {
        return std::string(1, static_cast<char>('0' + (k - static_cast<int>(Key::Num0))));
    }
    if (key >= Key::F1 && key <= Key::F24) {
        // The distance starts at zero, so F5 is 4 + 1.
        return "F" + std::to_string(k - static_cast<int>(Key::F1) + 1);
    }
    switch (key) {
        case Key::Down: return "\xE2\x86\x93";
        case Key::Left: return "\xE2\x86\x90";
        case Key::Right: return "\xE2\x86\x92";
        case Key::Up: return "\xE2\x86\x91";
        case Key::Minus: return "\xE2\x88\x92";
        case Key::Equals: return "=";
        case Key::Comma: return ",";
        case Key::Period: return ".";
        case Key::Slash: return "/";
        case Key::Semicolon: return ";";
        case Key::Quote: return "'";
        case Key::Backtick: return "`";
        case Key::OpenBracket: return "[";
        case Key::CloseBracket: return "]";
        case Key::Backslash: return "\\";
        case Key::Tab: return "Tab";
        case Key::PageUp: return "PageUp";
        case Key::PageDown: return "PageDown";
        case Key::Home: return "Home";
        case Key::End: return "End";
        case Key::Insert: return "Insert";
        case Key::Delete: return "Delete";
        case Key::Backspace: return "Backspace";
        case Key::Space: return "Space";
        case Key::Enter: return "Enter";
        case Key::Escape: return "Escape";
        // A key without a text here gives an empty string, so format_shortcut_text returns the
        // modifiers alone.
        default: return "";
    }
}

}  // namespace

ButtonSpec primary_button(std::string_view label) { return button_of_kind(label, ButtonKind::Primary); }
ButtonSpec secondary_button(std::string_view label) { return button_of_kind(label, ButtonKind::Secondary); }
ButtonSpec ghost_button(std::string_view label) { return button_of_kind(label, ButtonKind::Ghost); }
ButtonSpec danger_button(std::string_view label) { return button_of_kind(label, ButtonKind::Danger); }

ButtonSpec set_button_width(ButtonSpec spec, float width) {
    // A NaN or infinite width leaves the spec's minimum as it was; a negative one becomes 0.
    if (std::isfinite(width)) {
        spec.min_width = std::fmax(width, 0.0f);
    }
    return spec;
}

ButtonColors button_colors(const ThemePalette& p, ButtonKind kind, bool active) {
    const bool d = p.dark;
    // Only these two kinds have an active look; the others keep their usual colors when active.
    if (active && (kind == ButtonKind::Secondary || kind == ButtonKind::Ghost)) {
        return {p.accent_tint, p.accent_tint, p.accent_text};
    }
    switch (kind) {
        case ButtonKind::Primary:
            return {p.accent, shade_color(p.accent, true, d ? 0.10f : 0.08f), p.on_accent};
        case ButtonKind::Ghost:
            return {kTransparent, p.control, p.text};
        case ButtonKind::Danger:
            return {mix_color(p.raised, p.danger, d ? 0.14f : 0.08f), mix_color(p.raised, p.danger, d ? 0.22f : 0.14f),
                    p.danger};
        case ButtonKind::Destructive: {
            const Color rest = d ? Color{196, 38, 34, 255} : p.danger;
            return {rest, shade_color(rest, true, 0.08f), Color::rgb(0xFFFFFF)};
        }
        // Also takes any kind without a case of its own.
        default:  // Secondary
            return {d ? mix_color(p.raised, p.control, 0.72f) : mix_color(p.surface, p.control, 0.35f),
                    d ? mix_color(p.control, p.text, 0.06f) : p.control, p.text};
    }
}

ButtonMetrics text_button_metrics(ButtonSize size, bool large_controls) {
    // Rows are picked by the enum's numeric value, so their order must follow ButtonSize. Auto
    // never uses its own number: it takes row 2 with large controls and row 0 without.
    static constexpr std::array<ButtonMetrics, 4> kRows = {{
        {24.0f, 9.0f, 12.0f, 14.5f},  // Auto without large controls
        {24.0f, 9.0f, 12.0f, 14.0f},
        {28.0f, 12.0f, 13.0f, 16.0f},
        {34.0f, 15.0f, 13.5f, 17.0f},
    }};
    if (size == ButtonSize::Auto) {
        return large_controls ? kRows[2] : kRows[0];
    }
    const auto i = static_cast<std::size_t>(size);
    // A value beyond the table falls back to the first row instead of reading past the end.
    return i < kRows.size() ? kRows[i] : kRows[0];
}

IconButtonMetrics icon_button_metrics(IconButtonSize size, bool large_controls) {
    // Indexed like the text button table, so a new IconButtonSize needs its row at the matching
    // position.
    static constexpr std::array<IconButtonMetrics, 5> kRows = {{
        {24.0f, 24.0f, 14.5f, 6.0f},  // Auto without large controls
        {24.0f, 24.0f, 14.0f, 6.0f},
        {28.0f, 28.0f, 16.0f, 6.0f},
        {30.0f, 26.0f, 15.5f, 6.0f},
        {34.0f, 34.0f, 17.5f, 7.0f},
    }};
    if (size == IconButtonSize::Auto) {
        return large_controls ? kRows[2] : kRows[0];
    }
    const auto i = static_cast<std::size_t>(size);
    return i < kRows.size() ? kRows[i] : kRows[0];
}

// Adds up the parts between the two insets. With pad 12, a leading icon box of 16, a label of 50,
// no other parts, minimum width 0 and height 28, the icon takes 16 + 6.5 = 22.5, the insets are 10
// and 12, the content is 72.5 and the width 94.5.
ButtonLayout measure_text_button(const ButtonMeasure& in) {
    ButtonLayout out;
    out.dot_space = in.has_dot ? 13.0f : 0.0f;
    // The gap of 6.5 separates icon and label, so a button without a label has no gap.
    const float icon_space = in.has_label ? in.icon_box + 6.5f : in.icon_box;
    out.leading_space = in.has_leading_icon ? icon_space : 0.0f;
    out.trailing_space = in.has_trailing_icon ? icon_space : 0.0f;
    out.shortcut_space = in.has_shortcut ? in.shortcut_width + 12.0f : 0.0f;
    // An inset next to an icon is 2 smaller than the padding but at least 6: padding 7 gives 6,
    // and so does NaN.
    const float narrow = max_skip_nan(in.pad - 2.0f, 6.0f);
    out.left_inset = in.pad;
    out.right_inset = in.pad;
    // Only buttons with a label get narrowed insets, on the sides that hold an icon; an icon alone
    // keeps the full padding on both sides.
    if (in.has_leading_icon && in.has_label) {
        out.left_inset = narrow;
        out.right_inset = in.has_trailing_icon ? narrow : in.pad;
    } else if (!in.has_leading_icon && in.has_label && in.has_trailing_icon) {
        out.right_inset = narrow;
    }
    // An unusable label width counts as zero, which keeps NaN out of the content width.
    const float label = in.has_label && std::isfinite(in.label_width) ? in.label_width : 0.0f;
    out.content_width = out.dot_space + out.leading_space + label + out.shortcut_space + out.trailing_space;
    // Filling ignores the content and the minimum width. In both branches the height is the lower
    // bound, so a button is never narrower than it is tall, and a NaN available width gives the
    // height.
    if (in.fill_width) {
        out.width = max_skip_nan(in.available_width, in.height);
    } else {
        out.width = max_skip_nan(max_skip_nan(in.min_width, out.left_inset + out.content_width + out.right_inset),
                                 in.height);
    }
    return out;
}

std::string format_shortcut_text(const Shortcut& shortcut) {
    std::string text;
    // Ctrl and Command share one prefix, so having both still writes it once. The order is fixed:
    // Shift, Alt and Command with S give "Ctrl+Shift+Alt+S".
    if (has_modifier(shortcut.modifiers, Modifiers::Ctrl) || has_modifier(shortcut.modifiers, Modifiers::Command)) {
        text += "Ctrl+";
    }
    if (has_modifier(shortcut.modifiers, Modifiers::Shift)) {
        text += "Shift+";
    }
    if (has_modifier(shortcut.modifiers, Modifiers::Alt)) {
        text += "Alt+";
    }
    return text + key_text(shortcut.key);
}

void consume_activation_keys(KitContext& context, const KitResponse& response) {
    // Keys are taken only when the button has focus and was clicked in this response; otherwise
    // they stay for other readers of the list.
    if (!response.focused || !response.clicked) {
        return;
    }
    InputEventList& events = context.events();
    // The empty loop repeats until neither key is found, so repeated presses in the same list are
    // removed too.
    while (events.consume_key(Key::Enter) || events.consume_key(Key::Space)) {
    }
}

}  // namespace kavri
