#pragma once
// The action list of a dialog stage: its tiles two per row, in list order; a
// row with one tile shows it alone at the full width.
//
// [UI thread]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "kavri/components/action_tile.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// What a chosen tile hands back to its dialog: two words of its own meaning.
struct ActionPayload {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    friend bool operator==(const ActionPayload&, const ActionPayload&) = default;
};

struct ActionTile {
    ActionTileSpec tile;
    ActionPayload payload;
};

// Tile `index`'s id: the list's id with "action" and the index.
KitId action_tile_id(KitId list, std::size_t index);

// The grid across the available width at the cursor, rows 10 points apart
// and the two tiles of a row 10 points apart; nothing for an empty list. A
// click writes the tile's payload to `chosen` (left alone otherwise).
void show_action_tile_grid(const ThemePalette& palette, KitId list, std::span<const ActionTile> tiles,
                           std::optional<ActionPayload>& chosen);

}  // namespace kavri
