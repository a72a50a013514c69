/*
 * Holds the built-in dark and light palettes and the accent table, and packs a theme request into
 * 32 bits. Both base palettes end in apply_accent, which fills in the accent colours and can be
 * called again to change them.
 */
#include "kavri/theme_palette.hpp"

#include "kavri/color_mix.hpp"

namespace kavri {

namespace {

struct AccentRow {
    Color accent_dark, accent_light, text_dark, text_light;
};

// Rows are picked by the numeric value of AccentColor, so their order must match the enum.
constexpr AccentRow kAccents[] = {
    {Color::rgb(0x4F5DF0), Color::rgb(0x4353FF), Color::rgb(0x94A3FF), Color::rgb(0x3442D4)},  // Blue
    {Color::rgb(0x0F847C), Color::rgb(0x0B7872), Color::rgb(0x5EEAD4), Color::rgb(0x085C58)},  // Teal
    {Color::rgb(0xCC4E12), Color::rgb(0xC6480E), Color::rgb(0xFDBA74), Color::rgb(0x9C3608)},  // Orange
    {Color::rgb(0x4C505E), Color::rgb(0x2C2F38), Color::rgb(0xD6DAE4), Color::rgb(0x282B34)},  // Graphite
};

}  // namespace

std::uint32_t ThemeRequest::packed() const {
    // One byte for each field, lowest first: large controls on, motion normal, appearance 1 and
    // accent 2 give 0x02010001.
    return static_cast<std::uint32_t>(large_controls) | static_cast<std::uint32_t>(reduced_motion) << 8 |
           static_cast<std::uint32_t>(appearance) << 16 | static_cast<std::uint32_t>(accent) << 24;
}

ThemeRequest ThemeRequest::unpack(std::uint32_t bits) {
    return {(bits & 0xff) != 0, ((bits >> 8) & 0xff) != 0, static_cast<Appearance>((bits >> 16) & 0xff),
            static_cast<AccentColor>(bits >> 24)};
}

ThemePalette dark_palette_base() {
    ThemePalette p;
    p.window = Color::rgb(0x0E0F14);
    p.surface = Color::rgb(0x15171E);
    p.raised = Color::rgb(0x1D202A);
    p.text = Color::rgb(0xF4F5FA);
    p.weak_text = Color::rgb(0x9CA2B2);
    p.edge = Color::rgb(0x2D313F);
    p.control = Color::rgb(0x262A36);
    p.danger = Color::rgb(0xFA786C);
    p.success = Color::rgb(0x34D399);
    p.warning = Color::rgb(0xFBBF24);
    p.dark = true;
    // The accent comes last because it reads the dark flag and the surface colour set above.
    return apply_accent(p, AccentColor::Blue);
}

ThemePalette light_palette_base() {
    ThemePalette p;
    p.window = Color::rgb(0xF8F9FC);
    p.surface = Color::rgb(0xF0F2F7);
    p.raised = Color::rgb(0xFFFFFF);
    p.text = Color::rgb(0x17191F);
    p.weak_text = Color::rgb(0x5C616E);
    p.edge = Color::rgb(0xDFE3EC);
    p.control = Color::rgb(0xE8EBF3);
    p.danger = Color::rgb(0xB91C1C);
    p.success = Color::rgb(0x0A7248);
    p.warning = Color::rgb(0xA44800);
    p.dark = false;
    return apply_accent(p, AccentColor::Blue);
}

ThemePalette apply_accent(ThemePalette palette, AccentColor accent) {
    const auto index = static_cast<std::uint8_t>(accent);
    // A value beyond the table, which unpack can produce, falls back to the first row.
    const AccentRow& row = kAccents[index < 4 ? index : 0];
    palette.accent = palette.dark ? row.accent_dark : row.accent_light;
    palette.accent_text = palette.dark ? row.text_dark : row.text_light;
    palette.on_accent = Color::rgb(0xFFFFFF);
    // The tint depends on the surface, so changing the surface later calls for another
    // apply_accent.
    palette.accent_tint = mix_opaque_color(palette.surface, palette.accent, accent_tint_factor(palette.dark));
    return palette;
}

}  // namespace kavri
