#pragma once
// The start-up sheet's stage: the hero (icon badge, product name, version
// badge, subtitle), the action tiles two per row, the recent files with
// their header, and the footer (show-on-launch switch, primary and optional
// secondary button). Each piece writes what was chosen into the pass's
// StartupDecision; a later choice in the same pass replaces an earlier one.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavri/buttons.hpp"
#include "kavri/color.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/tone.hpp"

namespace kavri {

struct StartupAction {
    std::optional<std::string> description;
    std::string id;  // returned when the tile is chosen
    std::string label;
    IconId icon = kNoIcon;
    std::uint8_t emphasis = 0;  // passed to the tile; nonzero: an accent badge
};

// What the stage reads of the start-up dialog's record.
struct StartupStageSpec {
    KitId id;
    std::string product_name;
    std::optional<std::string> version;
    std::optional<std::string> subtitle;
    std::optional<std::string> hint;
    std::vector<StartupAction> actions;
    std::vector<std::string> recent;  // most recent first
    bool can_clear = false;           // a "Clear" button beside the recent caption
    std::optional<std::string> primary_label;    // absent: "Start Blank"
    std::optional<std::string> secondary_label;  // absent: no button; empty: "Try Demo"
    bool* show_on_launch = nullptr;              // the caller's flag; null: no switch
    IconId icon = kNoIcon;
    // Paints the product's mark in the badge in place of `icon`; empty: none.
    std::function<void(const Painter&, const Rect&)> mark;
    Tone tone = Tone::Accent;
    float width = 520.0f;
};

// The decision of one pass. Kind values are the dialog's outcome codes.
struct StartupDecision {
    enum class Kind : std::uint8_t { None = 0, Action = 1, Recent = 2, ClearRecent = 3, Secondary = 4, Primary = 5 };
    Kind kind = Kind::None;
    std::string text;  // Action: the action's id; Recent: the path (owned copy)
    friend bool operator==(const StartupDecision&, const StartupDecision&) = default;
};

// Icon badge of 50 points and the text column (title, then the subtitle).
void show_startup_hero(const StartupStageSpec& spec, const ThemePalette& palette);
// The name at 19.5 points and, with a version, the callout "v" + version.
void show_startup_title(const StartupStageSpec& spec, const ThemePalette& palette, Color name_color, Tone badge_tone);
// Tiles `row` × 2 and the next, side by side 10 points apart; `second` may
// be null, then the first spans the row. Tile k's id: stage ("action", k).
void show_action_tile_pair(KitId stage, std::size_t row, const StartupAction& first, const StartupAction* second,
                           const ThemePalette& palette, StartupDecision& decision);
// Rule, one recent row per path (ids: dialog ("recent", i)) with dividers, rule.
void show_recent_list(const ThemePalette& palette, KitId dialog, std::span<const std::string> recent,
                      StartupDecision& decision);
void show_clear_recent_button(const ButtonSpec& button, StartupDecision& decision);
// The show-on-launch switch, then the buttons at the right end of a footer
// `width` points wide from the cursor.
void show_startup_footer(const StartupStageSpec& spec, const KitDialogTexts& texts, Color text_color, float width,
                         StartupDecision& decision);
// The primary button ending at `right` (screen x), the secondary 8 points before it.
void show_startup_footer_buttons(std::string_view primary, std::optional<std::string_view> secondary, float right,
                                 StartupDecision& decision);

// One pass of the stage in the kit's start-up sheet; a dismissal counts as
// the primary button.
StartupDecision show_startup_stage(KitContext& context, const StartupStageSpec& spec);

}  // namespace kavri
