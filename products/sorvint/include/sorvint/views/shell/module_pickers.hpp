#pragma once
// The two module pickers: a two-column grid of every module, whose tiles
// the caller draws, and the list of offered modules grouped by module group.
//
// [editor-thread, inside a pass]

#include <functional>
#include <optional>
#include <span>

#include "kavri/kit_context.hpp"
#include "rack/domain/rack/module_catalogue.hpp"

namespace sorvint {

// Draws one tile of `kind`, `width` x `height` points, at the cursor.
using ModuleTile = std::function<void(rack::ModuleKind kind, float width, float height)>;

// The 21 kinds in kind order, two a row 6 apart, each tile
// max((available - 6) x 0.5, 74) x 58, 6 points after each row.
void show_modules_grid(kavri::KitContext& kit, const ModuleTile& tile);

// "Pitch & Clean", "Dynamics & Tone", "Harmony & Width", "Space & Master":
// for each group with offered kinds, its name at 9.5 points, then one
// button per kind (catalogue name, description on hover), 4 points after
// the group. A click writes the kind into `chosen`.
void show_grouped_module_picker(kavri::KitContext& kit, std::span<const rack::ModuleKind> offered,
                                std::optional<rack::ModuleKind>& chosen);

}  // namespace sorvint
