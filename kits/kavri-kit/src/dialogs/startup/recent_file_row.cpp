/*
 * Shows one recent file as a row with icon, name at the left and shortened parent folder at the
 * right. The path is split first, so that the name can label the row for accessibility, and the
 * hover interaction then supplies the rectangle and the fade that the painting uses. Painting is
 * skipped for an invisible row, but the click result is still returned.
 */
#include "kavri/dialogs/recent_file_row.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "dialogs/motion/hover_row.hpp"
#include "kavri/color_mix.hpp"
#include "kavri/icons.hpp"
#include "kavri/text_layout.hpp"
#include "kavri/tooltip.hpp"
#include "primitives/buttons/button_widget.hpp"

namespace kavri {

namespace {

constexpr TextFont kNameFont{FontFamily::Proportional, 12.5f};
constexpr TextFont kParentFont{FontFamily::Proportional, 11.0f};

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

// Trailing separators go first, so "/home/user/b/" gives the name "b" and the parent "/home/user".
// A path without a separator before its name, or made only of separators, comes back whole as the
// name, with no parent.
RecentPathParts split_recent_path(std::string_view path) {
    std::string_view rest = path;
    while (!rest.empty() && is_separator(rest.back())) {
        rest.remove_suffix(1);
    }
    const auto cut = std::find_if(rest.rbegin(), rest.rend(), is_separator);
    if (rest.empty() || cut == rest.rend()) {
        return {std::string(path), std::nullopt};
    }
    // The index of the last separator: 2 in "/a/b". Index 0 means a file at the root, whose parent
    // would otherwise be an empty text.
    const auto at = static_cast<std::size_t>(rest.rend() - cut) - 1;
    return {std::string(rest.substr(at + 1)), at == 0 ? std::string("/") : std::string(rest.substr(0, at))};
}

// "/home/user/docs" becomes "~/docs" and "/home/user" becomes "~". The user's name is not
// compared, so the folders of other users are shortened too.
std::string shorten_parent(std::string_view parent) {
    for (const std::string_view prefix : {std::string_view("/home/"), std::string_view("/Users/")}) {
        if (parent.starts_with(prefix)) {
            const std::string_view below = parent.substr(prefix.size());
            const auto slash = below.find('/');
            return slash == std::string_view::npos ? std::string("~") : "~" + std::string(below.substr(slash));
        }
    }
    return std::string(parent);
}

bool show_recent_file_row(const ThemePalette& palette, KitId id, std::string_view path) {
    KitContext* kit = current_kit_context();
    if (kit == nullptr) {
        return false;
    }
    const RecentPathParts parts = split_recent_path(path);
    const float width = std::max(ImGui::GetContentRegionAvail().x, 180.0f);
    const detail::HoverRow hover_row =
        detail::interact_hover_row(*kit, id, width, 34.0f, AccessRole::ListItem, parts.name, std::string(path));
    const detail::Interaction& it = hover_row.interaction;
    const KitResponse& r = it.response;
    const float p = hover_row.hover;
    if (it.visible) {
        const Painter painter = Painter::for_current_window();
        const Rect& row = r.rect;
        const float cy = (row.top + row.bottom) / 2.0f;
        if (p > 0.005f) {
            // The fade scales the opacity: half hovered in a dark theme gives 110.
            const std::uint8_t alpha = clamp_byte(std::round(p * (palette.dark ? 220.0f : 190.0f)));
            painter.fill_rect({row.left, row.top + 1.0f, row.right, row.bottom - 1.0f}, CornerRadius::same(5),
                              detail::faded(with_alpha(palette.control, alpha)));
        }
        const float ix = row.left + 16.0f;
        draw_icon(file_type_icon(path), painter, {ix - 7.5f, cy - 7.5f, ix + 7.5f, cy + 7.5f},
                  detail::faded(mix_color(palette.weak_text, palette.accent_text, p)));

        const float start = row.left + 34.0f;
        const float room = std::max(row.right - 10.0f - start, 60.0f);
        // In a row 400 wide the room is 356 and the name may take about 221 of it; without a
        // parent it takes everything.
        const float name_room = parts.parent ? std::max(0.62f * room, 120.0f) : room;
        const ElidedText name = layout_elided_text(painter, parts.name, kNameFont, name_room);
        paint_text_galley(painter, start, cy - name.text.height / 2.0f, name.text, detail::faded(palette.text));
        if (parts.parent) {
            // Measured from the name's real width, so a short name leaves more: in that row a name
            // 100 wide leaves 242. Under 48 the parent is left out.
            const float parent_room = (row.right - 10.0f) - (start + name.text.width + 14.0f);
            if (parent_room >= 48.0f) {
                const std::string shortened = shorten_parent(*parts.parent);
                // Elided at the front, which keeps the folders nearest to the file readable.
                const LaidOutText parent = layout_front_elided_text(painter, shortened, kParentFont, parent_room).text;
                paint_text_galley(painter, row.right - 10.0f - parent.width, cy - parent.height / 2.0f, parent,
                                  detail::faded(palette.weak_text));
            }
        }
        if (r.focused) {
            detail::paint_focus_outline(painter, row, CornerRadius::same(5), palette.accent);
        }
    }
    if (r.hovered) {
        show_tooltip_text(path);
    }
    consume_activation_keys(*kit, r);
    return r.clicked;
}

}  // namespace kavri
