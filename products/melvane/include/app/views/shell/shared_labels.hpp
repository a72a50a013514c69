#pragma once
// The small labels and drawing pieces the status bar and the workspace
// share: pitch-class, key and scale names, the transport's time text, the
// language names, a separator row, a section heading and the project
// scale's pitch-class mask.
//
// [UI thread] for the drawing functions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harmony/scale.hpp"
#include "kavri/color.hpp"
#include "kavri/i18n/text_catalog.hpp"
#include "kavri/ui_language.hpp"

namespace engine {
struct Project;
}

namespace app::views {

// "C", "C♯", "D", "E♭", "E", "F", "F♯", "G", "A♭", "A", "B♭", "B" for
// `pitch_class` modulo 12.
std::string_view tonic_name(std::uint8_t pitch_class);

// The tonic's name, a space and "scale.major" (mode 0) or "scale.minor"
// (mode 1) from `catalog`; the tonic's name alone for other modes.
std::string format_key_label(std::uint8_t tonic, std::uint8_t mode, const kavri::TextCatalog& catalog);

// The catalogue text of a scale kind tag: 1 "scale.major" .. 13
// "scale.custom"; every other value, 0 included, "scale.chromatic".
std::string_view scale_kind_label(std::uint16_t scale_kind, const kavri::TextCatalog& catalog);

// "MM:SS.ss" of max(seconds, 0) (NaN as 0); the minutes at least two
// digits, limited to 4294967295; 65.25 gives "01:05.25".
std::string format_minutes_seconds(double seconds);

// `value` with its sign and `decimals` decimals ("+1.50", "-0.25"); a value
// that rounds to zero, negative or NaN, reads "+0.00", never "-0.00".
std::string signed_number_text(double value, int decimals);

// A row as wide as the available width (at least 1) and 1 high, filled with `color`.
void paint_row_separator(kavri::Color color);

// 4 points of space, a row with `text` at 10.5 points in `heading` and,
// when more than 16 points remain, a 1-point rule in `rule` from 6 points
// after the text to the right edge at the text's centre, then 2 points.
void show_section_heading(std::string_view text, kavri::Color heading, kavri::Color rule);

struct ScalePitchMask {
    std::array<bool, 12> pitch_classes{};  // from C
    std::uint8_t tonic = 0;
};

// Every class and tonic 0 without a scale; otherwise the classes the scale
// contains and its tonic.
ScalePitchMask scale_pitch_mask(const std::optional<harmony::Scale>& scale);

// The project's scale; none when the project has no tuning rules (no scale lock).
std::optional<harmony::Scale> project_scale_of(const engine::Project& project);

}  // namespace app::views
