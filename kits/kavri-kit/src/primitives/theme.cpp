/*
 * Converts between the kit's palette and the ImGui and kit styles, and keeps the installed theme
 * in the context. Installing writes the palette into a fresh copy of the style and stores the two
 * together as a KitTheme. Resolving compares the style now in force with the stored one and
 * carries over what has changed since, so direct style edits show up in the palette. With no
 * stored theme, the palette is derived from the style alone. Scoped regions put their own theme on
 * the context's scope stack and restore the ImGui style when they end.
 */
#include "kavri/theme.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "kavri/color_mix.hpp"

namespace kavri {

namespace {

Color weak_text_of(const ThemeStyle& style) {
    const Color set = style_color(style.imgui, ImGuiCol_TextDisabled);
    // A disabled-text colour with zero alpha counts as unset, and the normal text colour is
    // weakened instead.
    if (set.a != 0) {
        return set;
    }
    return scale_channels(style_color(style.imgui, ImGuiCol_Text), style.kit.weak_text_factor);
}

// The faint background may be translucent, so the surface is what it looks like over the window
// colour.
Color surface_of(const ThemeStyle& style) {
    return blend_over(style.kit.faint_background, style_color(style.imgui, ImGuiCol_WindowBg));
}

Color tint_over(Color accent, Color surface, bool dark) {
    return blend_over(scale_channels(accent, accent_tint_factor(dark)), surface);
}

// NaN counts as different even from NaN, so such a value is always taken up again.
bool differ(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

}  // namespace

ThemePalette theme_for_appearance(ThemeRequest request, const KitContext& context) {
    bool dark = true;
    if (request.appearance == Appearance::Light) {
        dark = false;
    } else if (request.appearance == Appearance::System) {
        // When the system's setting is unknown, the light theme is used.
        dark = context.system_dark().value_or(false);
    }
    ThemePalette palette = dark ? dark_palette_base() : light_palette_base();
    palette.reduced_motion = request.reduced_motion;
    palette.large_controls = request.large_controls;
    return apply_accent(palette, request.accent);
}

ThemePalette derive_theme_palette(const ThemeStyle& style) {
    const ImGuiStyle& s = style.imgui;
    // The base palette supplies what the style has no slot for, such as the success colour.
    ThemePalette p = style.kit.dark ? dark_palette_base() : light_palette_base();
    p.window = style_color(s, ImGuiCol_WindowBg);
    p.surface = surface_of(style);
    p.raised = style_color(s, ImGuiCol_PopupBg);
    p.text = style_color(s, ImGuiCol_Text);
    p.weak_text = weak_text_of(style);
    p.edge = style_color(s, ImGuiCol_Separator);
    p.accent = style_color(s, ImGuiCol_Header);
    p.accent_text = style.kit.link;
    p.on_accent = style.kit.selection_stroke.color;
    p.accent_tint = tint_over(p.accent, p.surface, style.kit.dark);
    p.control = style_color(s, ImGuiCol_ButtonHovered);
    p.danger = style.kit.error;
    p.warning = style.kit.warning;
    p.reduced_motion = style.kit.animation_time_seconds <= 0.0f;
    // The threshold matches apply_theme_to_style, which writes 28 for large controls and 24
    // otherwise.
    p.large_controls = style.kit.interaction_height >= 28.0f;
    return p;
}

// Only values whose style slots differ between base and current are replaced. Deriving everything
// would lose information: ButtonHovered, for example, is written as a mix of raised and accent, so
// reading it back would not return the palette's control colour.
ThemePalette merge_theme_palette(ThemePalette p, const ThemeStyle& base, const ThemeStyle& current) {
    // After a switch between dark and light the stored colours no longer suit, so the palette is
    // rebuilt from the style.
    if (base.kit.dark != current.kit.dark) {
        return derive_theme_palette(current);
    }
    const auto changed = [&](ImGuiCol_ c) { return style_color(base.imgui, c) != style_color(current.imgui, c); };
    const bool panel_changed = changed(ImGuiCol_WindowBg);
    const bool faint_changed = base.kit.faint_background != current.kit.faint_background;
    const bool faint_opaque = current.kit.faint_background.a == 255;
    bool surface_changed = false;
    if (panel_changed) {
        p.window = style_color(current.imgui, ImGuiCol_WindowBg);
    }
    if (faint_changed) {
        p.surface = surface_of(current);
        surface_changed = true;
    } else if (panel_changed && !faint_opaque) {
        // A new window colour shows through the surface only while the faint background is not
        // opaque.
        p.surface = surface_of(current);
    }
    if (changed(ImGuiCol_PopupBg)) {
        p.raised = style_color(current.imgui, ImGuiCol_PopupBg);
    }
    if (changed(ImGuiCol_Text)) {
        p.text = style_color(current.imgui, ImGuiCol_Text);
    }
    if (weak_text_of(base) != weak_text_of(current)) {
        p.weak_text = weak_text_of(current);
    }
    if (changed(ImGuiCol_Separator)) {
        p.edge = style_color(current.imgui, ImGuiCol_Separator);
    }
    // The tint is mixed from surface and accent, so a change to either must recompute it. This has
    // to come after the surface update above.
    if (surface_changed || changed(ImGuiCol_Header) || (panel_changed && !faint_opaque)) {
        p.accent = style_color(current.imgui, ImGuiCol_Header);
        p.accent_tint = mix_opaque_color(p.surface, p.accent, accent_tint_factor(p.dark));
    }
    if (base.kit.link != current.kit.link) {
        p.accent_text = current.kit.link;
    }
    if (base.kit.selection_stroke.color != current.kit.selection_stroke.color) {
        p.on_accent = current.kit.selection_stroke.color;
    }
    if (changed(ImGuiCol_ButtonHovered)) {
        p.control = style_color(current.imgui, ImGuiCol_ButtonHovered);
    }
    if (base.kit.error != current.kit.error) {
        p.danger = current.kit.error;
    }
    if (base.kit.warning != current.kit.warning) {
        p.warning = current.kit.warning;
    }
    if (differ(base.kit.animation_time_seconds, current.kit.animation_time_seconds)) {
        p.reduced_motion = current.kit.animation_time_seconds <= 0.0f;
    }
    return p;
}

// The presets go in first and the palette's values on top; in the reverse order the presets would
// erase them. The kit style is replaced as a whole, while ImGui sizes not set below keep the
// values they had.
void apply_theme_to_style(const ThemePalette& p, ThemeStyle& style) {
    const bool dark = p.dark;
    const bool large = p.large_controls;
    ImGuiStyle& s = style.imgui;
    if (dark) {
        ImGui::StyleColorsDark(&s);
    } else {
        ImGui::StyleColorsLight(&s);
    }
    KitStyle& k = style.kit;
    k = default_kit_style(dark);

    set_style_color(s, ImGuiCol_WindowBg, p.window);
    for (ImGuiCol_ c : {ImGuiCol_PopupBg, ImGuiCol_ChildBg, ImGuiCol_FrameBg, ImGuiCol_MenuBarBg}) {
        set_style_color(s, c, p.raised);
    }
    k.faint_background = p.surface;
    set_style_color(s, ImGuiCol_Text, p.text);
    set_style_color(s, ImGuiCol_TextDisabled, p.weak_text);
    for (ImGuiCol_ c : {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive}) {
        set_style_color(s, c, p.accent);
    }
    k.selection_stroke = {1.0f, p.on_accent};
    k.link = p.accent_text;
    k.error = p.danger;
    k.warning = p.warning;
    set_style_color(s, ImGuiCol_Border, p.edge);
    set_style_color(s, ImGuiCol_Separator, p.edge);
    s.WindowBorderSize = 1.0f;
    s.PopupBorderSize = 1.0f;
    s.WindowRounding = 10.0f;
    s.PopupRounding = 10.0f;
    const Color shadow{0, 0, 0, static_cast<std::uint8_t>(dark ? 150 : 38)};
    const auto blur = static_cast<std::uint8_t>(dark ? 36 : 30);
    k.window_shadow = {0, 10, blur, 0, shadow};
    k.popup_shadow = {0, static_cast<std::int8_t>(dark ? 14 : 10), blur, 0, shadow};
    k.text_cursor = {1.5f, p.accent_text};

    // Inactive, hovered and active widgets.
    set_style_color(s, ImGuiCol_Tab, p.surface);
    set_style_color(s, ImGuiCol_Button, mix_opaque_color(p.surface, p.control, 0.35f));
    set_style_color(s, ImGuiCol_FrameBgHovered, mix_opaque_color(p.surface, p.accent, dark ? 0.14f : 0.06f));
    set_style_color(s, ImGuiCol_ButtonHovered, mix_opaque_color(p.raised, p.accent, dark ? 0.14f : 0.07f));
    set_style_color(s, ImGuiCol_TabHovered, mix_opaque_color(p.edge, p.accent, 0.55f));
    for (ImGuiCol_ c : {ImGuiCol_FrameBgActive, ImGuiCol_ButtonActive, ImGuiCol_TabActive}) {
        set_style_color(s, c, p.accent_tint);
    }
    s.FrameRounding = 6.0f;
    // Set in the style because ImGui draws no frame border at width zero.
    s.FrameBorderSize = 1.0f;  // widgets carry a 1-point border in every state
    set_style_color(s, ImGuiCol_SliderGrab, p.accent);
    set_style_color(s, ImGuiCol_SliderGrabActive, p.accent_text);
    set_style_color(s, ImGuiCol_CheckMark, p.accent);
    set_style_color(s, ImGuiCol_TextSelectedBg, scale_opacity(p.accent, 0.35f));
    s.GrabRounding = 12.0f;  // round slider handle

    s.ItemSpacing = large ? ImVec2(8.0f, 8.0f) : ImVec2(6.0f, 4.0f);
    s.FramePadding = large ? ImVec2(10.0f, 5.0f) : ImVec2(8.0f, 3.0f);
    k.interaction_height = large ? 28.0f : 24.0f;
    k.icon_width = large ? 16.0f : 14.0f;
    k.icon_width_inner = large ? 10.0f : 8.0f;
    k.icon_spacing = large ? 8.0f : 6.0f;
    k.menu_margin = 5.0f;
    s.ScrollbarSize = 10.0f;
    s.ScrollbarRounding = 5.0f;
    s.GrabMinSize = 12.0f;
    k.tooltip_delay_seconds = 0.45f;
    // Zero is also what derive_theme_palette reads back as reduced motion.
    k.animation_time_seconds = p.reduced_motion ? 0.0f : 0.14f;
    k.scroll_animation = p.reduced_motion ? std::nullopt : std::optional<ScrollAnimation>(ScrollAnimation{});
}

std::optional<KitTheme> read_kit_theme(const KitContext& context, KitId id) {
    return context.memory().read<KitTheme>(id);
}

std::optional<KitTheme> read_context_theme(const KitContext& context) {
    return read_kit_theme(context, context_theme_id());
}

void install_theme_in_context(const ThemePalette& palette, KitContext& context) {
    const std::optional<KitTheme> stored = read_context_theme(context);
    const ThemeStyle live = context.context_style();
    const auto& current = context.style();
    // The pointer comparison notices a replaced style, and the value comparison notices edits made
    // directly to the live ImGui style. Either one forces a reinstall; otherwise a repeated call
    // with the same palette and dark preference returns early without allocating.
    const bool untouched = current && stored && stored->style == current && same_imgui_style(live.imgui, current->imgui);
    if (context.dark_preference() == palette.dark && stored && stored->palette == palette && untouched) {
        return;
    }
    // A new object is filled instead of the installed one, because stored themes and scopes may
    // share that and use it as their baseline for comparison.
    auto copy = std::make_shared<ThemeStyle>(live);
    apply_theme_to_style(palette, *copy);
    context.set_dark_preference(palette.dark);
    context.replace_style(copy);
    // The same pointer goes to the context and to memory, which is what the check above looks for
    // next time. The move empties copy, so replace_style has to come first.
    context.memory().write(context_theme_id(), KitTheme{std::move(copy), palette});
}

void install_kit_theme(const ThemePalette& palette, KitContext& context) {
    install_theme_in_context(palette, context);
    // Read after the install, so the region gets the new style and not the previous one.
    context.set_region_style(context.style());
}

ThemePalette resolve_ui_theme(const KitContext& context) {
    const ThemeStyle current = context.region_style();
    const auto& scopes = context.scopes();
    // Scopes are searched from the innermost outwards, passing over those without a theme or a
    // style. The context's theme is the next choice, and plain derivation the last.
    for (auto it = scopes.rbegin(); it != scopes.rend(); ++it) {
        if (it->theme && it->theme->style) {
            return merge_theme_palette(it->theme->palette, *it->theme->style, current);
        }
    }
    if (const auto theme = read_context_theme(context); theme && theme->style) {
        return merge_theme_palette(theme->palette, *theme->style, current);
    }
    return derive_theme_palette(current);
}

// Ignores scopes and the region style, so the result is the same inside a themed region as outside
// it, provided the context's own style and theme are unchanged.
ThemePalette resolve_context_theme(const KitContext& context) {
    const ThemeStyle current = context.context_style();
    if (const auto theme = read_context_theme(context); theme && theme->style) {
        return merge_theme_palette(theme->palette, *theme->style, current);
    }
    return derive_theme_palette(current);
}

namespace detail {

ScopedThemeRegion::ScopedThemeRegion(KitContext& context, std::shared_ptr<const ThemeStyle> style,
                                     const ThemePalette& palette)
    : context_(context), saved_(context.context_style().imgui) {
    if (!style) {
        // Without a style of its own, the region takes a snapshot of the current one as the
        // baseline for its palette.
        style = std::make_shared<ThemeStyle>(context.region_style());
    }
    context_.push_scope(ThemeScope{style, KitTheme{style, palette}});
    context_.set_region_style(style);
}

ScopedThemeRegion::~ScopedThemeRegion() {
    // Regions must end in the reverse order of their creation, since the pop does not say which
    // scope it means.
    context_.pop_scope();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    // ImGui::GetStyle acts on the current context, which may be another one by now, so the kit's
    // context is selected for the restore and the previous one is then put back.
    ImGui::SetCurrentContext(context_.imgui());
    ImGui::GetStyle() = saved_;
    ImGui::SetCurrentContext(previous);
}

}  // namespace detail

}  // namespace kavri
