#pragma once
// Showing the about dialog on the about sheet.
//
// [UI thread]

#include <cstdint>
#include <functional>
#include <string>

#include "kavri/dialogs/about_dialog.hpp"
#include "kavri/dialogs/about_pieces.hpp"
#include "kavri/kit_context.hpp"

namespace kavri {

// The outcome bytes of show_about_dialog; 0: nothing in this pass. A body
// may report other values of its own.
inline constexpr std::uint8_t kAboutDismissed = 1;
inline constexpr std::uint8_t kAboutSecondButton = 4;  // "Notices"
inline constexpr std::uint8_t kAboutFirstButton = 5;   // "Shortcuts"

struct AboutSheetParts {
    // The sheet's body in place of the kit's (mark, names, facts, note,
    // "Copy Info"); returns a choice byte, 0 for none.
    std::function<std::uint8_t()> body;
    LinkLauncher launch = platform_link_launcher();
    std::string website_url;  // empty: the build's address
    std::string privacy_url;
    bool offer_shortcuts = true;
    bool offer_notices = true;
};

// One pass of the about dialog: the sheet at sheet_instance_width(min_width),
// its footer with the rights notice, the two links and the "Shortcuts" and
// "Notices" buttons. Returns 5 for the first button, 4 for the second, else
// the body's choice, else 1 when dismissed, through the pending-choice latch.
std::uint8_t show_about_dialog(const AboutDialog& dialog, KitContext& context, const AboutSheetParts& parts);
// The same with the kit's body, the platform's link launcher and the build's addresses.
std::uint8_t open_about_dialog(const AboutDialog& dialog, KitContext& context);

// The build's web addresses behind the footer links: the website empty when
// the build has none, the privacy page the kit's unless the build sets one.
std::string_view about_website_url();
std::string_view about_privacy_url();

}  // namespace kavri
