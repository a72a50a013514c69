#pragma once
// The about dialog's record: what the application tells about itself, built
// each frame while the dialog is open. Setters take the record and return it.
//
// [UI thread]

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kavri/i18n/dialog_texts.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/painter.hpp"

namespace kavri {

// Draws the product's mark into a rectangle (the application's app mark).
using MarkPainter = std::function<void(const Painter& painter, const Rect& rect)>;

inline constexpr IconId kAboutDefaultIcon = 132;
inline constexpr float kAboutDefaultMinWidth = 424.0f;
inline constexpr float kAboutSmallestMinWidth = 320.0f;

struct AboutFact {
    std::string label;
    std::string value;
    bool monospace = false;  // the value in the monospace style
};

struct AboutExtra {
    std::string label;
    std::string value;
};

struct AboutDialog {
    KitId id;  // "kavri-kit-dialogs-about" with the product name; the caller may replace it
    std::string product;
    std::string display_name;
    std::string version;
    std::string tagline;
    std::variant<IconId, MarkPainter> mark = kAboutDefaultIcon;
    std::string badge;  // empty: no badge
    std::string note;   // empty: no line under the facts
    std::vector<AboutFact> facts;
    std::optional<AboutExtra> extra;  // a last line of the copied information
    float min_width = kAboutDefaultMinWidth;
};

AboutDialog new_about_dialog(std::string product, std::string display_name, std::string version,
                             std::string tagline);
// The badge; an empty text keeps the record's.
AboutDialog about_dialog_with_text_a(AboutDialog dialog, std::string text);
// The line under the facts; an empty text keeps the record's.
AboutDialog about_dialog_with_text_b(AboutDialog dialog, std::string text);
// max(width, 320) when finite; a non-finite width is ignored.
AboutDialog about_dialog_with_min_width(AboutDialog dialog, float width);

// The labelled detail row (`extra`) when `value` is not empty; an empty
// value keeps the record's.
AboutDialog about_with_detail(AboutDialog dialog, std::string label, std::string value);
// The plug-in's names of the badge and note setters.
inline AboutDialog about_with_platforms(AboutDialog dialog, std::string text) {
    return about_dialog_with_text_a(std::move(dialog), std::move(text));
}
inline AboutDialog about_with_summary(AboutDialog dialog, std::string text) {
    return about_dialog_with_text_b(std::move(dialog), std::move(text));
}

// The build's channel as the dialog names it: "Official Direct Release" for
// the maker's release builds, "Built from source" for any other.
std::string_view about_build_channel(const KitDialogTexts& texts);

// What "Copy Info" puts on the clipboard, one line each: "<display name>
// v<version>", "Build: <channel>", "Platform: <system · machine>", each fact
// as "<label>: <value>", then the extra pair; trimmed.
std::string build_about_info_text(const KitDialogTexts& texts, const AboutDialog& dialog);

}  // namespace kavri
