#pragma once
// The kit's single-line text field: a framed editor whose outline shows a
// validation state, editing the caller's text in place. An Escape that ends
// the editing is consumed, so that a dialog around the field stays open.
//
// [UI thread, inside a pass]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/buttons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace kavri {

enum class TextFieldValidation : std::uint8_t { None = 0, Valid = 1, Invalid = 3 };

struct TextFieldOptions {
    TextFieldValidation validation = TextFieldValidation::None;
    ButtonSize size = ButtonSize::Medium;  // heights 24, 28 and 34 points, fonts 12, 13 and 13.5
    float width = 260.0f;                  // desired points, at least 64; not finite: the available width
    std::optional<float> height;           // replaces the size's height
    std::optional<float> font_size;        // replaces the size's font size
    std::string_view id;
    std::string* text = nullptr;  // edited in place
    std::string_view hint;        // shown while the text is empty
    std::optional<std::string_view> accessible_name;  // none: the hint
    bool request_focus = false;  // the field takes the keyboard focus in this frame
};

struct TextFieldResponse {
    KitResponse response;
    bool changed = false;         // the text was edited in this frame
    bool focused = false;         // the field holds the keyboard focus
    bool ended_by_enter = false;  // Enter ended the editing in this frame
    bool ended = false;           // the field lost the keyboard focus in this frame, by any means
};

TextFieldResponse show_text_field(KitContext& context, const TextFieldOptions& options);

}  // namespace kavri
