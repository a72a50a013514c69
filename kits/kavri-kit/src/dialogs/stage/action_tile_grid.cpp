/*
 * Lays out action tiles in rows of two and reports the clicked one by copying its payload into the
 * caller's optional. A tile left alone in the last row takes the full width. Nothing is drawn for
 * an empty list.
 */
#include "kavri/dialogs/action_tile_grid.hpp"

#include <imgui.h>

#include <algorithm>

#include "components/vertical_space.hpp"

namespace kavri {

namespace {
constexpr float kGap = 10.0f;
}  // namespace

// The id follows the tile's position, so a tile that moves in the list gets another id.
KitId action_tile_id(KitId list, std::size_t index) { return list.with("action").with(std::uint64_t{index}); }

void show_action_tile_grid(const ThemePalette& palette, KitId list, std::span<const ActionTile> tiles,
                           std::optional<ActionPayload>& chosen) {
    if (tiles.empty()) {
        return;
    }
    const float width = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
    // Two tiles and the gap fill the row exactly: a width of 410 gives 200 each.
    const float half = std::max((width - kGap) / 2.0f, 0.0f);
    ImGui::BeginGroup();
    for (std::size_t i = 0; i < tiles.size(); i += 2) {
        if (i > 0) {
            detail::space_below_last_item(kGap);
        }
        const bool pair = i + 1 < tiles.size();
        ImGui::BeginGroup();
        // Runs over two tiles, or one when the count is odd, so the index never passes the end.
        for (std::size_t k = i; k < (pair ? i + 2 : i + 1); ++k) {
            if (k > i) {
                ImGui::SameLine(0.0f, kGap);
            }
            if (show_action_tile(palette, action_tile_id(list, k), tiles[k].tile, pair ? half : width)) {
                // Without a click chosen keeps its earlier value, so the caller must empty it.
                chosen = tiles[k].payload;
            }
        }
        ImGui::EndGroup();
    }
    ImGui::EndGroup();
}

}  // namespace kavri
