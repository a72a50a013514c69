#pragma once
// The eight correction knobs of the workspace: each built from its row of
// kKnobTable and shown by the kit knob, editing the caller's value (in the
// knob's unit: percent, ms, cents or semitones) in place.
//
// [UI thread]

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kavri/i18n/text_catalog.hpp"
#include "kavri/knob.hpp"
#include "kavri/response.hpp"

namespace app::views {

// In KnobValues order.
enum class KnobKind : std::uint8_t {
    Center = 0,
    Retune = 1,
    Drift = 2,
    Flex = 3,
    Vibrato = 4,
    Humanize = 5,
    Leveling = 6,
    Formant = 7
};

struct KnobRow {
    KnobKind kind;
    std::string_view label_key;
    std::string_view unit;
    float min;
    float max;
    unsigned decimals;
    std::optional<float> reset_value;  // restored by a double click
};

inline constexpr std::array<KnobRow, 8> kKnobTable = {{
    {KnobKind::Center, "knob.center", "%", 0.0f, 100.0f, 0, 0.0f},
    {KnobKind::Retune, "knob.retune", "ms", 0.0f, 250.0f, 0, std::nullopt},
    {KnobKind::Drift, "knob.drift", "%", 0.0f, 100.0f, 0, 0.0f},
    {KnobKind::Flex, "knob.flex", "\xC2\xA2", 0.0f, 30.0f, 0, 0.0f},
    {KnobKind::Vibrato, "knob.vibrato", "%", 0.0f, 200.0f, 0, 100.0f},
    {KnobKind::Humanize, "knob.humanize", "%", 0.0f, 100.0f, 0, std::nullopt},
    {KnobKind::Leveling, "knob.leveling", "%", 0.0f, 100.0f, 0, 0.0f},
    {KnobKind::Formant, "knob.formant", "st", -12.0f, 12.0f, 1, 0.0f},
}};

// The diameter when the caller gives none, points.
inline constexpr float kDefaultKnobDiameter = 46.0f;

// The kit knob of `kind` on `value`: translated label, the row's unit, range,
// decimals and reset value, the diameter clamped to 30..96 (46 without one),
// and a stable id from the label key.
kavri::KnobSpec knob_spec(KnobKind kind, float& value, const kavri::TextCatalog& texts, std::optional<float> diameter);

// Shows knob_spec(kind, ...); `changed` is set in the frame the value was written.
kavri::KitResponse show_knob_of_kind(KnobKind kind, float& value, const kavri::TextCatalog& texts,
                                     std::optional<float> diameter = std::nullopt);

kavri::KitResponse show_center_knob(float& percent, const kavri::TextCatalog& texts,
                                    std::optional<float> diameter = std::nullopt);
kavri::KitResponse show_retune_knob(float& ms, const kavri::TextCatalog& texts,
                                    std::optional<float> diameter = std::nullopt);
kavri::KitResponse show_drift_knob(float& percent, const kavri::TextCatalog& texts,
                                   std::optional<float> diameter = std::nullopt);
kavri::KitResponse show_flex_knob(float& cents, const kavri::TextCatalog& texts,
                                  std::optional<float> diameter = std::nullopt);
kavri::KitResponse show_vibrato_knob(float& percent, const kavri::TextCatalog& texts,
                                     std::optional<float> diameter = std::nullopt);
kavri::KitResponse show_humanize_knob(float& percent, const kavri::TextCatalog& texts,
                                      std::optional<float> diameter = std::nullopt);
kavri::KitResponse show_leveling_knob(float& percent, const kavri::TextCatalog& texts,
                                      std::optional<float> diameter = std::nullopt);
kavri::KitResponse show_formant_knob(float& semitones, const kavri::TextCatalog& texts,
                                     std::optional<float> diameter = std::nullopt);

}  // namespace app::views
