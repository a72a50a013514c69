#pragma once
// A band across the available width: optional fill, inner margins, and one
// row of content of a fixed height in a clipped child region.
//
// [UI thread]

#include <functional>
#include <optional>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/shapes.hpp"

namespace app::views {

struct Margins {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
};

// Runs `content` with the content rectangle; returns the band's rectangle.
kavri::Rect show_inset_frame(std::string_view id, Margins margins, float content_height,
                             std::optional<kavri::Color> fill, const std::function<void(const kavri::Rect&)>& content);

// A 1-px line across the available width in `color`.
void show_divider_line(kavri::Color color);

}  // namespace app::views
