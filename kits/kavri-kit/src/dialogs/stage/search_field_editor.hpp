#pragma once
// The search field's text editor: ImGui's single-line editor without frame
// or background over the field's input rectangle, showing the hint while the
// text is empty.

#include <string>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/response.hpp"
#include "kavri/shapes.hpp"

namespace kavri::detail {

struct EditorResult {
    KitResponse response;
    bool changed = false;
    bool activated = false;    // ImGui made it active in this frame (a click)
    bool deactivated = false;  // it stopped being active in this frame
};

// `imgui_id` is the editor's ImGui id; `focus` asks ImGui to activate it.
EditorResult show_search_field_editor(unsigned int imgui_id, std::string& text, std::string_view hint,
                                      const Rect& rect, float text_size, Color text_color, Color hint_color,
                                      bool focus);

// Ends the editing of the active editor, dropping its cursor, selection and
// any focus request still on its way.
void release_search_field_editor();

// Keeps this frame's Escape press from ImGui's editor, which would revert
// the text and drop the focus on its own.
void hide_escape_from_editor();

}  // namespace kavri::detail
