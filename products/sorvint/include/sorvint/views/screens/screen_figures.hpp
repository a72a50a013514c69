#pragma once
// The animated figures of the module effect screens, one per module kind.
// Each is a pure function of its input: it reads the record (and, where
// stated, the rate, the peaks and a text catalogue) and queues shapes on the
// record's painter, clipped by the caller to the record's rectangle.
//
// [editor-thread, inside a pass]

#include <cstdint>
#include <span>

#include "kavri/color.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "rack/service/modules/module_processor.hpp"
#include "sorvint/views/screens/screen_panel.hpp"

namespace sorvint {

// What a figure receives for one frame.
struct ScreenPaintInput {
    kavri::Painter painter;       // the panel's, clipped to `rect`
    rack::ModuleValues values{};  // the module's 18 control values in catalogue order
    kavri::Rect rect;
    kavri::Color primary;
    kavri::Color secondary;
    float time = 0.85f;      // radians: the loop phase × 2π while animating, else 0.85
    float phase = 0.0f;      // 0..1, the raw loop phase
    float level = 0.0f;      // 0..1, the module's input level
    float reduction = 0.0f;  // 0..1, the module's gain reduction
    bool lit = true;         // the module is enabled
};

// The record's inks as the panel's drawing routines take them.
OledScreenColours screen_inks(const ScreenPaintInput& in);

// An open line through `points` in `colour` at `opacity`, `width` points wide.
void paint_screen_polyline(const kavri::Painter& painter, std::span<const kavri::Point> points, kavri::Color colour,
                           float width, float opacity);

void paint_gate_screen(const ScreenPaintInput& in);
void paint_pitch_screen(const ScreenPaintInput& in);
void paint_deesser_screen(const ScreenPaintInput& in);
void paint_deharsh_screen(const ScreenPaintInput& in);
void paint_compressor_screen(const ScreenPaintInput& in);
void paint_preamp_screen(const ScreenPaintInput& in);
void paint_vocal_eq_screen(const ScreenPaintInput& in);
void paint_exciter_screen(const ScreenPaintInput& in);
void paint_formant_screen(const ScreenPaintInput& in);
void paint_harmonizer_screen(const ScreenPaintInput& in);
void paint_doubler_screen(const ScreenPaintInput& in);
void paint_chorus_screen(const ScreenPaintInput& in);
void paint_radio_screen(const ScreenPaintInput& in);
void paint_delay_screen(const ScreenPaintInput& in);
void paint_reverb_screen(const ScreenPaintInput& in);
void paint_limiter_screen(const ScreenPaintInput& in);
// `freq_hz` the band's frequency; `sample_rate` in Hz.
void paint_dynamic_eq_screen(const ScreenPaintInput& in, float freq_hz, std::uint32_t sample_rate);
// `range_db` the largest attenuation; axis labels from `catalog` when there is room.
void paint_expander_screen(const ScreenPaintInput& in, float range_db, const kavri::TextCatalog& catalog);
// Live cuts of `peaks` with a frequency above 0 and a cut above 0.05 dB.
void paint_suppressor_screen(const ScreenPaintInput& in, std::uint32_t sample_rate, const rack::BandLevels& peaks,
                             const kavri::TextCatalog& catalog);
// With `labels` (the live card) the voice names and delays from `catalog`.
void paint_detune_screen(const ScreenPaintInput& in, bool labels, const kavri::TextCatalog& catalog);

}  // namespace sorvint
