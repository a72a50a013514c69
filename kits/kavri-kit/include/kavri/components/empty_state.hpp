#pragma once
// The placeholder of a view with nothing to list: a glowing icon tile, a
// title and an optional body, centred across the available width; and the
// kit's card shadow.
//
// [UI thread, inside a pass]

#include <string>

#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"

namespace kavri {

struct EmptyState {
    std::string title;
    std::string body;  // empty: no body
    IconId icon = kNoIcon;
    bool compact = false;  // the smaller variant for tight spaces
};

// The sizes of a variant, points.
struct EmptyStateMetrics {
    float margin_x = 18.0f;
    float margin_y = 30.0f;
    float tile = 44.0f;
    float glow = 58.0f;  // the tile plus its glow margin
    std::uint8_t glow_radius = 17;
    std::uint8_t tile_radius = 13;
    float glyph = 20.0f;
    float title_size = 16.5f;
};
EmptyStateMetrics empty_state_metrics(bool compact);

// The body column's width for `available` points: clamped to 80..360, 360
// when not a number.
float empty_state_body_width(float available);

// Draws the placeholder at the cursor across the available width; the
// response is its frame's (hover only).
KitResponse show_empty_state(KitContext& context, const EmptyState& state);

// The shadow under floating cards and framed panels: elevation level 2.
Shadow card_shadow(bool dark);

}  // namespace kavri
