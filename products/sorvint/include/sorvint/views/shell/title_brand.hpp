#pragma once
// The left end of the title bar: the logo button that opens the About
// dialog, the product name and, with room, a separator and the title.
//
// [editor-thread, inside a pass]

#include <optional>
#include <string>
#include <string_view>

#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace sorvint {

// What the block did in this pass.
struct TitleBrand {
    bool logo_activated = false;             // a primary click or a keyboard activation
    std::optional<std::string> title_hover;  // the full title, offered when it was elided
};

// The logo, "Sorvint" at 13 points and, when `title` is not empty and the
// room (available width less `keep_free` and the item spacing) is at least
// 32 points, "·" and the title elided to that room.
TitleBrand title_brand_show(kavri::KitContext& kit, std::string_view title, float keep_free);

// The 30 x 26 logo: the mark's five bars and dot in a rounded square, the
// pointing hand and "About Sorvint" on hover; described as "Sorvint · About".
kavri::KitResponse about_logo_button(kavri::KitContext& kit);

}  // namespace sorvint
