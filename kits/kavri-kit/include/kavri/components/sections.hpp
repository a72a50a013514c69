#pragma once
// Section headings of the editor's panels: the section title (icon, title in
// the emphasis face, optional description and divider) and the compact
// section header (a muted title with a value at the right edge).
//
// [UI thread, inside a pass]

#include <optional>
#include <string>
#include <string_view>

#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"

namespace kavri {

struct SectionTitle {
    std::string title;
    IconId icon = kNoIcon;
    std::optional<std::string> description;
    bool divider = false;  // 6 points of space and a 1-point edge line under the block
};

// Draws the title across the available width: a 14-point icon cell and 2
// points before the title (none without an icon), the title at 15.5 points,
// the description at 12.5 in the muted colour, 2 points apart.
void show_section_title(KitContext& context, const SectionTitle& title);

// A row 30 points high (26 in the compact density): `title` at 12.5 points
// in the muted colour, `value` in monospace at the right edge; with
// `divider`, a 1-point line in the edge colour at 0.75 below it.
void show_section_header(KitContext& context, std::string_view title, std::string_view value, bool divider);

}  // namespace kavri
