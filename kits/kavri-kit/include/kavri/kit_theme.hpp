#pragma once
// What the kit remembers of an installed or scoped theme, and its lookup in
// the context's UI memory.

#include <memory>
#include <optional>

#include "kavri/kit_id.hpp"
#include "kavri/kit_style.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

class KitContext;

struct KitTheme {
    // The style exactly as installed: the object the context or region uses, not a copy.
    std::shared_ptr<const ThemeStyle> style;
    ThemePalette palette;
};

// The UI-memory id of the context theme.
inline KitId context_theme_id() { return KitId::of("kavri-theme"); }

// The context theme with a new shared reference to its style; none when
// nothing of type KitTheme is stored. Holds the memory lock only for the lookup.
std::optional<KitTheme> read_context_theme(const KitContext& context);
// The same lookup under `id`.
std::optional<KitTheme> read_kit_theme(const KitContext& context, KitId id);

}  // namespace kavri
