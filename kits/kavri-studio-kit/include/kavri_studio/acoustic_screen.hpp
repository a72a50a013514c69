#pragma once
// The acoustic room's screen: one track per band (bass, mid, treble) with
// its decay time on a logarithmic scale from 30 ms to 32 s, and, on a
// canvas at least 52 points high, the band names and the decay texts.
//
// [UI thread, inside a pass]

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri_studio/oled_screen.hpp"

namespace kavri_studio {

// Rewrites a number-and-unit text ("1.50 s") for the reader's language;
// an empty one leaves the text as it is.
using ValueText = std::function<std::string(std::string_view)>;

// `decays` in seconds for bass, mid and treble. The names "Bass", "Mid" and
// "Treble" come from `catalog` in the active UI language (English keys; an
// empty catalogue shows them as they are).
void paint_acoustic_oled_screen(const OledScreenCanvas& canvas, const std::array<double, 3>& decays,
                                const kavri::TextCatalog& catalog, const ValueText& value_text);

}  // namespace kavri_studio
