#pragma once
// The scale ribbon: one row of the twelve pitch classes, C to B, showing
// which classes a scale allows and which is its tonic, and reporting the
// cell the user clicked. Keeps nothing between frames.
//
// [UI thread, inside a pass]

#include <array>
#include <cstdint>

#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"

namespace kavri_pitch {

struct ScaleRibbon {
    kavri::KitId id;                 // cell i senses under id.with(i)
    float height = 28.0f;            // points
    std::array<bool, 12> allowed{};  // per pitch class from C
    std::uint8_t tonic = 0;          // 0..11
};

// The ribbon with height clamp(key_size, 22, 40); a NaN size leaves it.
ScaleRibbon ribbon_with_key_size(ScaleRibbon ribbon, float key_size);

inline constexpr std::uint8_t kNoRibbonCell = 255;

struct RibbonClick {
    bool clicked = false;
    std::uint8_t index = kNoRibbonCell;  // the pitch class clicked
    friend bool operator==(const RibbonClick&, const RibbonClick&) = default;
};

// The ribbon at the cursor, max(available width, 180) wide: twelve cells of
// max((width − 22) / 12, 12) points with 2-point gaps. A primary click or a
// keyboard activation of a cell reports it; of several in one frame, the last.
RibbonClick show_scale_ribbon(const ScaleRibbon& ribbon, kavri::KitContext& ui);

}  // namespace kavri_pitch
