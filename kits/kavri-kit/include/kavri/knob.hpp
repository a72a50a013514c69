#pragma once
// The rotary knob: a labelled cell with a 270-degree arc, ticks, a value arc,
// a pointer and the value text. It edits one f32 of the caller in place by
// vertical (and slightly horizontal) drags, by the wheel over it (one step a
// line, a fine step with Shift), by keys while focused and by a value typed
// into the field a double click on its value text opens; a double click on
// the dial returns it to its default. Focus and drag are the toolkit's
// interaction state for its id; UI memory under the knob's id holds the
// open field's text ("typing", "refused") and the wheel burst ("wheel").
//
// [UI thread]

#include <functional>
#include <optional>
#include <string_view>

#include "kavri/numeric_range.hpp"
#include "kavri/response.hpp"

namespace kavri {

struct KnobSpec {
    std::optional<float> default_value{};  // restored by a double click
    std::optional<float> text_width{};     // points for the label and value texts; none: the cell width
    std::reference_wrapper<float> value;  // edited in place
    std::string_view label{};  // caption above the knob; may be empty
    std::string_view unit{};   // appended to the value text; may be empty
    unsigned decimals = 0;   // digits after the point, at most 18
    NumericFormatter formatter{};
    // A typed text to the value it stands for (clamped into the range
    // afterwards); none refuses it. Unset: a number ("." or "," for the
    // decimal point), optionally followed by the unit of the value text.
    std::function<std::optional<float>(std::string_view)> parse_text{};
    // A stable widget id from this salt; none: the id comes from the edited
    // value's address.
    std::optional<std::string_view> id_salt{};
    float min = 0.0f;
    float max = 1.0f;
    float diameter = 46.0f;  // points, 30..96
    bool bipolar = false;    // the value arc starts at the range's zero; positive values show "+"
    bool tall_label = false;  // a 28-point label row that may wrap to two lines (else 15 points, one line)
};

// Cell metrics of a knob, points.
inline constexpr float kKnobMinDiameter = 30.0f;
inline constexpr float kKnobMaxDiameter = 96.0f;

// The default value, ignored when not finite.
KnobSpec knob_reset_value(KnobSpec spec, float value);
// min(n, 18) digits after the point.
KnobSpec knob_decimals(KnobSpec spec, unsigned n);
// The diameter clamped to 30..96; ignored when not finite.
KnobSpec knob_diameter(KnobSpec spec, float points);

// The knob's cell: W = max(22 + diameter, 64), H = diameter + label row + 21.
struct KnobCell {
    float width = 0.0f;
    float height = 0.0f;
    float label_height = 0.0f;  // 0 without a label, 28 tall, else 15
};
KnobCell knob_cell(const KnobSpec& spec);

// A wheel burst ends this long after its last step, seconds.
inline constexpr double kKnobWheelBurstSeconds = 0.4;

// What `text` stands for by the unset parse_text rule; `value_text` is the
// knob's value text, whose unit the typed text may repeat.
std::optional<float> parse_knob_text(std::string_view text, std::string_view unit, std::string_view value_text);

// Shows the knob at the cursor of the current window. `changed` is set in
// the frame the value was written; edit_started and edit_ended frame each
// drag, wheel burst and typed value. A refused text leaves the field open
// showing the knob's value text. An invalid range makes the knob
// hover-only and drawn at mid position.
KitResponse show_knob(const KnobSpec& spec);

}  // namespace kavri
