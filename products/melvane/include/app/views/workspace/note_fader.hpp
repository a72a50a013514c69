#pragma once
// The inspector's per-note fader: a header with the label, the inherited
// badge or the overridden dot, the reset control and the value text, over a
// track that a click sets, a drag follows and a Shift drag moves finely.
//
// [UI thread, inside a pass]

#include <string>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/theme_palette.hpp"

namespace app::views {

struct NoteFaderSpec {
    std::string value_text;
    std::string id;  // the fader's widget id
    std::string label;
    float min = 0.0f;
    float max = 1.0f;
    bool zero_mark = false;   // a tick at 0, and the fill starts there
    bool overridden = false;  // set on the note rather than inherited
    std::string inherit_text;  // the badge of an inherited value
    std::string reset_text;    // the reset control's hover text
};

NoteFaderSpec note_fader_spec(std::string_view label, std::string_view id, std::string value_text, float min,
                              float max, bool zero_mark, bool overridden, const kavri::TextCatalog& catalog);

struct FaderResult {
    bool changed = false;        // the value was written this pass
    bool dragging = false;       // the change came from a drag
    bool drag_stopped = false;   // a drag on the track ended this pass
    bool reset_clicked = false;  // the header's reset control was clicked
};

// The fader at the cursor, max(available width, 200) wide; edits `value`
// in place, within min..max, only when it moves by more than 0.0001. The
// track is reported as a slider node (label, value text, selected when
// overridden).
FaderResult show_note_fader(kavri::KitContext& ui, const NoteFaderSpec& spec, float& value);

// The colours of a fader's track on the inspector's panel (the palette's
// surface): the groove and its outline, the value part, the thumb and its
// outline. Outlines and the value part are pushed to 3:1 against what lies
// around them (the panel, the groove) in either appearance.
struct FaderColours {
    kavri::Color groove;
    kavri::Color groove_line;
    kavri::Color value;
    kavri::Color thumb;
    kavri::Color thumb_line;
};
FaderColours note_fader_colours(const kavri::ThemePalette& palette, bool overridden, bool lit);

// The "Global" badge's text at the cursor in 9.5-px text: the contents of
// the header's chip.
void show_fader_badge_text(std::string_view text, const kavri::ThemePalette& palette);

}  // namespace app::views
