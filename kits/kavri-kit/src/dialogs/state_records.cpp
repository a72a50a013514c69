/*
 * Reads and writes small records in the kit's UI state under an id: surface heights, smoothed
 * values, shortcut filters and decisions. The smoothing functions move a stored value towards a
 * target by the time passed since the last call, so they are meant to be called once per frame and
 * id. One function instead edits an accessibility node that has to be reported beforehand.
 */
#include "kavri/dialogs/state_records.hpp"

#include <algorithm>
#include <cmath>

#include "kavri/kit_context.hpp"
#include "kavri/theme.hpp"

namespace kavri {

namespace {

// Caps the step after a stall: at the rising rate one call covers at most about 76 percent of the
// way.
constexpr double kLongestStepSeconds = 0.08;
constexpr float kRisingRate = 18.0f;
constexpr float kFallingRate = 13.0f;
// An exponential approach never quite arrives, so the last bit is jumped.
constexpr float kSnapDistance = 0.004f;

}  // namespace

void store_surface_measure(KitContext& context, KitId id, float height) {
    write_ui_state(context, id, SurfaceMeasure{height});
}

std::optional<float> read_surface_measure(const KitContext& context, KitId id) {
    if (const auto m = read_ui_state<SurfaceMeasure>(context, id)) {
        return m->height;
    }
    return std::nullopt;
}

float smooth_toward(KitContext& context, KitId id, float target, double now, bool rising) {
    // An unusable clock counts as 0. Time running backwards then gives a step of 0, which does not
    // move the value.
    if (!std::isfinite(now) || now < 0.0) now = 0.0;
    if (!std::isfinite(target)) target = 0.0f;
    return update_ui_state(context, id, SmoothedValue{now, target}, [&](SmoothedValue& record) {
        const double dt = std::clamp(now - record.time, 0.0, kLongestStepSeconds);
        const float rate = rising ? kRisingRate : kFallingRate;
        // The share of the distance that remains: at rate 18 a frame of 1/60 second leaves about
        // 0.74. Two half steps leave the same as one whole, so the speed does not depend on the
        // frame rate.
        const float a = std::exp(-rate * static_cast<float>(dt));
        float value = record.value + (target - record.value) * (1.0f - a);
        if (std::fabs(target - value) < kSnapDistance) value = target;
        record = {now, value};
        return value;
    });
}

float smooth_toward(KitContext& context, KitId id, float target, float rate) {
    if (!std::isfinite(target)) target = 0.0f;
    // Returns before the record is touched, so a stored value stays as it was while motion is
    // reduced.
    if (resolve_context_theme(context).reduced_motion) return target;
    const double now = std::isfinite(context.now()) ? context.now() : 0.0;
    // The extra id part keeps this record apart from the one the other overload stores under the
    // plain id.
    const float value = update_ui_state(context, id.with("dk-smooth"), SmoothedValue{now, target}, [&](SmoothedValue& record) {
        const double dt = std::clamp(now - record.time, 0.0, 0.1);
        // A rate of zero would never arrive and a negative one would move away, hence the minimum
        // of 1.
        const float a = std::exp(-std::max(rate, 1.0f) * static_cast<float>(dt));
        float next = record.value + (target - record.value) * (1.0f - a);
        if (std::fabs(target - next) < 0.0015f) next = target;
        record = {now, next};
        return next;
    });
    // Asks for frames until the target is reached. The other overload does not, so there the
    // caller has to keep repainting.
    if (std::fabs(target - value) >= 0.0015f) context.request_repaint();
    return value;
}

void clear_shortcut_filter(KitContext& context, KitId dialog) {
    clear_ui_state<ShortcutQuery>(context, shortcut_query_id(dialog));
    clear_ui_state<ShortcutCategory>(context, shortcut_category_id(dialog));
}

void publish_text_field_accessibility(KitContext& context, KitId field, std::string_view value,
                                      const TextFieldAccess& access) {
    AccessNode* node = context.find_access_node(field);
    if (node == nullptr) return;
    if (access.kind == TextFieldKind::Secret) {
        node->value.clear();
        for (std::size_t i = 0; i < value.size(); ++i) {
            // One mark per code point: UTF-8 continuation bytes add none.
            if ((static_cast<unsigned char>(value[i]) & 0xC0) != 0x80) node->value += "•";
        }
    } else {
        node->value = value;
    }
    if (access.hint) node->hint = *access.hint;
}

void store_decision_state(KitContext& context, KitId prompt, DecisionState state) {
    write_ui_state(context, prompt, std::move(state));
}

}  // namespace kavri
