/*
 * Builds the data of an about dialog and the plain text copied from it. new_about_dialog makes the
 * value, and each adjusting function takes a dialog by value and returns the changed copy, so
 * calls can be chained in any order. An empty text or value, or a width that is not finite, leaves
 * the dialog unchanged.
 */
#include "kavri/dialogs/about_dialog.hpp"

#include <cmath>
#include <algorithm>

#include "platform/os_machine.hpp"

namespace kavri {

AboutDialog new_about_dialog(std::string product, std::string display_name, std::string version,
                             std::string tagline) {
    AboutDialog dialog;
    // The id must be derived before the next line moves product away.
    dialog.id = KitId::of("kavri-kit-dialogs-about").with(product);
    dialog.product = std::move(product);
    dialog.display_name = std::move(display_name);
    dialog.version = std::move(version);
    dialog.tagline = std::move(tagline);
    return dialog;
}

AboutDialog about_dialog_with_text_a(AboutDialog dialog, std::string text) {
    if (!text.empty()) dialog.badge = std::move(text);
    return dialog;
}

AboutDialog about_dialog_with_text_b(AboutDialog dialog, std::string text) {
    if (!text.empty()) dialog.note = std::move(text);
    return dialog;
}

AboutDialog about_with_detail(AboutDialog dialog, std::string label, std::string value) {
    // There is one extra slot, so a later call replaces an earlier detail. An empty label is
    // accepted.
    if (!value.empty()) dialog.extra = AboutExtra{std::move(label), std::move(value)};
    return dialog;
}

AboutDialog about_dialog_with_min_width(AboutDialog dialog, float width) {
    if (std::isfinite(width)) dialog.min_width = std::max(width, kAboutSmallestMinWidth);
    return dialog;
}

std::string_view about_build_channel(const KitDialogTexts& texts) {
    return KAVRI_OFFICIAL_RELEASE ? texts.release_channel() : texts.source_build();
}

std::string build_about_info_text(const KitDialogTexts& texts, const AboutDialog& dialog) {
    std::string out;
    const auto line = [&out](std::string_view label, std::string_view value) {
        out.append(label).append(": ").append(value).push_back('\n');
    };
    out.append(dialog.display_name).append(" v").append(dialog.version).push_back('\n');
    line(texts.build(), about_build_channel(texts));
    line(texts.platform(), platform::os_machine_text());
    for (const auto& fact : dialog.facts) line(fact.label, fact.value);
    if (dialog.extra) line(dialog.extra->label, dialog.extra->value);
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const auto first = std::find_if_not(out.begin(), out.end(), is_space);
    // Trimming drops the newline that ends the last line. base() of the reverse search points just
    // past the last kept character, which makes it the end of the range.
    const auto last = std::find_if_not(out.rbegin(), out.rend(), is_space).base();
    return first < last ? std::string(first, last) : std::string();
}

}  // namespace kavri
