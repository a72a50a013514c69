#pragma once
// The Peak Guard popover's body: the guard's switch, the choice between
// "Live monitoring" and "True peak", a line on what the mode does, and the
// four guard controls as two rows of two. Nothing changes here: the switch
// queues SetMasterEnabled and the mode SetGuardMode, so the popover shows
// the new state from the frame after the editor executed them.
//
// [editor-thread, inside a pass]

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "fx/outputdynamics/controls.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "sorvint/components/theme/palette.hpp"
#include "sorvint/state/editor/editor_action.hpp"

namespace sorvint {

// What the popover hands its body this frame.
struct PeakGuardOptions {
    float content_width = 0.0f;  // points
    bool enabled = false;        // the guard's switch as executed so far
    std::string_view switch_label;
    fx::GuardMode mode = fx::GuardMode::Live;
    float lookahead_ms = 0.0f;
    bool latency_pending = false;  // a mode change waits for the host to take the new latency
    kavri::KitId popover;
    std::span<const PeakGuardControlRow> controls;  // the four guard controls in their order
};

// Draws one guard control: its index 0..3 and its row.
using GuardControlCell = std::function<void(std::size_t index, const PeakGuardControlRow& row)>;

// The body's width in a popover whose content is `content_width` wide: at least 80 points.
float peak_guard_options_width(float content_width);

// "Awaiting host latency update" while pending; else for true peak
// "Lookahead {time}" with the time in two decimals and " ms" in the
// catalogue's number format; else "Zero-latency sample-peak protection".
std::string peak_guard_explanation(const kavri::TextCatalog& catalog, fx::GuardMode mode, float lookahead_ms,
                                   bool latency_pending);

// Switch, mode control (id: the popover's with "mode"), explanation as a
// wrapped weak label of the mode read before the control, 4 points, then
// the two rows, each followed by 4 points. Returns true for the popover.
bool show_peak_guard_options(kavri::KitContext& kit, const kavri::TextCatalog& catalog, const PeakGuardOptions& options,
                             EditorActionList& actions, const GuardControlCell& cell);

// Row `row` of the grid in the current two-column table: the cell of
// control i + 2 × row in column i, for i below both `columns` and the
// row's entry count.
void show_guard_control_row(std::size_t columns, std::size_t row, std::span<const PeakGuardControlRow> entries,
                            const GuardControlCell& cell);

}  // namespace sorvint
