#pragma once
// The accessibility description of the editor's self-drawn controls: one
// routine for every member, which differ in role and label only.
//
// [editor-thread, inside a pass]

#include <cstdint>
#include <string>
#include <string_view>

#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace sorvint {

// The self-drawn controls that describe themselves.
enum class DescribedControl : std::uint8_t {
    CardTitle,     // "{effect} expand" / "{effect} collapse"
    CardReset,     // "Reset {effect}"
    CardRemove,    // "Remove {effect}"
    RailTile,      // the tile's text, with its selected flag
    VoiceRow,      // the row's text, with its selected flag
    VoiceDelete,   // "Delete " and the voice name
    EffectScreen,  // role other: the caption, with the screen's enabled flag
    AboutLogo,     // role other: "Sorvint · About"
};

// The member's label inputs. `text` is the module's catalogue name (English;
// localised here) for the card members, the tile's or row's text, the voice
// name or the screen's caption. `flag` is the card's expanded state, the
// tile's or row's selected state, or the screen's enabled state.
struct ControlDescription {
    DescribedControl control = DescribedControl::AboutLogo;
    std::string_view text;
    bool flag = false;
};

// The member's label in the active language.
std::string control_label(const kavri::KitContext& kit, const ControlDescription& description);

// The event decided from the response.
enum class ControlEvent : std::uint8_t { None, Clicked, DoubleClicked, TripleClicked, FocusGained, ValueChanged };

// Decides the event: an activation or primary click (a click ending a
// double or triple press counts as that instead), then focus gained, then a
// changed value. With an event the control's node is reported (when this
// pass has none) and described; without one an existing node is described
// and none is added. Returns the event.
ControlEvent describe_control(kavri::KitContext& kit, const kavri::KitResponse& response,
                              const ControlDescription& description);

}  // namespace sorvint
