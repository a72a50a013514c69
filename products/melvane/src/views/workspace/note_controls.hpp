#pragma once
// Inspector pieces around the note faders: the pitch-offset nudge row, the
// note header and the scroll area's body.
//
// [UI thread]

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/state/app_action.hpp"
#include "kavri/color.hpp"
#include "kavri/theme_palette.hpp"

namespace app::views {

// One note with its current manual offset.
struct NudgedNote {
    NoteId note = 0;
    float manual_cents = 0.0f;
};
// What a nudge acts on: one note, or several by id.
using NudgeTarget = std::variant<NudgedNote, std::vector<NoteId>>;

struct NudgeButton {
    std::string_view label;
    float cents;
};
inline constexpr NudgeButton kNudgeButtons[] = {{"-1st", -100.0f},    {"-10\xC2\xA2", -10.0f}, {"-1\xC2\xA2", -1.0f},
                                                {"+1\xC2\xA2", 1.0f}, {"+10\xC2\xA2", 10.0f},  {"+1st", 100.0f}};

// The row's layout for an available width: six buttons per row with a 3-px
// gap from 252 px on, else two rows of three with a 4-px gap.
struct NudgeLayout {
    int columns = 6;
    float gap = 3.0f;
    float button_width = 34.0f;
};
NudgeLayout nudge_layout(float available_width);

// A click queues SetNotePitch (clamped to ±3600 ¢, not continuing) for one
// note, NudgeNotes with the button's cents for several.
void show_pitch_nudge_row(const NudgeTarget& target, AppActionList& actions);
// The nudge buttons' outline: the palette's edge pushed to 3:1 against the inspector's panel.
kavri::Color nudge_button_outline(const kavri::ThemePalette& palette);

// The header's second line: "440.0 Hz · 250 ms".
std::string note_header_detail(float frequency_hz, std::uint32_t duration_ms);

// The title at 14.5 px in `title_color`; under it at 11 px in `detail_color`
// the frequency ("440.0 Hz"), " · " and the duration ("250 ms").
void show_note_header_label(std::string_view title, float frequency_hz, std::uint32_t duration_ms,
                            kavri::Color title_color, kavri::Color detail_color);

// The inspector scroll area's content: 6 px between items, then `draw_inspector`.
void show_inspector_scroll_body(const std::function<void()>& draw_inspector);

}  // namespace app::views
