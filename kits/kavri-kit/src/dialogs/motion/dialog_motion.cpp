/*
 * Computes a sheet's entrance values and a widget's hover progress from the context's clock.
 * sheet_entrance looks up a start time under the dialog's id and feeds the elapsed seconds into
 * separate curves for fade, reveal and settle. Both paths request repaints while they still move,
 * and under reduced motion they return the end state at once.
 */
#include "kavri/dialogs/dialog_motion.hpp"

#include <algorithm>
#include <cmath>

#include "kavri/kit_context.hpp"
#include "kavri/kit_memory.hpp"
#include "kavri/theme.hpp"

namespace kavri {

namespace {

constexpr float kFadeSeconds = 0.17f;
constexpr float kRevealSeconds = 0.13f;
constexpr float kSettleSeconds = 0.23f;
constexpr float kSlidePoints = 12.0f;
constexpr double kRepaintSeconds = 0.348;
constexpr float kHoverSnap = 0.004f;

// The context's input time; negative or non-finite counts as 0.
double input_time(const KitContext& context) {
    const double now = context.now();
    return std::isfinite(now) && now > 0.0 ? now : 0.0;
}

bool motion_reduced(const KitContext& context) { return resolve_context_theme(context).reduced_motion; }

// Halfway through the duration the result is already 1 − 0.5³ = 0.875. Only the upper end is
// clamped, so elapsed must not be negative.
float ease_out_cubic(float elapsed, float duration) {
    const float r = 1.0f - std::min(elapsed / duration, 1.0f);
    return 1.0f - r * r * r;
}

// Critically damped: 1 − e^(−7.5 r)(1 + 7.5 r), scaled to reach exactly 1 at r = 1.
float settle_curve(float elapsed) {
    const float r = std::min(std::max(elapsed / kSettleSeconds, 0.0f), 1.0f);
    if (r == 0.0f) return 0.0f;
    if (r == 1.0f) return 1.0f;
    const float k = 7.5f * r;
    return std::clamp((1.0f - std::exp(-k) * (1.0f + k)) / 0.9952988f, 0.0f, 1.0f);
}

}  // namespace

SheetEntrance sheet_entrance(KitContext& context, KitId dialog, bool skip) {
    if (skip || motion_reduced(context)) {
        // The finished state, returned before the start time is looked up and without a repaint
        // request.
        return {1.0f, 1.0f, 1.0f, 1.0f, 0.0f, true};
    }
    const double now = input_time(context);
    const double start = read_sheet_entrance_state(context, dialog.with("dk-entrance"), context.pass(), now);
    const double elapsed = std::max(now - start, 0.0);
    const auto e = static_cast<float>(elapsed);
    SheetEntrance out;
    out.elapsed = e;
    out.fade = ease_out_cubic(e, kFadeSeconds);
    out.reveal = ease_out_cubic(e, kRevealSeconds);
    out.settle = settle_curve(e);
    // The slide runs from 12 points to 0: halfway, at 0.115 seconds, settle is about 0.892 and
    // some 1.3 points remain.
    out.slide = (1.0f - out.settle) * kSlidePoints;
    // 0.348 seconds outlasts the longest curve, 0.23, so the final values still get painted.
    if (elapsed < kRepaintSeconds) context.request_repaint();
    return out;
}

double read_sheet_entrance_state(KitContext& context, KitId entrance, std::uint64_t pass, double now) {
    return entrance_start_time<EntranceState>(context.memory(), entrance, now, pass);
}

float dialog_hover_progress(KitContext& context, KitId widget, bool hovered) {
    const float target = hovered ? 1.0f : 0.0f;
    if (motion_reduced(context)) return target;
    const float value = smooth_toward(context, widget.with("dk-hover"), target, input_time(context), hovered);
    // Repaints stop once the value is within 0.004 of its target, so a resting widget does not
    // keep the window redrawing.
    if (std::fabs(target - value) >= kHoverSnap) context.request_repaint();
    return value;
}

}  // namespace kavri
