/*
 * Plots three easing curves side by side and, in a fourth column, a dot running around a ring,
 * followed by a busy badge. Each curve is sampled into short straight lines inside its box. The
 * dot and the badge share one phase value, read once per call, so they move in step.
 */
#include "motion_section.hpp"

#include <imgui.h>

#include <cmath>
#include <numbers>

#include "kavri/animation.hpp"
#include "kavri/font_table.hpp"
#include "kavri/icons.hpp"

namespace gallery {

namespace {

constexpr float kPlot = 120.0f;
// The distance from one column to the next; it leaves 50 points between plots of 120.
constexpr float kPitch = 170.0f;

void plot_easing(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point at,
                 kavri::Easing easing, const char* name) {
    const kavri::Rect box{at.x, at.y + 18.0f, at.x + kPlot, at.y + 18.0f + kPlot};
    painter.text(at, kavri::FontFamily::Proportional, 12.0f, palette.weak_text, name);
    painter.stroke_rect(box, kavri::CornerRadius::same(4), {1.0f, palette.edge}, kavri::StrokeSide::Inside);
    constexpr int kSteps = 48;
    // The first line starts at the bottom left corner, which fits curves that begin at 0.
    kavri::Point previous{box.left, box.bottom};
    // Starts at 1 because the corner already stands for step 0; step 48 gives t = 1 exactly, so
    // the curve reaches the right edge.
    for (int i = 1; i <= kSteps; ++i) {
        const float t = static_cast<float>(i) / kSteps;
        // Screen y grows downwards, so the eased value is subtracted from the bottom. Linear at t
        // = 0.5 lands 60 points right of and 60 above the corner.
        const kavri::Point p{box.left + t * kPlot, box.bottom - kavri::ease(easing, t) * kPlot};
        painter.line(previous, p, {2.0f, palette.accent});
        previous = p;
    }
}

}  // namespace

float draw_motion_section(const kavri::Painter& painter, const kavri::ThemePalette& palette, kavri::Point origin) {
    plot_easing(painter, palette, origin, kavri::Easing::Linear, "Linear");
    plot_easing(painter, palette, {origin.x + kPitch, origin.y}, kavri::Easing::EaseOutCubic, "Ease-out cubic");
    plot_easing(painter, palette, {origin.x + 2 * kPitch, origin.y}, kavri::Easing::Smoothstep, "Smoothstep");

    kavri::KitContext* kit = kavri::current_kit_context();
    // Without a kit context the phase is 0 and the dot rests at the top of the ring.
    const float phase = kit != nullptr ? kavri::cycle_phase(1.2f, *kit, kavri::KitId::of("gallery-cycle"),
                                                            palette.reduced_motion, true)
                                       : 0.0f;
    const float x = origin.x + 3 * kPitch;
    painter.text({x, origin.y}, kavri::FontFamily::Proportional, 12.0f, palette.weak_text,
                 palette.reduced_motion ? "Cycle of 1.2 s (stopped: reduced motion)" : "Cycle of 1.2 s");
    const kavri::Point centre{x + kPlot / 2.0f, origin.y + 18.0f + kPlot / 2.0f};
    // A segment count of 0 lets ImGui choose one to suit the radius.
    painter.draw_list().AddCircle({centre.x, centre.y}, 44.0f, kavri::to_imgui_color(palette.edge), 0, 1.0f);
    // Taking off a quarter turn puts phase 0 at the top; as y grows downwards, the dot then runs
    // clockwise. Phase 0.25 gives angle 0, the rightmost point.
    const float angle = phase * 2.0f * std::numbers::pi_v<float> - std::numbers::pi_v<float> / 2.0f;
    painter.fill_circle({centre.x + 44.0f * std::cos(angle), centre.y + 44.0f * std::sin(angle)}, 6.0f, palette.accent);

    // Centres the 50-point badge on the plots' height: (120 - 50) / 2 = 35 points below the top of
    // the boxes.
    ImGui::SetCursorScreenPos({x + kPitch, origin.y + 18.0f + (kPlot - 50.0f) / 2.0f});
    kavri::paint_icon_badge(palette, kavri::IconId{195}, 50.0f, kavri::Tone::Accent, true, phase);
    return 18.0f + kPlot;
}

}  // namespace gallery
