/*
 * Lays out sample buttons, icon buttons, chips and an elided label in rows, so their looks can be
 * compared side by side. A running y sets the top of each row; the row title is painted at the
 * left and moves the ImGui cursor to the item column, and the items then follow on the same line.
 * The controls trigger no action, and the only state kept between passes is the slot width that
 * the slider changes.
 */
#include "buttons_section.hpp"

#include <imgui.h>

#include <array>
#include <string>

#include <fmt/format.h>

#include "kavri/buttons.hpp"
#include "kavri/font_table.hpp"
#include "kavri/text_layout.hpp"

namespace gallery {

namespace {

constexpr float kRow = 44.0f;
constexpr float kLabelColumn = 110.0f;

// The order of this table is the order of the rows, for text buttons as well as icon buttons; the
// sizes below give the order within a text button row.
constexpr std::array<std::pair<kavri::ButtonKind, const char*>, 5> kKinds = {{
    {kavri::ButtonKind::Primary, "Primary"},
    {kavri::ButtonKind::Secondary, "Secondary"},
    {kavri::ButtonKind::Ghost, "Ghost"},
    {kavri::ButtonKind::Danger, "Danger"},
    {kavri::ButtonKind::Destructive, "Destructive"},
}};
constexpr std::array<std::pair<kavri::ButtonSize, const char*>, 4> kSizes = {{
    {kavri::ButtonSize::Auto, "Auto"},
    {kavri::ButtonSize::Small, "Small"},
    {kavri::ButtonSize::Medium, "Medium"},
    {kavri::ButtonSize::Large, "Large"},
}};

// Places the cursor absolutely, which also cancels the same-line request left by the last item of
// the row before.
void row_title(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point at, const char* title) {
    painter.text({at.x, at.y + 6.0f}, kavri::FontFamily::Proportional, 12.0f, palette.weak_text, title);
    ImGui::SetCursorScreenPos({at.x + kLabelColumn, at.y});
}

void next_item() { ImGui::SameLine(0.0f, 8.0f); }

// The user's width of the elided label's slot.
float g_slot_width = 180.0f;

}  // namespace

float draw_buttons_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    float y = origin.y;
    for (const auto& [kind, kind_name] : kKinds) {
        row_title(painter, palette, {origin.x, y}, kind_name);
        for (const auto& [size, size_name] : kSizes) {
            // Each size appears enabled and then disabled, which makes eight buttons in a row.
            for (const bool enabled : {true, false}) {
                kavri::ButtonSpec spec;
                // ImGui hides what follows ## but uses it for the id. The visible texts repeat, so
                // kind, size and state are added, as in "Small##PrimarySmalltrue"; equal labels
                // would share one id.
                const std::string label = fmt::format("{}##{}{}{}", size_name, kind_name, size_name, enabled);
                spec.label = label;
                spec.kind = kind;
                spec.size = size;
                spec.leading_icon = 61;
                kavri::add_text_button_enabled(enabled, spec);
                next_item();
            }
        }
        y += kRow;
    }

    row_title(painter, palette, {origin.x, y}, "Details");
    kavri::ButtonSpec save = kavri::primary_button("Save");
    save.shortcut = kavri::Shortcut{kavri::Modifiers::Ctrl, kavri::Key::S};
    kavri::add_text_button(save);
    next_item();
    kavri::ButtonSpec synced = kavri::secondary_button("Synced");
    synced.dot_tone = kavri::Tone::Success;
    kavri::add_text_button(synced);
    next_item();
    kavri::ButtonSpec options = kavri::ghost_button("Options");
    options.trailing_icon = 64;
    kavri::add_text_button(options);
    next_item();
    kavri::ButtonSpec loop = kavri::secondary_button("Loop");
    loop.leading_icon = 112;
    loop.active = true;
    loop.shortcut = kavri::Shortcut{kavri::Modifiers::Ctrl, kavri::Key::Up};
    kavri::add_text_button(loop);
    next_item();
    kavri::add_text_button(kavri::set_button_width(kavri::danger_button("Delete take"), 140.0f));
    y += kRow;

    row_title(painter, palette, {origin.x, y}, "Icon buttons");
    constexpr std::array<kavri::IconButtonSize, 5> kIconSizes = {kavri::IconButtonSize::Auto, kavri::IconButtonSize::Small,
                                                                 kavri::IconButtonSize::Medium, kavri::IconButtonSize::Wide,
                                                                 kavri::IconButtonSize::Large};
    // Counts across both loops, from 0 to 24. It keeps the ids unique and picks the badge, the
    // active button and the disabled ones.
    int n = 0;
    for (const auto& [kind, kind_name] : kKinds) {
        for (const kavri::IconButtonSize size : kIconSizes) {
            kavri::IconButtonSpec spec;
            const std::string label = fmt::format("{} settings##{}", kind_name, n);
            spec.label = label;
            spec.icon = 195;
            spec.kind = kind;
            spec.size = size;
            // Cycles through the first six tone values, so button 8 gets value 2.
            spec.badge_tone = static_cast<kavri::Tone>(n % 6);
            // Number 11 is the third kind's second size: the small ghost button.
            spec.active = n == 11;
            // Disables numbers 6, 13 and 20, which fall on different kinds: secondary small, ghost
            // wide and destructive auto.
            kavri::add_icon_button_enabled(n % 7 != 6, spec);
            next_item();
            ++n;
        }
    }
    y += kRow;

    row_title(painter, palette, {origin.x, y}, "Chips");
    struct Chip {
        const char* label;
        bool dot, selected, removable, is_static;
        kavri::IconId icon;
    };
    // The flags are positional: dot, selected, removable, static. "Chorus" therefore has a dot and
    // can be removed but isn't selected.
    constexpr Chip kChips[] = {
        {"Verse", false, false, false, false, kavri::kNoIcon}, {"Chorus", true, false, true, false, kavri::kNoIcon},
        {"Bridge", true, true, true, false, kavri::kNoIcon},  {"Lead vocal", false, false, true, false, 119},
        {"Static", false, false, false, true, kavri::kNoIcon},
    };
    for (const Chip& c : kChips) {
        kavri::ChipSpec chip;
        chip.label = c.label;
        chip.remove_tooltip = "Remove";
        chip.dot_color = c.dot ? std::optional(palette.success) : std::nullopt;
        chip.selected = c.selected;
        chip.removable = c.removable;
        chip.is_static = c.is_static;
        chip.leading_icon = c.icon;
        // The chips come from a constant table, so pressing remove leaves the row as it is.
        kavri::show_remove_button(chip);
        next_item();
    }
    y += kRow;

    row_title(painter, palette, {origin.x, y}, "Elided label");
    ImGui::SetNextItemWidth(200.0f);
    ImGui::SliderFloat("##slot", &g_slot_width, 0.0f, 400.0f, "slot %.0f pt");
    // The slot begins 220 points into the item column: 200 for the slider and 20 of space.
    const float slot_left = origin.x + kLabelColumn + 220.0f;
    const kavri::Rect slot{slot_left, y, slot_left + g_slot_width, y + 24.0f};
    // The outline is drawn inside a rectangle 2 points larger than the slot, so it stays clear of
    // the text area.
    painter.stroke_rect(slot.expanded(2.0f), kavri::CornerRadius::same(4), {1.0f, palette.edge},
                        kavri::StrokeSide::Inside);
    // The layout is redone on each pass with the current width, so the text shortens while the
    // slider is dragged.
    const kavri::ElidedText text = kavri::layout_elided_text(
        painter, "Lead vocal, take 12 \xE2\x80\x94 comped from three passes", {kavri::FontFamily::Proportional, 13.0f},
        g_slot_width);
    // Centres the line in the 24-point slot: a height of 16 leaves 4 points above it.
    kavri::paint_text_galley(painter, slot.left, y + (24.0f - text.text.height) / 2.0f, text.text, palette.text);
    y += kRow;
    // Nine rows of 44 points, 396 in all.
    return y - origin.y;
}

}  // namespace gallery
