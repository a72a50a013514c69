#pragma once
// The pedal-style on/off switch with an LED bar that lights, glows and,
// while its module runs live, slowly breathes. Kept across frames, under
// the switch's id: the hover ("hoverlitled") and lit ("litled") transitions
// and the breathing loop ("led"); all snap under reduced motion.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <optional>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/kit_id.hpp"
#include "kavri/response.hpp"

namespace kavri_studio {

struct StompSwitchSpec {
    std::optional<kavri::Color> led_color;   // none: the palette's accent
    kavri::KitId id_source;                  // combined with the enclosing UI's id
    std::string_view label;                  // accessible name; the hover text when none is given
    float width = 34.0f;                     // points
    float height = 22.0f;
    float led_width = 16.0f;                 // shrunk to fit the body
    float led_height = 4.4f;
    std::optional<std::string_view> hover_text;
    float breathe_period = 2.2f;             // seconds
    bool on = false;                         // the LED is lit
    bool live = false;                       // stronger glow, and breathing allowed
    bool breathe = true;                     // breathing allowed
    std::uint8_t corner_radius = 5;          // points
};

// Shows the switch at the cursor; a click means toggle (the caller flips
// its module).
kavri::KitResponse show_stomp_switch(const StompSwitchSpec& spec);

}  // namespace kavri_studio
