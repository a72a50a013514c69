#pragma once
// Small bodies that the editor's views run inside their containers: the
// deck bar, the master panel's meters, the voice picker's "Next voice"
// button, the voices rail's category chips and the voice-name row's save
// button. The widgets of later views come in as content callables; these
// bodies decide order, sizes, texts and thresholds, and keep no state.
//
// [editor-thread, inside a pass]

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/response.hpp"

namespace sorvint {

// The deck's widgets, each drawing itself at the cursor.
struct DeckWidgets {
    std::function<void()> voice_picker;
    std::function<void()> ab_button;
    std::function<void()> io_meters;
    std::function<void()> demo_audition;
    std::function<void()> pitch_button;
};

struct DeckLayout {
    float available_width = 0.0f;  // points
    bool hide_right_group = false;
    float row_height = 0.0f;  // points; the dividers are centred in a row this high
};

// The deck's I/O meters show from this available width on, points.
inline constexpr float kDeckMetersWidth = 820.0f;

// Voice picker, divider, A/B button; a divider and the I/O meters from 820
// points on; unless hidden, show_deck_right_group at the bar's right edge.
void show_deck_bar(kavri::KitContext& kit, const DeckLayout& layout, const DeckWidgets& widgets);
// Right to left: the demo audition at the right edge, a divider, the pitch button.
void show_deck_right_group(kavri::KitContext& kit, const DeckWidgets& widgets);

// One level meter as the master panel asks for it; the meter's owner turns
// the dBFS values into its levels.
struct MasterMeter {
    float level_dbfs = -60.0f;
    float peak_dbfs = -60.0f;
    std::optional<bool> clip;  // none: lit from the peak
    float width = 40.0f;       // points
    float height = 8.0f;
    float gap = 42.0f;
    std::string label;
};
struct MasterLevels {
    float output_dbfs = -60.0f;
    float output_peak_dbfs = -60.0f;
    float input_dbfs = -60.0f;
    float column_width = 0.0f;  // points
    float meter_width = 40.0f;
    bool output_clip = false;
};
// "OUT" (its clip lamp the panel's flag) 3 points above "IN" (level and peak
// both the input level), both 8 points high with a 42-point gap, in a column
// at most `column_width` wide.
void show_master_io_meters(const kavri::TextCatalog& catalog, const MasterLevels& levels,
                           const std::function<void(const MasterMeter&)>& meter);

// The 28 × 28 ghost icon button "Next voice" (icon 3) in the active language,
// disabled unless `enabled`.
kavri::KitResponse show_next_voice_button(kavri::KitContext& kit, bool enabled);

// "All" and the six categories in the active language, in order, 3 points apart, wrapping.
// `filter` is 0..5 for a category, 6 for all.
inline constexpr std::uint8_t kAllVoiceCategories = 6;
void show_voice_category_filter(kavri::KitContext& kit, std::uint8_t& filter);

// A category chip, selected while `filter` is `category`: a click sets the
// filter to the category, or to all when the chip was selected.
void paint_category_chip(kavri::KitContext& kit, std::string_view label, std::uint8_t category, std::uint8_t& filter);
// The "All" chip, selected while the filter is all: a click sets it to all.
void paint_all_categories_chip(kavri::KitContext& kit, std::string_view label, std::uint8_t& filter);

// A category chip's size for a label `label_width` wide at 9.5 points:
// label + 12, at least 28, by 19.
kavri::Point category_chip_size(float label_width);

// The primary button `label`, disabled unless `enabled`.
kavri::KitResponse show_save_voice_button(bool enabled, std::string_view label);

}  // namespace sorvint
