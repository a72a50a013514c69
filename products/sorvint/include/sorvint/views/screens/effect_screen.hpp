#pragma once
// The module effect screens: the live, animated screen of a module card, the
// still preview of a rail tile, and the dispatch from module kind to figure.
//
// [editor-thread, inside a pass]

#include <cstdint>

#include "kavri/color.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/response.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "rack/service/modules/module_processor.hpp"
#include "sorvint/views/screens/screen_figures.hpp"

namespace sorvint {

// The opaque second colour of a kind's screen; #FFFFFF for a kind outside 0..20.
kavri::Color screen_colour_of_kind(rack::ModuleKind kind);

// The caption of kinds 16 to 20 (English, a catalogue key); empty for the others.
std::string_view screen_caption_of_kind(rack::ModuleKind kind);

// What the engine's meters say of the module this frame.
struct ScreenMeters {
    float level_db = -60.0f;    // input level, dBFS
    float reduction_db = 0.0f;  // gain reduction, dB
    rack::BandLevels peaks{};   // the resonance suppressor's live cuts
    bool moving = false;        // audio moved the meters lately: the card's screen and LED animate
};

// The live screen's signals from the meters: level (dB + 56) / 48 and
// reduction dB / 16 (negative reads as 0), each limited to 0..1 (NaN: 0).
struct ScreenSignals {
    float level = 0.0f;
    float reduction = 0.0f;
};
ScreenSignals screen_meter_signals(const ScreenMeters& meters);

// The figure of `kind` into the record's painter and rectangle. `catalog`
// gives the labels; the stereo detune is drawn without them.
void paint_module_screen(rack::ModuleKind kind, const ScreenPaintInput& in, std::uint32_t sample_rate,
                         const rack::BandLevels& peaks, const kavri::TextCatalog& catalog);

// The live screen of a module card at the cursor, max(`height`, 60) points
// high: animated on a 10-second loop (held at its start under reduced
// motion) while `animate` is asked for, the module is enabled and it is not
// the stereo detune; still (time 0.85, level and reduction 0, no peaks)
// otherwise. Kinds 16 to 20 show their caption on hover.
kavri::KitResponse effect_screen_cycle(kavri::KitContext& kit, rack::ModuleKind kind, const rack::ModuleState& module,
                                       kavri::Color accent, float height, bool animate, bool reduced_motion,
                                       const ScreenMeters& meters, std::uint32_t sample_rate);

// The still preview of a rail tile painted into `rect` (no layout space is
// taken): `colour` the module's catalogue colour, the rate at least 8000.
void paint_rail_screen_preview(const kavri::Painter& painter, const kavri::Rect& rect, rack::ModuleKind kind,
                               const rack::ModuleState& module, kavri::Color colour, bool dark,
                               std::uint32_t sample_rate);

}  // namespace sorvint
