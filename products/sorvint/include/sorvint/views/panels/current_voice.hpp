#pragma once
// The current-voice panel's summary card: the voice's name with the
// "edited" chip while the live rack differs from the voice, how many of the
// 21 modules are active, and the master level. It reads the editor state's
// current voice record and the live rack, and keeps nothing.
//
// [editor-thread, inside a pass]

#include <cstddef>
#include <string>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/kit_context.hpp"
#include "kavri/painter.hpp"
#include "kavri/shapes.hpp"
#include "rack/domain/rack/rack_state.hpp"
#include "sorvint/state/editor/voice_bank.hpp"

namespace sorvint {

// The title row is this high; an edited voice leaves the chip this much, points.
inline constexpr float kVoiceTitleHeight = 24.0f;
inline constexpr float kEditedChipRoom = 64.0f;

// The two lines' labels, "Modules" and "Master" in English, in `catalog`'s language.
struct VoiceSummaryLabels {
    std::string_view modules;
    std::string_view master;
};
VoiceSummaryLabels voice_summary_labels(const kavri::TextCatalog& catalog);
// The edited chip's label, "edited" in English.
std::string_view voice_edited_label(const kavri::TextCatalog& catalog);

// "n of 21 active" in `catalog`'s language.
std::string voice_module_count_text(std::size_t active, const kavri::TextCatalog& catalog);
// The level with its sign and one decimal, " dB" ("-3.5 dB"); a level
// that rounds to 0.0 reads "+0.0 dB".
std::string voice_master_level_text(float level_db);
// The title area's width: max(available − 64, 80) while edited, else max(available, 80).
float voice_title_width(float available, bool edited);
// The name as the title shows it in `width` points: on one line, cut with "…".
std::string voice_title_text(const kavri::Painter& painter, std::string_view name, float width);

// Fixed to the available width, rows 8 points apart: the title row, the
// "Modules" line of `rack` with its divider and the "Master" line without
// one, in the active language.
void show_voice_summary_card(kavri::KitContext& kit, const CurrentVoice& voice, const rack::RackState& rack);
// The title area and, while edited, the static "edited" chip. Returns the title area.
kavri::Rect show_voice_summary_header(kavri::KitContext& kit, const CurrentVoice& voice);
// The name as a strong label at 15.5 points in a `width`-wide area.
void show_voice_title_label(kavri::KitContext& kit, const CurrentVoice& voice, float width);

}  // namespace sorvint
