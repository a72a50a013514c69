#pragma once
// Small bodies of the rack's views: the effect screen's panel, the pitch
// monitor's title, the module card's header line, a module's knob, a card
// in the rack list or a sheet, the chain overview and the screen carousel.
// The rack card, the overview, the carousel and the screen panel come in as
// content callables from their views; these bodies decide sizes, texts and
// thresholds, and keep no state.
//
// [editor-thread, inside a pass]

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/color.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/icons.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/knob.hpp"
#include "kavri/painter.hpp"
#include "kavri/response.hpp"
#include "kavri_studio/oled_screen.hpp"
#include "rack/domain/rack/module_catalogue.hpp"
#include "rack/domain/rack/rack_state.hpp"

namespace sorvint {

// An effect screen's definition.
struct EffectScreenDef {
    kavri::Color accent;
    float glow = 0.25f;           // 0..1
    float screen_width = 0.0f;    // points
    float screen_height = 84.0f;  // points
    bool lit = true;
};

// Shows a screen panel described by the spec, with the screen's content.
using ScreenPanel = std::function<void(const kavri_studio::OledScreenSpec&)>;

// The effect screens' grid: 3 rows and 5 columns in place of the panel's 4 and 6.
kavri_studio::OledScreenSpec with_effect_screen_grid(kavri_studio::OledScreenSpec spec);

// The screen panel of `def`'s accent, size (at least 48 × 24) and glow in
// the effect screens' grid, then, 12 points beside it,
// `beside` in a top-down group.
void show_effect_screen_panel(const EffectScreenDef& def, const ScreenPanel& panel,
                              const std::function<void()>& beside);

// The pitch monitor's title and status line.
struct TunerReadout {
    std::string_view title;
    std::optional<std::string_view> long_status;
    std::string_view short_status;
    kavri::Color title_color;
    kavri::Color status_color;
};
// The long status when there is one and it fits max(available, 20) points
// at 11 points, else the short one.
std::string_view tuner_status_text(const kavri::Painter& painter, const TunerReadout& readout, float available);
// The title at 24 points, 6 points, the status line at 11 points, cut with "…".
void show_tuner_readout_title(const TunerReadout& readout);

// A module card's header line.
struct CardHeader {
    std::string_view title;
    kavri::Color title_color;
    kavri::Color status_color;
    bool enabled = true;       // the module's switch
    std::string_view summary;  // what the module does at its values
    bool icon_flag = false;
};
// The summary while enabled, else "Bypassed" (catalogue) · summary.
std::string card_status_text(const kavri::TextCatalog& catalog, bool enabled, std::string_view summary);
// Icon 4 with the flag, 5 without.
kavri::IconId card_header_icon(bool flag);
// A region over the available size (at least 15 points high) running show_card_header_text.
void show_card_header_line(kavri::KitContext& kit, const kavri::TextCatalog& catalog, const CardHeader& header);
// The title at 13 points, 6 points, the status line at 11 points cut with
// "…" (its tooltip the summary), and the icon at the right edge.
void show_card_header_text(kavri::KitContext& kit, const kavri::TextCatalog& catalog, const CardHeader& header);
// A 15 × 15 cell with the card's icon inset by 1 point, in the status colour; hover goes to the line's owner.
void show_card_header_icon(kavri::KitContext& kit, const CardHeader& header);

// A module's continuous control: `spec` carries the value, the texts and
// the range; the knob gets its id from the kind × 64 + the control index,
// a 38-point diameter, the two-line label for the kinds 18 and 20 below
// 118 points of available width, and `reset` when finite.
kavri::KitResponse show_module_knob(bool enabled, rack::ModuleKind kind, std::size_t control, kavri::KnobSpec spec,
                                    float reset);

// The rack card at the available width with 4 × 4 points of item spacing.
void show_card_in_rack_list(const std::function<void()>& rack_card);
void show_card_body_in_sheet(const std::function<void()>& rack_card_body);

// The overview gets "Vocal Chain" (catalogue), the enabled modules of the
// chain and the chain's length.
using ChainOverview = std::function<void(std::string_view title, std::size_t active, std::size_t total)>;
void show_chain_overview(const kavri::TextCatalog& catalog, const rack::RackState& rack, const ChainOverview& overview);

// The carousel at 84 points high.
inline constexpr float kScreenCarouselHeight = 84.0f;
void show_screen_carousel(const std::function<void(float height)>& carousel);

}  // namespace sorvint
