#pragma once
// The pitch pill: a title and the current reading ("Tuner · A4 +12¢") with
// a status dot, green in tune and amber off pitch. Kept across frames: the
// hover transition under the button's id with "tuner-hover".
//
// [UI thread, inside a pass]

#include <cstdint>
#include <optional>
#include <string_view>

#include "kavri/buttons.hpp"
#include "kavri/icons.hpp"
#include "kavri/response.hpp"

namespace kavri_studio {

// Which status the dot shows when a note is detected.
enum class TuneState : std::uint8_t { OffPitch = 0, InTune = 1, FromCents = 2 };

struct TunerButtonSpec {
    std::optional<float> cents;                // deviation of the detected pitch; non-finite reads as none
    std::string_view title;
    std::optional<std::string_view> note;      // none: nothing detected
    std::optional<std::string_view> detail;    // shown after the note instead of the cents
    std::optional<std::string_view> hover_text;
    std::string_view id_salt = "tuner-button";  // under ImGui's id stack
    float width = 160.0f;                      // points, 84..260 through pitch_button_with_width
    float tolerance = 5.0f;                    // cents of the in-tune window for FromCents
    bool active = false;                       // the button's panel is open
    TuneState tune_state = TuneState::FromCents;  // any other byte decides from the cents
    kavri::ButtonSize size = kavri::ButtonSize::Auto;  // Auto: Medium with large controls, else Small
    kavri::IconId icon = kavri::kNoIcon;
};

// The width clamped to 84..260; a non-finite width leaves it.
TunerButtonSpec pitch_button_with_width(TunerButtonSpec spec, float width);

// Shows the pill at the cursor.
kavri::KitResponse show_tuner_button(const TunerButtonSpec& spec);

}  // namespace kavri_studio
