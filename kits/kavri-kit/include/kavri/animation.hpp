#pragma once
// Eased transitions and looping phases kept in UI memory under a widget's id,
// plus two helpers of dialog surfaces (click outside, corner slot).
//
// [UI thread]

#include <cstdint>
#include <utility>

#include <imgui.h>

#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"
#include "kavri/theme_palette.hpp"

namespace kavri {

// Any value above 2 behaves as Smoothstep.
enum class Easing : std::uint8_t { Linear = 0, EaseOutCubic = 1, Smoothstep = 2 };

struct TransitionRecord {
    double start = 0.0;  // frame-clock seconds at which the motion began
    float from = 0.0f;
    float to = 0.0f;
    float duration = 0.0f;  // seconds
    Easing easing = Easing::Smoothstep;
    bool scale_by_distance = false;  // duration × min(|to − from|, 1)
    friend bool operator==(const TransitionRecord&, const TransitionRecord&) = default;
};

struct TransitionValue {
    float value = 0.0f;
    bool running = false;
};

// t clamped to 0..1 (not finite: 0), then the curve.
float ease(Easing kind, float t);

TransitionValue transition_value_at(const TransitionRecord& record, double now);

// The value of `id`'s transition toward `target` at the context's clock; asks
// for a repaint while it runs. `instant` or a zero duration snaps.
TransitionValue animate_transition(float duration, Easing easing, KitContext& context, KitId id, float target,
                                   bool instant, bool scale_by_distance);

// Toward 1 when `on`, else 0, snapping under the palette's reduced motion.
TransitionValue animate_toggle(const ThemePalette& palette, KitContext& context, KitId id, bool on, float duration,
                               Easing easing);

// The phase 0..1 of a loop of `period` seconds that started when it became
// active; 0 (and the start forgotten) when inactive, under reduced motion or
// for a period that is not a positive number.
float cycle_phase(float period, KitContext& context, KitId id, bool reduced_motion, bool active);

// Whether `response` is a primary click whose position lies outside `rect`
// (edges count as inside); true when no position is known.
bool pressed_outside(const KitContext& context, const KitResponse& response, const Rect& rect);

// The 30 × 30 slot 10 points inside `rect`'s top-right corner.
constexpr Rect corner_slot_rect(const Rect& rect) {
    return {rect.right - 40.0f, rect.top + 10.0f, rect.right - 10.0f, rect.top + 40.0f};
}

// Runs `contents` in a child region over the corner slot; returns their result.
template <class Contents>
decltype(auto) corner_button_slot(KitId id, const Rect& rect, Contents&& contents) {
    const Rect slot = corner_slot_rect(rect);
    ImGui::SetCursorScreenPos({slot.left, slot.top});
    ImGui::BeginChild(static_cast<ImGuiID>(id.imgui_id()), {slot.width(), slot.height()}, false,
                      ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoDecoration);
    struct EndChild {
        ~EndChild() { ImGui::EndChild(); }
    } end_child;
    return std::forward<Contents>(contents)();
}

// The editor shell's name of the corner slot.
template <class Contents>
decltype(auto) show_corner_area(KitId id, const Rect& rect, Contents&& contents) {
    return corner_button_slot(id, rect, std::forward<Contents>(contents));
}

}  // namespace kavri
