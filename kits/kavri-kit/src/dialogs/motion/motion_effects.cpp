/*
 * Times the copy feedback and the shake of a widget. A trigger stores the current time in UI
 * memory, and the query functions compare it with the clock on each pass. While an effect runs,
 * its query requests the next repaint, so the animation goes on only as long as it is queried.
 * Stored starts are not removed; they simply fall out of their window.
 */
#include "kavri/dialogs/motion_effects.hpp"

#include <cmath>
#include <numbers>

#include "kavri/kit_context.hpp"
#include "kavri/theme.hpp"

namespace kavri {

namespace {

// A start time as UI memory keeps it.
struct EffectStart {
    double seconds = 0.0;
};

// Separate suffixes let both effects run on one widget at the same time.
KitId copy_key(KitId widget) { return widget.with("dk-copy-t0"); }
KitId shake_key(KitId widget) { return widget.with("dk-shake"); }

// A second trigger overwrites the start, so the effect begins again from zero.
void record_start(KitContext& context, KitId key) {
    const double now = context.now();
    write_ui_state(context, key, EffectStart{std::isfinite(now) ? now : 0.0});
    context.request_repaint();
}

std::optional<double> read_start(const KitContext& context, KitId key) {
    if (const auto start = read_ui_state<EffectStart>(context, key)) {
        return start->seconds;
    }
    return std::nullopt;
}

// Seconds since the copy started, when it lies in [0, window).
std::optional<double> copy_elapsed(KitContext& context, KitId widget, double window) {
    const auto start = read_copy_feedback_start(context, widget);
    if (!start) {
        return std::nullopt;
    }
    const double e = context.now() - *start;
    // Written as a negation so that a NaN time also counts as not running. With a start at 10 and
    // a window of 0.5, a time of 10.2 is inside and 10.5 is not.
    if (!(e >= 0.0 && e < window)) {
        return std::nullopt;
    }
    context.request_repaint();
    return e;
}

}  // namespace

void trigger_copy_feedback(KitContext& context, KitId widget) { record_start(context, copy_key(widget)); }
void trigger_shake(KitContext& context, KitId widget) { record_start(context, shake_key(widget)); }

std::optional<double> read_copy_feedback_start(const KitContext& context, KitId widget) {
    return read_start(context, copy_key(widget));
}
std::optional<double> read_shake_start(const KitContext& context, KitId widget) {
    return read_start(context, shake_key(widget));
}

// Does not look at reduced motion, unlike pulse_active, so the feedback state still shows when the
// animation is off.
bool copy_feedback_active(KitContext& context, KitId widget) {
    return copy_elapsed(context, widget, kCopyFeedbackSeconds).has_value();
}

// Progress from 0 to just under 1, measured from the same start as the copy feedback: one trigger
// drives both.
std::optional<float> pulse_active(KitContext& context, KitId widget) {
    if (resolve_context_theme(context).reduced_motion) {
        return std::nullopt;
    }
    if (const auto e = copy_elapsed(context, widget, kCopyPulseSeconds)) {
        return static_cast<float>(*e / kCopyPulseSeconds);
    }
    return std::nullopt;
}

float shake_offset(KitContext& context, KitId widget) {
    if (resolve_context_theme(context).reduced_motion) {
        return 0.0f;
    }
    const auto start = read_shake_start(context, widget);
    if (!start) {
        return 0.0f;
    }
    const double elapsed = context.now() - *start;
    // A clock that is behind the start, or a NaN, counts as the very beginning, where the offset
    // is 0.
    const float t = elapsed > 0.0 ? static_cast<float>(elapsed) : 0.0f;
    if (!(t < static_cast<float>(kShakeSeconds))) {
        return 0.0f;
    }
    context.request_repaint();
    // A 4.5 Hz sine that fades out: the first peak, at 1/18 second, is about 4.7 points, and the
    // next, at 1/6 second, about 1.8 the other way.
    return 7.5f * std::sin(2.0f * std::numbers::pi_v<float> * 4.5f * t) * std::exp(-8.5f * t);
}

}  // namespace kavri
