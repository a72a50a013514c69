#pragma once
// Pieces of the about dialog: the copy-information button, the footer
// buttons that open the notices and the shortcuts reference, a detail row
// (label above a one-line value) and the detail action button.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <functional>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/dialogs/about_dialog.hpp"
#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// The maker's privacy page, behind every about dialog's "Privacy Policy"
// unless the build sets another https address.
inline constexpr std::string_view kAboutPrivacyAddress = "https://quelor.software/privacy";

// The about dialog's result of a pass.
inline constexpr std::uint8_t kAboutNothing = 0;
inline constexpr std::uint8_t kAboutClosed = 1;
inline constexpr std::uint8_t kAboutOpenNotices = 2;
inline constexpr std::uint8_t kAboutOpenShortcuts = 3;

// The version line's left indent that centres it in `available`: the badge
// holding "v" + version (`badge_text_width` wide, 16 more, at least 28), 8
// points, then the build and platform caption (`caption_width`); never negative.
float about_version_line_indent(float available, float badge_text_width, float caption_width);

// The id of the dialog's "Copy Info" button and its copied feedback.
inline KitId copy_info_id(KitId dialog) { return dialog.with("copy-info"); }

// "Copy Info" under `dialog` + "copy-info", copying `copied_text`; sets
// `copy_requested` on a click (never clears it).
void show_copy_info_button(KitId dialog, const KitDialogTexts& texts, std::string_view copied_text,
                           bool& copy_requested);

struct AboutFooterFlags {
    bool show_notices = false;
    bool show_shortcuts = false;
};

// "Notices" (writes 2 to `decision`) and "Shortcuts" (writes 3), each when its flag is set.
void show_about_footer_buttons(const AboutFooterFlags& flags, const KitDialogTexts& texts, std::uint8_t& decision);

// `label` at 11.2 points above `value` at 11.3, the value on one line, cut
// with "…" to the available width; `hover` is its tooltip. True when the
// value was cut.
bool show_about_detail_row(std::string_view label, std::string_view value, Color label_color, Color value_color,
                           std::string_view hover);

// Opens an address outside the application (the shell's link opener).
using AboutLinkOpener = std::function<void(std::string_view address)>;

// One row at 11 points in `color`, 6 apart: the kit's notice line, then "·"
// and "Website" (id "link-web" under `dialog`) when `website` is not empty,
// then "·" and "Privacy Policy" (id "link-priv", about_privacy_url()). A
// click on a link hands its address to `open`, only when it is https.
void show_about_links(KitId dialog, std::string_view website, const KitDialogTexts& texts, Color color,
                      const AboutLinkOpener& open);

// A text button with `label` and the folder icon; sets `requested` on a click.
void show_about_detail_action(std::string_view label, bool& requested);

// The body under the identity block: the record's facts (rows with
// separators) in the fact card and 14 points (neither without facts), then
// `following` (the details and links, when given);
// with `extra`: 14 points, a rule, 12 points, then `extra`.
void show_about_body(const AboutDialog& dialog, const ThemePalette& palette, const std::function<void()>& following,
                     const std::function<void()>& extra);

}  // namespace kavri
