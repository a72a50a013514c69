#pragma once
// Small per-widget records of the kit's dialogs in UI memory: the smoothing
// step of hover motion, the keyboard-shortcuts filter, a text field's
// accessibility text and the decision prompt's state. Each operation is one
// locked read-modify-write of the context's memory.
//
// [UI thread]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/kit_id.hpp"

namespace kavri {

class KitContext;

// A value eased toward a target, and when it was last stepped.
struct SmoothedValue {
    double time = 0.0;  // seconds of the input clock
    float value = 0.0f;
};

// One smoothing step of the value under `id` toward `target` at `now`
// seconds: without a stored record the target itself (no motion on first
// appearance); otherwise the stored value moved by 1 − e^(−rate·dt), with
// dt = now − stored time clamped to 0..0.08 s and rate 18/s when `rising`,
// 13/s otherwise, snapping onto the target within 0.004. Stores (now, value)
// and returns the value. A non-finite or negative `now` counts as 0, a
// non-finite target as 0.
float smooth_toward(KitContext& context, KitId id, float target, double now, bool rising);

// Exponential smoothing toward `target` at `rate` per second (at least 1)
// on the context's clock, its record kept under `id` combined with
// "dk-smooth": dt at most 0.1 s, snapping onto the target within 0.0015,
// a repaint asked for while it moves. Without a record, or with reduced
// motion in the context's palette, the target itself; a non-finite target
// counts as 0.
float smooth_toward(KitContext& context, KitId id, float target, float rate);

// A height a dialog frame measured in one pass and lays the next out with.
struct SurfaceMeasure {
    float height = 0.0f;  // points
};
inline KitId footer_height_id(KitId dialog) { return dialog.with("dk-footer-h"); }

// Replaces the measure under `id`.
void store_surface_measure(KitContext& context, KitId id, float height);
// The measure under `id`; none before the first store.
std::optional<float> read_surface_measure(const KitContext& context, KitId id);

// The keyboard-shortcuts dialog's filter: the query text and the chosen
// category (a group index), each under the dialog id with its own salt.
struct ShortcutQuery {
    std::string text;
};
struct ShortcutCategory {
    std::optional<std::size_t> group;
};
inline KitId shortcut_query_id(KitId dialog) { return dialog.with("dk-sc-query"); }
inline KitId shortcut_category_id(KitId dialog) { return dialog.with("dk-sc-cat"); }

// Removes both filter records of the dialog.
void clear_shortcut_filter(KitContext& context, KitId dialog);

// What kind of text field an accessibility node describes. Fields of every
// kind may carry a hint (their placeholder); a secret field's value is
// published as one "•" per character, never as its text.
enum class TextFieldKind : std::uint8_t { SingleLine, MultiLine, Secret };
struct TextFieldAccess {
    TextFieldKind kind = TextFieldKind::SingleLine;
    std::optional<std::string_view> hint;
};

// Sets the value text (and the hint, when the kind carries one) on the node
// the field reported under `field` in this pass; nothing when it reported none.
void publish_text_field_accessibility(KitContext& context, KitId field, std::string_view value,
                                      const TextFieldAccess& access);

// The decision prompt's state: asking, busy with an operation (text: what is
// under way), failed (text: the error shown) or decided.
enum class DecisionStateKind : std::uint8_t { Asking, Busy, Failed, Decided };
struct DecisionState {
    DecisionStateKind kind = DecisionStateKind::Asking;
    std::string text;  // Busy and Failed only
    friend bool operator==(const DecisionState&, const DecisionState&) = default;
};

// Replaces the prompt's record under `prompt`.
void store_decision_state(KitContext& context, KitId prompt, DecisionState state);

}  // namespace kavri
