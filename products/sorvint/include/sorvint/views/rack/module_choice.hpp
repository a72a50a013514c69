#pragma once
// A module's choice control in two forms: a labelled segmented control (the
// caller's form for at most five options, the caller queueing the change)
// and a labelled block of wrapping option chips that queues its own change.
// Both draw a disabled control in the toolkit's disabled look, which takes
// no input.
//
// [editor-thread, inside a pass]

#include <cstddef>
#include <span>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/components/segmented_control.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "sorvint/state/editor/editor_action.hpp"

namespace sorvint {

// What both forms show and whom a change addresses.
struct ModuleChoice {
    bool enabled = true;
    std::string_view label;  // already in the catalogue's language
    rack::ModuleKind module = rack::ModuleKind::Gate;
    std::size_t control = 0;  // the control's index within the module
};

// The chips' colours, from the caller's palette and the module's colour.
struct ChoiceChipColors {
    kavri::Color accent;
    bool dark = true;
    kavri::Color idle_fill;
    kavri::Color hover_fill;
    kavri::Color idle_stroke;
    kavri::Color idle_text;
    kavri::Color selected_text_light;  // the current chip's text in the light appearance
};

// The chips' sizes, points.
inline constexpr float kChoiceChipHeight = 20.0f;
// 25 for an option text shorter than 3 bytes, else 32.
float choice_chip_width(std::string_view option);

// The label at 10 points over the segmented control "module-choice" under
// the module kind and the control index; `options` are already translated.
// `index` is the current option, written on a change.
kavri::SegmentedResponse show_module_choice_segments(kavri::KitContext& kit, const ModuleChoice& choice,
                                                     std::size_t& index, std::span<const std::string_view> options);

// The label at 10 points over one chip per option (looked up in `catalog`),
// wrapping, 3 points apart; each chip reports itself as a button with its
// text, selected when it is `index`. A click on another chip than `index`
// queues SetModuleControl with that chip's position as the value.
void show_module_choice_chips(kavri::KitContext& kit, const kavri::TextCatalog& catalog, const ModuleChoice& choice,
                              std::span<const std::string_view> options, std::size_t index,
                              const ChoiceChipColors& colors, EditorActionList& actions);

}  // namespace sorvint
