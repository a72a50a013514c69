/*
 * Derives the editor's colours and a few drawing values from the theme choice and the module
 * settings. editor_theme_visuals lays the editor's own colours over the kit's palette, and
 * apply_editor_theme installs the result. The other functions depend on their arguments alone:
 * they parse, mix and adjust colours, or turn guard and expander settings into control positions
 * and plot points.
 */
#include "sorvint/components/theme/palette.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kavri/contrast.hpp"
#include "kavri/theme.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/service/modules/graph_modules.hpp"
#include "rack/service/modules/module_processor.hpp"

namespace sorvint {

namespace {

using kavri::Color;

std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

constexpr std::uint8_t kGraphiteAccent = 3;
constexpr float kContrastStep = 0.85f;
constexpr float kDarkBackgroundLuminance = 0.4f;

}  // namespace

// The kit palette is the base, so a field not assigned here keeps the kit's value; in the light
// theme that includes `control`. Accent 3 replaces the four accent fields, and other accents leave
// them as the kit set them.
kavri::ThemePalette editor_theme_visuals(ThemeChoice choice, const kavri::KitContext& kit) {
    kavri::ThemePalette p = kavri::theme_for_appearance(kavri::ThemeRequest::unpack(choice.bits), kit);
    if (p.dark) {
        p.window = Color::rgb(0x0d0c16);
        p.surface = Color::rgb(0x141320);
        p.raised = Color::rgb(0x1d1b2d);
        p.edge = Color::rgb(0x302d48);
        p.control = Color::rgb(0x25233a);
    } else {
        p.window = Color::rgb(0xf7f6fc);
        p.surface = Color::rgb(0xefedf8);
        p.raised = Color::rgb(0xffffff);
        p.edge = Color::rgb(0xdcd8ec);
    }
    if (choice.accent() == kGraphiteAccent) {
        p.accent = Color::rgb(0x7c3aed);
        p.accent_text = Color::rgb(p.dark ? 0xc4a5ff : 0x6d28d9);
        p.on_accent = Color::rgb(0xffffff);
        p.accent_tint = Color::rgb(p.dark ? 0x261e3e : 0xede6fc);
    }
    return p;
}

void apply_editor_theme(kavri::KitContext& kit, ThemeChoice choice) {
    kavri::install_kit_theme(editor_theme_visuals(choice, kit), kit);
}

kavri::Color parse_hex_colour(std::string_view text) {
    // At most one '#' is dropped, so a second one counts as a character and fails as a digit.
    if (text.starts_with('#')) text.remove_prefix(1);
    if (text.size() != 6) return kFallbackColour;
    std::uint32_t rgb = 0;
    for (const char c : text) {
        const auto digit = hex_digit(c);
        if (!digit) return kFallbackColour;
        // Each digit moves the earlier ones up four bits: "1f" gives 1, then 1 x 16 + 15 = 31.
        rgb = rgb << 4 | *digit;
    }
    return Color::rgb(rgb);
}

// `t` is the share of `a`: 1 gives `a`, 0 gives `b`. With channels 200 and 100 and t = 0.25 the
// result is 75 + 50 = 125. The result is opaque whatever the inputs' alpha.
kavri::Color palette_blend(kavri::Color a, kavri::Color b, float t) {
    const auto mix = [t](std::uint8_t x, std::uint8_t y) {
        return kavri::clamp_byte(static_cast<float>(y) * (1.0f - t) + static_cast<float>(x) * t);
    };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), 255};
}

kavri::Color palette_ensure_contrast(kavri::Color fg, kavri::Color bg) {
    const float lift = kavri::relative_luminance(bg) <= kDarkBackgroundLuminance ? 0.15f * 255.0f : 0.0f;
    const auto step = [lift](std::uint8_t c) {
        return kavri::clamp_byte(std::round(static_cast<float>(c) * kContrastStep + lift));
    };
    Color candidate = fg;
    while (kavri::contrast_ratio(candidate, bg) < kavri::kTextContrast) {
        const Color next{step(candidate.r), step(candidate.g), step(candidate.b), 255};
        // Rounding brings the steps to a standstill, for example at 3 on a light background (2.55
        // rounds to 3). Without this exit the loop would never end when the contrast is still
        // short there.
        if (next == candidate) break;
        candidate = next;
    }
    return candidate;
}

kavri::Color tuner_needle_colour(kavri::Color colour, bool lit, bool dark) {
    if (!lit) return Color::rgb(dark ? 0x262a38 : 0x343846);
    return kavri::scale_linear(colour, dark ? 0.44f : 0.52f);
}

PeakGuardControlRow peak_guard_control_row(const fx::PeakGuardSettings& guard, fx::PeakGuardControl control) {
    const fx::PeakGuardControlSpec& spec = fx::peak_guard_control_spec(control);
    return {spec.label, fx::peak_guard_control_to_normalized(control, fx::peak_guard_control_value(guard, control)),
            fx::peak_guard_control_to_normalized(control, spec.default_value)};
}

// Steps 0 to 64 span the plot from left to right and input levels from -96 to 0 dB; step 32 is the
// middle, at -48 dB. Both returned points share that x, one for the opening curve and one for the
// closing curve.
std::array<kavri::Point, 2> expander_curve_point(int step, const kavri::Rect& plot, const rack::ModuleValues& values) {
    const rack::ModuleSpec& spec = rack::module_spec_of(rack::ModuleKind::Expander);
    const float t = static_cast<float>(step) / 64.0f;
    const float x = (1.0f - t) * plot.left + t * plot.right;
    const rack::ExpanderCurvePoint curve = rack::expander_static_curve(values, spec, t * 96.0f - 96.0f);
    const float range = rack::read_control(values, spec, "range");
    // The plot's depth is the range rounded up to a multiple of 12 dB: 30 gives 36. The minimum of
    // 12 also keeps the division below from meeting zero when the range is 0.
    const float shown_db = 12.0f * std::max(std::ceil(range / 12.0f), 1.0f);
    const auto y = [&](float attenuation_db) { return plot.top + attenuation_db / shown_db * plot.height(); };
    return {kavri::Point{x, y(curve.opening_db)}, kavri::Point{x, y(curve.closing_db)}};
}

}  // namespace sorvint
