#pragma once
// The polish console's four macros over the rack: the dial positions read
// from a few controls, and the writes a turned dial queues.
//
// [editor-thread]

#include <array>
#include <cstddef>

#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/state/editor/editor_action.hpp"

namespace sorvint::detail {

inline constexpr std::size_t kPolishMacroCount = 4;  // Warmth, Clarity, De-Ess, Air

// Each 0..1; a control the catalogue lacks reads as 0. De-Ess and Air read 0
// while the de-esser or the exciter is off.
std::array<float, kPolishMacroCount> polish_macro_positions(const rack::RackState& rack);

// Queues what turning macro `index` to `position` (0..1) writes: switching
// the module concerned on (and, for De-Ess and Air, off at 0.005 or below),
// then one control write per control the macro moves. Nothing for an index
// of 4 or more.
void queue_polish_macro(EditorActionList& actions, const rack::RackState& rack, std::size_t index, float position);

}  // namespace sorvint::detail
