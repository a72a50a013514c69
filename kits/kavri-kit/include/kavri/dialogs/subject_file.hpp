#pragma once
// The subject-file block of the decision dialogs: the file's type icon, its
// name cut to the row with its status badge, and a detail line.
//
// [UI thread]

#include <optional>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/components/badge.hpp"

namespace kavri {

struct SubjectFileColors {
    Color icon;    // the file-type icon
    Color name;    // the file name
    Color detail;  // the detail line
};

struct SubjectFile {
    std::optional<std::string_view> file_name;  // none: the badge alone
    BadgeSpec badge;
    std::optional<std::string_view> detail;
    SubjectFileColors colors;
};

// The block max(available width, 180) wide at the cursor, items 6 points
// apart: the title row max(available - (badge text width at 11 points + 32)
// - 26, 80) wide, or the badge alone; then the detail at 11.5 points.
void show_subject_file_block(const SubjectFile& file);

// A row at the cursor, items 7 points apart: the file-type icon of the
// name's extension in a 14 × 14 square, the name at 12.2 points cut with
// "…" to `name_width` (hovering a cut name shows it whole as a tooltip),
// then the badge; all vertically centred.
void show_subject_file_title_row(float name_width, std::string_view file_name, const BadgeSpec& badge,
                                 const SubjectFileColors& colors);

}  // namespace kavri
