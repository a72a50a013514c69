#pragma once
// The about dialog's identity block (mark, name, version line, summary,
// tagline and "Copy Info") and the header that runs it with this machine's
// platform line.
//
// [UI thread, inside a pass]

#include <string_view>

#include "kavri/dialogs/about_dialog.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// The two colours the facts block hands to the identity block.
struct AboutIdentityColours {
    Color name;    // the product name
    Color second;  // the tagline is the name colour mixed 22 % toward it
};

// A column centred in the available width with no item spacing: the mark in
// a 66 badge, the display name at 22 points, the version line ("v" + version,
// then `build` and `platform` joined by " · ", or `build` alone when
// `platform` is empty), the record's badge (when set) as a kit badge centred
// 8 points below, the summary (the record's
// note) at 12.5 points and the tagline at 12, both wrapped at
// max(available - 24, 180), then "Copy Info". Sets `copy_requested` on its click.
void show_about_identity(const AboutDialog& dialog, const KitDialogTexts& texts, const ThemePalette& palette,
                         const AboutIdentityColours& colours, std::string_view build, std::string_view platform,
                         bool& copy_requested);

// The identity block with this machine's platform line; true when "Copy Info" was used.
bool show_about_header(const AboutDialog& dialog, const KitDialogTexts& texts, const ThemePalette& palette,
                       std::string_view build);

}  // namespace kavri
