#pragma once
// The about dialog's content pieces: the facts list with its closing row,
// the closing path row and the version line. The rows, the separator and
// the detail row inside them are the about dialog's own, handed in.
//
// [UI thread]

#include <cstddef>
#include <functional>
#include <string_view>

#include "kavri/kit_id.hpp"
#include "kavri/theme_palette.hpp"
#include "kavri/tone.hpp"

namespace kavri {

// Fact `index`'s id: the list's id with "spec-fact" and the index.
KitId about_fact_id(KitId facts, std::size_t index);

struct AboutFactsList {
    std::size_t count = 0;
    std::function<void(std::size_t index, KitId id)> fact_row;
    std::function<void()> separator;
    // The closing row (none: no closing row); true when its button was clicked.
    std::function<bool()> closing_row;
};

// The list max(available width, 180) wide at the cursor, no vertical
// spacing: the separator before every fact but the first, each fact row
// with its id under `facts`; then, with a closing row, a separator and that
// row. Its click sets `closing_clicked` (never clears it).
void show_about_facts_list(KitId facts, const AboutFactsList& list, bool& closing_clicked);

// A row max(available width, 160) wide at the cursor: `detail_row` (label
// and value) in the width the button leaves, then a kit text button
// `button_label` ending at the row's right edge, whose click sets `clicked`
// (never clears it).
void show_about_path_row(const std::function<void()>& detail_row, std::string_view button_label, bool& clicked);

// The version line at the cursor, indented by `indent` rounded to 1/32
// point: the version badge (a tone callout in `tone` without icon), 8
// points, then the caption at 11.5 points in `caption_color`.
void show_about_version_line(const ThemePalette& palette, float indent, std::string_view version, Tone tone,
                             std::string_view caption, Color caption_color);

}  // namespace kavri
