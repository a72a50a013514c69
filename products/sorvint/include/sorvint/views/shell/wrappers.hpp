#pragma once
// Small wrappers the panels share: the rack card's stomp switch, content
// inside margins, and content framed in the kit theme.
//
// [editor-thread, inside a pass]

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace sorvint {

struct RackStompSwitch {
    std::size_t module_index = 0;  // the card's module
    bool on = false;
    bool live = false;
    std::optional<kavri::Color> led_color;  // none: the accent
    std::string_view label;                 // the accessible name
};

// The id from "kavri-stomp-switch", "zq-stomp" and the module index; 34 x 22,
// the LED 16 x 4.4, corner radius 2.
kavri::KitResponse show_rack_stomp_switch(const RackStompSwitch& spec);

struct Margins {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
};

// `content` in a child region over the available space less `margins`; its
// content region at least (available - left - right) x (available - top - bottom).
void show_inset(kavri::KitContext& kit, const Margins& margins, const std::function<void()>& content);

// `content` in the kit theme, 10 points inside the available space on every side.
void show_framed_content(kavri::KitContext& kit, const std::function<void()>& content);

}  // namespace sorvint
