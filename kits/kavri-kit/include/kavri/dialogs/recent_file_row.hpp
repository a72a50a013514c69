#pragma once
// One row of the start-up dialog's recent files: the file-type icon, the
// file name and, right-aligned, the shortened parent folder. Paths are shown
// as stored ("/" and "\" both separate); a row never touches the file
// system. Its hover progress lives under the row id's "dk-hover".
//
// [UI thread]

#include <optional>
#include <string>
#include <string_view>

#include "kavri/kit_id.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

struct RecentPathParts {
    std::string name;
    std::optional<std::string> parent;
    friend bool operator==(const RecentPathParts&, const RecentPathParts&) = default;
};

// Trailing separators dropped, then split at the last separator: the name
// after it and the parent before it ("/" when it is the first character).
// Without a separator (or nothing left) the whole path is the name.
RecentPathParts split_recent_path(std::string_view path);

// A parent under "/home/<user>" or "/Users/<user>" with the user folder
// replaced by "~"; any other parent unchanged.
std::string shorten_parent(std::string_view parent);

// A row as wide as the available width (at least 180) and 34 high; true
// when clicked or activated from the keyboard. Its hover text is the path.
bool show_recent_file_row(const ThemePalette& palette, KitId id, std::string_view path);

}  // namespace kavri
