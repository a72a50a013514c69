#pragma once
// The about sheet's own pieces: fact rows, the link text and the app mark.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kavri/dialogs/about_dialog.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/painter.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// Opens a web address; true when it was started.
using LinkLauncher = std::function<bool(std::string_view url)>;

// The launcher that starts the desktop's browser through the platform.
LinkLauncher platform_link_launcher();

// A row max(available width, 160) wide and 28 high: the label at 11.8
// points on the left, the value right-aligned (monospace at 11.5 when its
// flag is set), elided to the room beside the label (at least 60); an
// elided value shows the full one as the row's tooltip; a hover fill fades in.
void show_fact_row(KitContext& context, const ThemePalette& palette, KitId id, const AboutFact& fact);

// With facts or an extra pair in `dialog`: `rows` inside a frame with
// margins of 4 points above and below, radius 10, on the window colour
// (light) or the surface colour (dark), outlined 1 point in the edge colour.
// Returns the choice byte `rows` left; 0 without facts or extra, when `rows` is not run.
std::uint8_t show_fact_card(const ThemePalette& palette, const AboutDialog& dialog,
                            const std::function<std::uint8_t()>& rows);

enum class AboutFooterLayout : std::uint8_t { Row, Column };

// The footer's layout in `available` points: the notice line and the
// "Privacy Policy" and "Website" links at 11 points, 18 apart, then the
// offered buttons at 12 points (each its label plus 40, 6 apart); a column
// when texts, buttons and 16 do not fit, else a row.
AboutFooterLayout layout_about_footer(const Painter& painter, const KitDialogTexts& texts, std::string_view notice,
                                      bool offer_shortcuts, bool offer_notices, float available);

// The label at 11 points as a link to `url`, sensing clicks and focus; a
// click hands the address to `launch` only when it is an https address.
// Any other address (a build without it) shows the link disabled.
KitResponse show_link_text(KitContext& context, const ThemePalette& palette, std::string_view label,
                           std::string_view url, const LinkLauncher& launch);

// A strip 1 point high across the available width (at least 1) with a line
// from 12 points in from the left to 12 in from the right (none at widths
// of 24 or less), in the edge colour mixed toward the surface. Returns the strip.
Rect add_inset_separator(const ThemePalette& palette);

// The path with a leading "/home/<user>" or "/Users/<user>" shown as "~",
// in a frame (margins 12 left, 8 right, 6 top and bottom); true when clicked.
bool show_path_chip(KitContext& context, const ThemePalette& palette, std::string_view path);

// A label of the about body: its own copy of the text, with the size and
// emphasis its caller sets.
struct AboutLabel {
    std::string text;
    float size = 13.0f;  // points
    bool emphasis = false;  // the emphasis face instead of the body face
};
AboutLabel build_about_label(std::string_view text);

// The "<system> · <machine>" line ("Linux · x86_64") at 12 points in the
// muted text colour, at the cursor or, when `centred`, centred in the
// available width; reported as a Label node; its response.
KitResponse show_build_platform(KitContext& context, const ThemePalette& palette, bool centred = false);

// A 20 x 20 area sensing clicks and focus with the dialog's mark in it: the
// caller's painter, else the kit icon.
KitResponse show_app_mark(KitContext& context, const ThemePalette& palette, const AboutDialog& dialog);

}  // namespace kavri
