#pragma once
// The inspector pane: the global section (preset row and the eight
// correction knobs) over the selected-note section (per-note faders, or mean
// faders for several notes). Every change is queued as an action; knob and
// fader drags send each change as continuing and end with EndGesture, so
// that one drag is one undo step.
//
// [UI thread, inside a pass]

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/state/app_action.hpp"
#include "app/state/view_context.hpp"
#include "app/state/view_state.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"

namespace app::views {

// The preset row the workspace page places: the label's width in px, the
// label (PresetLabel::text), whether the knobs differ from the preset, and
// the knobs as they are.
using PresetRow =
    std::function<void(float label_width, std::string_view label, bool modified, const KnobValues& current)>;

struct PresetLabel {
    std::string name;
    bool modified = false;  // the knobs differ, or the custom preset is gone
    float width = 116.0f;   // px

    // The name, followed by " *" when modified.
    std::string text() const { return modified ? name + " *" : name; }
};

// The label of `active` for the knobs `current`: a built-in preset's
// translated name, or a custom preset's name, modified unless the knobs
// match its values (and always when no custom preset of that name exists).
// The width leaves room for the delete button while a custom preset exists.
PresetLabel preset_label(const ActivePreset& active, const KnobValues& current,
                         std::span<const CustomPreset> custom_presets, float available_width,
                         const kavri::TextCatalog& catalog);

// The knob grid for an available width: 8 columns from 540 px on, else 4;
// the cell width, the knob diameter (36..48) and the row height, px.
struct KnobGrid {
    int columns = 8;
    float cell_width = 58.0f;
    float diameter = 36.0f;
    float row_height = 72.0f;
};
KnobGrid knob_grid(float available_width);

// The palette knob `index` (0..7: center, retune, drift, flex, vibrato,
// humanize, leveling, formant) is drawn in at the shown value `shown`: its
// accent and accent text the palette's accent (0..3) or the modified cyan
// (4..7) while the value counts as changed, else the weak text at 0.65 of
// every premultiplied channel.
kavri::ThemePalette correction_knob_palette(std::size_t index, float shown, const kavri::ThemePalette& palette);

// Fills the space left with the panel colour and shows the scroll area
// "pitch-inspector-scroll" holding show_note_inspector.
void show_inspector_panel(kavri::KitContext& ui, const ViewContext& view, ViewState& state, AppActionList& actions,
                          const PresetRow& preset_row = {});

// The global section, a divider and the selected-note section. Without a
// project nothing is drawn; without `preset_row` the label stands alone.
void show_note_inspector(kavri::KitContext& ui, const ViewContext& view, ViewState& state, AppActionList& actions,
                         const PresetRow& preset_row = {});

// By the size of the selection: the hint; one note's header, vibrato line,
// five faders and nudge row; or "{count} notes selected", the nudge row and
// four mean faders over the selected notes the clip still has.
void show_selected_note_section(kavri::KitContext& ui, const ViewContext& view, ViewState& state,
                                AppActionList& actions);

}  // namespace app::views
