#pragma once
// Making, installing and resolving the kit's theme.
//
// A "region" is the innermost entry of the context's region stack (a
// scoped_theme's child region), or the context itself outside every scope;
// its current style is ImGui's live style with that entry's kit settings.
//
// [UI thread], inside or outside a frame of the context.

#include <memory>
#include <utility>

#include "kavri/kit_context.hpp"
#include "kavri/kit_style.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// The palette for the user's appearance choice: System follows the context's
// system theme (unknown reads as light), then the request's accent.
ThemePalette theme_for_appearance(ThemeRequest request, const KitContext& context);

// The palette implied by an arbitrary style.
ThemePalette derive_theme_palette(const ThemeStyle& style);

// `palette`, installed with `base`, updated with what differs in `current`.
ThemePalette merge_theme_palette(ThemePalette palette, const ThemeStyle& base, const ThemeStyle& current);

// Writes the palette into `style`, starting from ImGui's dark or light
// defaults; text-rendering and non-visual settings stay as they were.
void apply_theme_to_style(const ThemePalette& palette, ThemeStyle& style);

// Installs the palette as the context theme. Rebuilds the style only when the
// palette changed, the light/dark preference differs, or other code replaced
// or edited the style since the last install.
void install_theme_in_context(const ThemePalette& palette, KitContext& context);

// install_theme_in_context, and the current region draws with the new style
// at once.
void install_kit_theme(const ThemePalette& palette, KitContext& context);

// The palette of the current region: the innermost scoped theme, else the
// context theme (each merged with the region's current style), else derived.
ThemePalette resolve_ui_theme(const KitContext& context);
// The same for code that has only the context: the context theme merged with
// the context's style, else derived from it.
ThemePalette resolve_context_theme(const KitContext& context);

namespace detail {
// Enters a child region that uses `style` and carries {style, palette}.
class ScopedThemeRegion {
public:
    ScopedThemeRegion(KitContext& context, std::shared_ptr<const ThemeStyle> style, const ThemePalette& palette);
    ~ScopedThemeRegion();
    ScopedThemeRegion(const ScopedThemeRegion&) = delete;
    ScopedThemeRegion& operator=(const ScopedThemeRegion&) = delete;

private:
    KitContext& context_;
    ImGuiStyle saved_;
};
}  // namespace detail

// Runs `contents` in a child region that uses `style` and carries the scoped
// theme {style, palette}; returns what `contents` returns.
template <class Contents>
decltype(auto) scoped_theme(KitContext& context, const ThemePalette& palette, std::shared_ptr<const ThemeStyle> style,
                            Contents&& contents) {
    const detail::ScopedThemeRegion region(context, std::move(style), palette);
    return std::forward<Contents>(contents)();
}

// scoped_theme with a copy of the region's style that has the palette applied.
template <class Contents>
decltype(auto) scoped_palette(KitContext& context, const ThemePalette& palette, Contents&& contents) {
    auto style = std::make_shared<ThemeStyle>(context.region_style());
    apply_theme_to_style(palette, *style);
    return scoped_theme(context, palette, std::move(style), std::forward<Contents>(contents));
}

// The effect screens' scope: scoped_palette with the UI's resolved palette.
template <class Contents>
decltype(auto) scoped_theme_for_effect_screen(KitContext& context, Contents&& contents) {
    return scoped_palette(context, resolve_ui_theme(context), std::forward<Contents>(contents));
}

}  // namespace kavri
