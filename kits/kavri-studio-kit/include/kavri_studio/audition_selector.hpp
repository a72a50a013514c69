#pragma once
// The audition bar: a play or stop button beside a drop-down of built-in
// phrases. The select keeps its popup under the id source with "select".
//
// [UI thread, inside a pass]

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "kavri/buttons.hpp"
#include "kavri/kit_id.hpp"

namespace kavri_studio {

struct AuditionPhrase {
    std::string_view name;
    std::string_view description;
};

struct AuditionSelectorSpec {
    std::optional<std::string_view> hover_text;  // on the button
    std::span<const AuditionPhrase> phrases;
    std::string_view play_label;   // the button while not playing
    std::string_view stop_label;   // the button while playing
    std::size_t selected = 0;      // beyond the list: the last phrase
    kavri::KitId id_source;
    float button_width = 0.0f;     // points, at least 0
    float label_width = 114.0f;    // the select's field, 68..220 through audition_bar_with_label_width
    float width = 204.0f;          // the select's popup, 120..320 through audition_bar_with_width
    kavri::ButtonSize size = kavri::ButtonSize::Auto;
    bool playing = false;
    bool enabled = true;           // the button
    bool inline_layout = false;    // the select, then the button, straight in the current layout
};

// Each clamps into its range; a non-finite width leaves the spec.
AuditionSelectorSpec audition_bar_with_width(AuditionSelectorSpec spec, float width);
AuditionSelectorSpec audition_bar_with_label_width(AuditionSelectorSpec spec, float width);

struct AuditionResponse {
    std::optional<std::size_t> chosen;  // the phrase picked in this frame
    bool clicked = false;               // start or stop the audition
};

// Inline: the select then the button; otherwise a row, 4 points apart,
// of the button then the select.
AuditionResponse show_audition_selector(const AuditionSelectorSpec& spec);
// The button alone; true when clicked or activated from the keyboard.
bool show_audition_button(const AuditionSelectorSpec& spec);
// The select alone; none without phrases or without a change.
std::optional<std::size_t> show_phrase_select(const AuditionSelectorSpec& spec);

}  // namespace kavri_studio
