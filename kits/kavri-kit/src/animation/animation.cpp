/*
 * Turns elapsed time into eased values and keeps running transitions in the context's UI state
 * between passes. animate_transition stores a record under an id, and transition_value_at computes
 * the value from that record without changing it. A repaint is requested while a value still
 * moves, so the motion goes on without new input. cycle_phase does the same for a repeating
 * motion.
 */
#include "kavri/animation.hpp"

#include <algorithm>
#include <cmath>

namespace kavri {

// A progress that is not finite counts as 0. At t = 0.25, Linear gives 0.25, EaseOutCubic 1 -
// 0.75³ ≈ 0.58, and the default curve 2.5 × 0.0625 ≈ 0.16.
float ease(Easing kind, float t) {
    const float x = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
    switch (kind) {
        case Easing::Linear:
            return x;
        case Easing::EaseOutCubic: {
            const float r = 1.0f - x;
            return 1.0f - r * r * r;
        }
        default:
            return (3.0f - 2.0f * x) * x * x;
    }
}

TransitionValue transition_value_at(const TransitionRecord& record, double now) {
    double d = record.duration;
    // Shortens the time for a partial move: from 0.25 to 0 with a duration of 0.2 takes 0.05
    // seconds. Distances above 1 keep the full duration.
    if (record.scale_by_distance) {
        d *= std::min(std::fabs(static_cast<double>(record.to) - record.from), 1.0);
    }
    if (record.from == record.to || d == 0.0) {
        return {record.to, false};
    }
    const double t = std::clamp((now - record.start) / d, 0.0, 1.0);
    // The negated test also ends the transition when t is NaN. From 1 - 2^-25 upwards, t would
    // round to 1 as a float anyway.
    if (!(t < 1.0 - 0x1p-25)) {
        return {record.to, false};
    }
    const float e = ease(record.easing, static_cast<float>(t));
    return {record.to * e + record.from * (1.0f - e), true};
}

TransitionValue animate_transition(float duration, Easing easing, KitContext& context, KitId id, float target,
                                   bool instant, bool scale_by_distance) {
    if (!std::isfinite(target)) {
        target = 0.0f;
    }
    double now = context.now();
    if (!std::isfinite(now)) {
        now = 0.0;
    }
    duration = std::isfinite(duration) ? std::max(duration, 0.0f) : 0.0f;
    const TransitionRecord fresh{now, target, target, duration, easing, scale_by_distance};
    const TransitionValue result =
        update_ui_state(context, id.with("kavri-transition"), fresh, [&](TransitionRecord& record) {
            // A record that starts later than now means the clock went back; it is replaced by one
            // that rests at the target.
            if (duration == 0.0f || instant || record.start > now) {
                record = fresh;
            } else if (!(record.to == target && record.duration == duration && record.easing == easing &&
                         record.scale_by_distance == scale_by_distance)) {
                // The value shown now is read before the record is overwritten and becomes the new
                // start, so a changed target causes no jump.
                const float current = transition_value_at(record, now).value;
                record = {now, current, target, duration, easing, scale_by_distance};
            }
            return transition_value_at(record, now);
        });
    if (result.running) {
        context.request_repaint();
    }
    return result;
}

TransitionValue animate_toggle(const ThemePalette& palette, KitContext& context, KitId id, bool on, float duration,
                               Easing easing) {
    return animate_transition(duration, easing, context, id, on ? 1.0f : 0.0f, palette.reduced_motion, true);
}

float cycle_phase(float period, KitContext& context, KitId id, bool reduced_motion, bool active) {
    const KitId key = id.with("kavri-cycle");
    if (!active || reduced_motion || !std::isfinite(period) || !(period > 0.0f)) {
        // Forgetting the start time lets the next active run begin at phase 0.
        clear_ui_state<CycleStart>(context, key);
        return 0.0f;
    }
    const double now = context.now();
    if (!std::isfinite(now)) {
        return 0.0f;
    }
    const double start = cycle_start_time(context.memory(), key, now);
    context.request_repaint_after(0.016);
    // fmod keeps the sign of the elapsed time, so a clock behind the start needs one period added:
    // with period 2, -0.5 becomes 1.5, phase 0.75.
    double r = std::fmod(now - start, static_cast<double>(period));
    if (r < 0.0) {
        r += period;
    }
    return static_cast<float>(r / period);
}

bool pressed_outside(const KitContext& context, const KitResponse& response, const Rect& rect) {
    if (!response.clicked) {
        return false;
    }
    std::optional<Point> position = response.pointer;
    if (!position && context.imgui() != nullptr) {
        const ImGuiIO& io = ImGui::GetIO();
        if (ImGui::IsMousePosValid(&io.MousePos)) {
            position = Point{io.MousePos.x, io.MousePos.y};
        }
    }
    if (!position) {
        // A click without a known position, such as one from the keyboard, counts as outside.
        // Below, a point exactly on an edge counts as inside.
        return true;
    }
    const Point p = *position;
    return p.x < rect.left || p.x > rect.right || p.y < rect.top || p.y > rect.bottom;
}

}  // namespace kavri
