#pragma once
// The start-up sheet's scrolled body: the title block (title, hint, start
// action tiles), then, with recent files, the recent section (caption,
// optional "Clear" button and the list).
//
// [UI thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kavri/color.hpp"
#include "kavri/components/action_tile.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// The start sheet's header record: its title and colours.
struct StartSheetHeader {
    std::string title;
    std::optional<std::string> subtitle;
    Color title_color;
    Color subtitle_color;
    Color caption_color;  // the recent section's caption
};

// One start action: its tile and the value text a click returns.
struct StartAction {
    std::string value;
    ActionTileSpec tile;
};

// The start record: the list id (tiles are ("action", i) and rows
// ("recent", i) under it), the recent paths, whether they may be cleared,
// the hint and the actions.
struct StartRecord {
    KitId list_id;
    std::vector<std::string> recent;
    bool can_clear = false;
    std::optional<std::string> hint;
    std::vector<StartAction> actions;
};

// What the recent section asks for in this pass.
struct RecentSectionResult {
    enum class Kind : std::uint8_t { None, Open, Clear };
    Kind kind = Kind::None;
    std::string path;  // Open only
    friend bool operator==(const RecentSectionResult&, const RecentSectionResult&) = default;
};

struct SheetBodyResult {
    std::optional<std::string> action;  // the value text of the tile clicked
    RecentSectionResult recent;
};

// Draws the recent files of the record and returns the path of the row
// clicked in this pass: the start stage's list, given by its owner.
using RecentListView = std::function<std::optional<std::string>(const ThemePalette&, const StartRecord&)>;

// The title row (available width − 96, at least 160), the hint in 12-point
// text 10 points below it, then the action tiles 14 points below: one
// across at least 200 points, or two columns of max(round((width − 10) / 2),
// 120). Returns the value text of the tile clicked in this pass.
std::optional<std::string> show_sheet_title_block(const ThemePalette& palette, const StartSheetHeader& header,
                                                  const StartRecord& start);

// The body at the cursor with item spacing `spacing`: the title block, then
// 16 points below it the recent section when the record holds recent files.
SheetBodyResult show_sheet_body(float spacing, const StartSheetHeader& header, const StartRecord& start,
                                const KitDialogTexts& texts, const RecentListView& recent_list);

}  // namespace kavri
