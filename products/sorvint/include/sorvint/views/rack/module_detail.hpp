#pragma once
// The detail sections of the nine kinds whose cards show only their first
// controls: collapsible sections, each a run of the remaining controls in
// catalogue order drawn by the control grid. A section's open state is kept
// per module kind; a section scrolls into view in the frame it opens and
// the next.
//
// [editor-thread, inside a pass]

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "kavri/components/disclosure.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/kit_id.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/views/rack/control_grid.hpp"

namespace sorvint {

// The header and body every detail section hands the kit disclosure: body
// margins 24, −2, 5 and 8 points, the chevron in the title's colour, the
// focus ring 1 point outside the header.
constexpr kavri::DisclosureLook disclosure_section_row() { return {24.0f, -2.0f, 5.0f, 8.0f, true, 1.0f}; }

// One plain disclosure section (closed by default) titled `title`, whose
// body is drawn only while open. While the body shows, the section (header
// and body grown by 5 points) is brought into the current window's view in
// the frame it first showed and the next; the frame is kept under the
// section id with "opened-frame" until the body is hidden.
void show_detail_disclosure(kavri::KitContext& kit, std::uint64_t id_salt, std::string_view title,
                            const std::function<void()>& body);

// A run of controls [from, to).
struct DetailRange {
    std::size_t from = 0;
    std::size_t to = 0;
};
// A section: its title (an English catalogue key) and one or two runs,
// `gap` points apart.
struct DetailSection {
    std::string_view title;
    std::vector<DetailRange> runs;
    float gap = 0.0f;
};

// The controls a card shows before the details: 7, 6, 6, 7, 4, 4, 4, 4, 4
// for the nine kinds with details, every control for the others.
std::size_t module_main_control_count(const rack::ModuleSpec& spec);

// The page id ("module-detail", kind).
kavri::KitId module_detail_id(rack::ModuleKind kind);

// The sections of the module at its values, top to bottom (the chorus's
// engine row is not one). Throws rack::ContractFailure when a boundary id is
// missing from `spec`.
std::vector<DetailSection> module_detail_sections(const rack::ModuleSpec& spec, const rack::ModuleState& module);

// The ids the sections are bounded by.
inline constexpr std::array<std::string_view, 16> kDetailBoundaryIds{
    "phase",  "lowcut",     "peak_decay", "key_hp",  "mix",   "listen",      "mod_rate", "bass_ratio",
    "attack", "difference", "delay_b",    "low_cut", "drift", "voice_input", "rms_mix",  "engine"};

// The dynamic equaliser's "Dynamic Response" [main, rms_mix) and "Sidechain"
// [rms_mix, count).
void dynamic_eq_detail_sections(kavri::KitContext& kit, kavri::KitId page, const ControlGridCallback& grid,
                                std::size_t main, std::size_t rms_mix, std::size_t count);
// The acoustic room's four sections over the four ranges.
void room_detail_sections(kavri::KitContext& kit, kavri::KitId page, const ControlGridCallback& grid,
                          const std::array<DetailRange, 4>& ranges);

// Below the card's main controls: nothing for a kind without details;
// otherwise 4 points, the chorus's engine row, then the sections.
void module_detail_show(kavri::KitContext& kit, const ControlGridContext& grid);

}  // namespace sorvint
